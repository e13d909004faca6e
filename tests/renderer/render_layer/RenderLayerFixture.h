// Fixture of the render-layer tests: a GLES2 context, a file manager and the
// render root (which starts the renderer on the context), with a scratch
// directory of their own below the working directory (which they never
// change): it is a search directory of every resource type, so resource
// files written there are found by their names.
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
        char dir[] = "tmp-rl-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        files = new Orvo::cFileManager();
        root = new Orvo::cRenderRoot(nullptr);
        for (int type = 0; type < Orvo::cRenderRoot::kResourceTypeCount; ++type)
            root->addResourcePath(static_cast<Orvo::eRenderResourceType::Enum>(type), at(""));
        ASSERT_TRUE(h3dInit(nullptr)) << "the renderer did not start";
    }
    void TearDown() override {
        delete root;
        h3dRelease();  // the render root leaves the renderer running; the next test starts it anew
        delete files;
        context.destroy();
        if (!scratch.empty()) {
            const std::string command = "rm -rf '" + scratch + "'";
            EXPECT_EQ(std::system(command.c_str()), 0);
        }
    }

    // A path below the scratch directory (a plain prefix when `path` is empty or ends in "/").
    std::string at(const std::string& path) const { return scratch + "/" + path; }
    // Writes a file below the scratch directory.
    void write(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(orvocontent::writeFile(at(path), bytes)) << path;
    }
    // Loads every pending resource with no budget.
    void loadAll() {
        root->loadingBudget = -1.0f;
        root->update();
    }

    int width = 64, height = 64;
    hostegl::EglContext context;
    std::string scratch;  // relative to the working directory
    Orvo::cFileManager* files = nullptr;
    Orvo::cRenderRoot* root = nullptr;
};

}  // namespace rltest
