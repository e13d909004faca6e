// Fixture of the render-layer tests: a GLES2 context, a file manager and the
// render root (which starts the renderer on the context), run inside a scratch
// directory of their own so that resource files are found relative to it.
#pragma once

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/SceneContent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

namespace rltest {

class RenderLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(context.create(width, height)) << context.error();
        char dir[] = "/tmp/orvo_rl_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
        previousDir = cwd;
        ASSERT_EQ(chdir(scratch.c_str()), 0);
        files = new Orvo::cFileManager();
        root = new Orvo::cRenderRoot(nullptr);
        ASSERT_TRUE(h3dInit(nullptr)) << "the renderer did not start";
    }
    void TearDown() override {
        delete root;
        h3dRelease();  // the render root leaves the renderer running; the next test starts it anew
        delete files;
        context.destroy();
        if (!previousDir.empty()) {
            EXPECT_EQ(chdir(previousDir.c_str()), 0);
        }
        if (!scratch.empty()) {
            const std::string command = "rm -rf '" + scratch + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    // Writes a file below the scratch directory.
    void write(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(orvocontent::writeFile(path, bytes)) << path;
    }
    // Loads every pending resource with no budget.
    void loadAll() {
        root->loadingBudget = -1.0f;
        root->update();
    }

    int width = 64, height = 64;
    hostegl::EglContext context;
    std::string scratch, previousDir;
    Orvo::cFileManager* files = nullptr;
    Orvo::cRenderRoot* root = nullptr;
};

}  // namespace rltest
