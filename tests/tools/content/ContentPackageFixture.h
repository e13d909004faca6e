// A fixture for tests that read the generated content set from its package:
// the whole set written into a scratch directory, data.opk opened in a file
// manager, a render root with the engine's search paths on a small GLES2
// context, and the resource project over "tracks/".
#pragma once

#include "Core/ClassManager.h"
#include "Core/files/FileManager.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/ResourceProject.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderRoot.h"
#include "tools/content/ContentSet.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <string>

class ContentPackageFixture : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Orvo;
        ASSERT_TRUE(context.create(32, 32)) << context.error();
        char dir[] = "/tmp/orvo_content_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        scratch = dir;
        std::string error;
        ASSERT_TRUE(orvocontent::writeContentSet(scratch, error)) << error;
        cGameWorld::registerClasses();
        if (!cClassManager::getClassInfo("cLevelComponent")) cLevelComponent::registerClass();
        files.reset(new cFileManager());
        files->loadPackage((scratch + "/data.opk").c_str(), ePackageMode::Stream);
        root = new cRenderRoot(nullptr);
        ASSERT_TRUE(h3dInit(nullptr));
        root->addResourcePath(eRenderResourceType::Texture, "engine/textures/");
        root->addResourcePath(eRenderResourceType::Shader, "engine/heron3d/shaders/");
        root->addResourcePath(eRenderResourceType::Code, "engine/heron3d/shaders/");
        root->addResourcePath(eRenderResourceType::Material, "engine/heron3d/materials/");
        root->addResourcePath(eRenderResourceType::Pipeline, "engine/heron3d/pipelines/");
        project.reset(new cResourceProject("tracks/"));
    }
    void TearDown() override {
        project.reset();
        delete root;
        h3dRelease();
        files.reset();
        context.destroy();
        const std::string command = "rm -rf '" + scratch + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }

    hostegl::EglContext context;
    std::string scratch;
    std::unique_ptr<Orvo::cFileManager> files;
    Orvo::cRenderRoot* root = nullptr;
    std::unique_ptr<cResourceProject> project;
};
