// The pipeline reader and its render targets on Mesa: every command's parameters, the attribute
// defaults and keyword spellings, the errors (each leaves the pipeline loaded and empty), target sizes
// across resizes and context losses, stage switches and read-back.
#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/api/Heron3D.h"
#include "renderer/device/RenderDevice.h"
#include "renderer/frame/support/FrameFixtures.h"
#include "renderer/resources/PipelineResource.h"
#include "renderer/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Heron3D;

// Each test gets its own renderer harness, and the helpers mostly go through the h3d functions,
// which act on global engine state. They therefore work only between SetUp and TearDown.
class PipelineTest : public ::testing::Test {
protected:
    void SetUp() override {
        harness.reset(new framefix::RendererHarness(64, 64));
        // A fatal failure here makes the test framework skip the test body, so no test runs
        // without a working renderer. The drain that follows throws away start-up messages, so
        // errors() later reports just what the test caused.
        ASSERT_TRUE(harness->ok());
        drain();
    }
    void TearDown() override { harness.reset(); }

    // The result of the load is ignored on purpose of this helper's callers: they get the pipeline
    // in either case and judge it by errors() or by its contents.
    PipelineResource* load(const std::string& name, const std::string& xml) {
        const H3DRes res = h3dAddResource(H3DResTypes::Pipeline, name.c_str(), 0);
        h3dLoadResource(res, xml.data(), int(xml.size()));
        return static_cast<PipelineResource*>(Modules::resMan().resolveResHandle(res));
    }
    // Empties the message queue, keeping the level 1 messages and dropping the others. An empty
    // string marks the end of the queue. Since reading removes the messages, a second call in a
    // row returns nothing.
    std::vector<std::string> errors() {
        std::vector<std::string> out;
        int level = 0;
        for (const char* m = h3dGetMessage(&level, nullptr); m[0] != '\0'; m = h3dGetMessage(&level, nullptr))
            if (level == 1) out.push_back(m);
        return out;
    }
    void drain() { errors(); }
    static std::string wrap(const std::string& setup, const std::string& stages) {
        return "<Pipeline><Setup>" + setup + "</Setup><CommandQueue>" + stages + "</CommandQueue></Pipeline>";
    }
    // Asks the device for the size of the buffer that was really made, not the target's declared
    // width and height.
    static void rbSize(const RenderTarget& rt, int& w, int& h) { gRDI->getRenderBufferSize(rt.renderBuffer, &w, &h); }

    std::unique_ptr<framefix::RendererHarness> harness;
};

TEST_F(PipelineTest, ReadsTargetsStagesAndEveryCommand) {
    // The order of the elements inside stage One fixes the indices c[0] to c[12] used below, so a
    // command added in the middle shifts the checks after it. Attribute spellings vary on purpose
    // between 1, true and TRUE, and between upper and lower case.
    const std::string xml = wrap(
        R"(<RenderTarget id="A" depthBuf="true" numColBufs="1" format="rgba8" width="64" height="32"/>
           <RenderTarget id="B" numColBufs="1" scale="0.5"/>)",
        R"(<Stage id="One" link="stage.material.xml">
             <SwitchTarget target="A"/>
             <BindBuffer sampler="buf0" sourceRT="B" bufIndex="32"/>
             <UnbindBuffers/>
             <ClearTarget depthBuf="1" colBuf0="true" colBuf2="TRUE" col_R="0.5" col_A="1"/>
             <DrawGeometry context="AMBIENT" class="~Translucent" order="FRONT_TO_BACK"/>
             <DrawRenderable context="X"/>
             <DrawOverlays context="OVERLAY"/>
             <DrawQuad material="quad.material.xml" context="COPY"/>
             <DoForwardLightLoop context="L" class="c" noShadows="TRUE" order="back_to_front"/>
             <DoForwardLightLoop2 target="B" noShadows="true" clearDepth="1" clearColor="0.25 0.5">
               <DrawMainLight>
                 <DrawRenderable context="C1" class="k1" order="BACK_TO_FRONT_CENTER"/>
                 <DrawGeometry context="ignored"/>
               </DrawMainLight>
               <DrawMainLight><DrawRenderable context="C2" order="none"/></DrawMainLight>
             </DoForwardLightLoop2>
             <DoDeferredLightLoop context="D" noShadows="1"/>
             <SetUniform material="quad.material.xml" uniform="u" a="1" b="2" c="3" d="4"/>
             <DiscardTarget depthBuf="true" colBuf1="1"/>
           </Stage>
           <Stage id="Two" enabled="FALSE"/>
           <Stage id="Three" enabled="no"/>)");
    PipelineResource* pipe = load("all.pipeline.xml", xml);
    ASSERT_NE(pipe, nullptr);
    EXPECT_TRUE(errors().empty());

    const std::vector<RenderTarget>& targets = pipe->getRenderTargets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_TRUE(targets[0].depthBuffer);
    EXPECT_FALSE(targets[1].depthBuffer);
    EXPECT_EQ(targets[0].format, TextureFormats::RGBA8);
    int w = 0, h = 0;
    // Explicit width and height are taken as they are, whatever the base size is.
    rbSize(targets[0], w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // A scaled target follows the pipeline's base size, which is 320 by 240 until a resize: 0.5
    // times that is 160 by 120. The 64 by 64 given to the harness plays no part.
    rbSize(targets[1], w, h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);

    const std::vector<PipelineStage>& stages = pipe->getStages();
    ASSERT_EQ(stages.size(), 3u);
    // A stage is on when the attribute is missing. FALSE turns it off in upper case too, but "no"
    // is not an off word, so the third stage stays on.
    EXPECT_TRUE(stages[0].enabled);
    EXPECT_FALSE(stages[1].enabled);
    EXPECT_TRUE(stages[2].enabled);
    ASSERT_NE(stages[0].materialLink, nullptr);
    EXPECT_EQ(stages[0].materialLink->getName(), "stage.material.xml");

    const std::vector<PipelineCommand>& c = stages[0].commandList;
    ASSERT_EQ(c.size(), 13u);
    EXPECT_EQ(c[0].code, PipelineCommands::SwitchTarget);
    // Commands hold pointers into the pipeline's target vector. The targets must therefore be
    // complete before the commands are read, because a vector that grows later would move them.
    EXPECT_EQ(c[0].paramList[0].getRenderTarget(), &targets[0]);
    EXPECT_EQ(c[1].code, PipelineCommands::BindBuffer);
    // The parameter order is fixed by the command and not by the text: the target comes first
    // although sampler is written before sourceRT.
    EXPECT_EQ(c[1].paramList[0].getRenderTarget(), &targets[1]);
    EXPECT_EQ(c[1].paramList[1].getString(), "buf0");
    EXPECT_EQ(c[1].paramList[2].getInt(), 32);
    EXPECT_EQ(c[2].code, PipelineCommands::UnbindBuffers);
    // Nine parameters: the depth flag, four colour buffer flags, then the clear colour from R at
    // index 5 to A at index 8. Flags and components that are not written read false and 0, as for
    // colBuf1, colBuf3 and col_G.
    ASSERT_EQ(c[3].paramList.size(), 9u);
    const bool clearFlags[5] = {true, true, false, true, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c[3].paramList[i].getBool(), clearFlags[i]) << i;
    EXPECT_FLOAT_EQ(c[3].paramList[5].getFloat(), 0.5f);
    EXPECT_FLOAT_EQ(c[3].paramList[6].getFloat(), 0.0f);
    EXPECT_FLOAT_EQ(c[3].paramList[8].getFloat(), 1.0f);
    EXPECT_EQ(c[4].code, PipelineCommands::DrawGeometry);
    EXPECT_EQ(c[4].paramList[1].getString(), "~Translucent");
    EXPECT_EQ(c[4].paramList[2].getInt(), 1);
    // DrawRenderable has no code of its own here; it is read as DrawGeometry.
    EXPECT_EQ(c[5].code, PipelineCommands::DrawGeometry);
    EXPECT_EQ(c[5].paramList[2].getInt(), 5);  // no order: by material
    EXPECT_EQ(c[6].paramList[0].getString(), "OVERLAY");
    // Naming a material adds it to the resource manager without loading it, so the pipeline can be
    // read before its materials are there.
    ASSERT_NE(c[7].paramList[0].getResource(), nullptr);
    EXPECT_EQ(c[7].paramList[0].getResource()->getType(), ResourceTypes::Material);
    EXPECT_FALSE(c[7].paramList[0].getResource()->isLoaded());
    // In this command noShadows sits at index 2, which moves the order to index 3. Both are
    // matched without regard to case.
    EXPECT_TRUE(c[8].paramList[2].getBool());
    EXPECT_EQ(c[8].paramList[3].getInt(), 2);

    const std::vector<PipeCmdParam>& loop2 = c[9].paramList;
    // Eight fixed parameters, then three for each DrawRenderable: context, class and order. Two
    // entries give 8 + 6 = 14, the first starting at index 8 and the second at 11. The
    // DrawGeometry inside DrawMainLight is skipped without an error and adds nothing.
    ASSERT_EQ(loop2.size(), 8u + 6u);  // p[8] holds the count and the first entry's context
    EXPECT_TRUE(loop2[0].getBool());
    EXPECT_EQ(loop2[1].getRenderTarget(), &targets[1]);
    // Both clear flags are on: clearDepth was written, and giving a clearColor is enough to ask
    // for a colour clear.
    EXPECT_TRUE(loop2[2].getBool());
    EXPECT_TRUE(loop2[3].getBool());
    EXPECT_FLOAT_EQ(loop2[4].getFloat(), 0.25f);
    EXPECT_FLOAT_EQ(loop2[5].getFloat(), 0.5f);
    // clearColor lists two numbers, and the component after them reads 0.
    EXPECT_FLOAT_EQ(loop2[6].getFloat(), 0.0f);
    EXPECT_EQ(loop2[8].getInt(), 2);
    EXPECT_EQ(loop2[8].getString(), "C1");
    EXPECT_EQ(loop2[9].getString(), "k1");
    EXPECT_EQ(loop2[10].getInt(), 3);
    EXPECT_EQ(loop2[11].getString(), "C2");
    EXPECT_EQ(loop2[13].getInt(), 0);

    EXPECT_FALSE(c[10].paramList[1].getBool());  // noShadows is true only for "true"
    EXPECT_EQ(c[11].paramList[1].getString(), "u");
    EXPECT_FLOAT_EQ(c[11].paramList[5].getFloat(), 4.0f);
    EXPECT_EQ(c[11].paramList[0].getResource(), c[7].paramList[0].getResource());  // shared by name
    EXPECT_TRUE(c[12].paramList[0].getBool());
    // Index 0 is the depth buffer and colour buffers follow from 1, so colBuf1 lands at index 2.
    EXPECT_TRUE(c[12].paramList[2].getBool());
}

TEST_F(PipelineTest, OrderSpellings) {
    // The three readers do not accept the same words. BACK_TO_FRONT_CENTER is 3 for geometry and
    // for a loop entry but falls back to 5 in the light loop; BACK_TO_FRONT_PIVOT is known to
    // DrawGeometry alone. An empty word gives 5 as well, whereas "none" is a real value, 0.
    struct Case {
        const char* order;
        int geometry, lightLoop, loop2Entry;
    } cases[] = {
        {"FRONT_TO_BACK", 1, 1, 1},       {"BACK_TO_FRONT", 2, 2, 2}, {"BACK_TO_FRONT_CENTER", 3, 5, 3},
        {"BACK_TO_FRONT_PIVOT", 4, 5, 5}, {"none", 0, 0, 0},          {"", 5, 5, 5},
        {"STATE_CHANGES", 5, 5, 5},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string order = std::string("order=\"") + k.order + "\"";
        const std::string xml = wrap("", "<Stage id=\"s\"><DrawGeometry " + order + "/><DoForwardLightLoop " + order +
                                             "/><DoForwardLightLoop2><DrawMainLight><DrawRenderable " + order +
                                             "/></DrawMainLight></DoForwardLightLoop2></Stage>");
        PipelineResource* pipe = load("order" + std::to_string(n++), xml);
        ASSERT_EQ(pipe->getStages().size(), 1u);
        const std::vector<PipelineCommand>& c = pipe->getStages()[0].commandList;
        // The order is at a different index in each command: 2 for DrawGeometry, 3 for the light
        // loop, and 8 + 2 = 10 for the first entry of the second loop.
        EXPECT_EQ(c[0].paramList[2].getInt(), k.geometry) << k.order;
        EXPECT_EQ(c[1].paramList[3].getInt(), k.lightLoop) << k.order;
        EXPECT_EQ(c[2].paramList[8].getInt(), 1);
        EXPECT_EQ(c[2].paramList[10].getInt(), k.loop2Entry) << k.order;
    }
}

TEST_F(PipelineTest, ErrorsLeaveTheResourceLoadedAndEmpty) {
    // The message is compared in full after the resource's prefix. Negative sizes are refused
    // while reading, whereas a width of 100000 fails only when the target is created. The
    // BindBuffer case has no sourceRT at all and is reported like an unknown target.
    struct Case {
        std::string xml;
        std::string message;
    } cases[] = {
        {"<Pipeline><Setup>", "XML parsing error"},
        {"", "XML parsing error"},
        {"<Material/>", "Not a pipeline resource file"},
        {wrap("<RenderTarget id=\"a\" format=\"RGB565\"/>", ""), "Unknown RenderTarget format"},
        {wrap("<RenderTarget id=\"a\" numColBufs=\"-1\"/>", ""), "Invalid value in RenderTarget 'a'"},
        {wrap("<RenderTarget id=\"a\" width=\"-8\"/>", ""), "Invalid value in RenderTarget 'a'"},
        {wrap("<RenderTarget id=\"a\" scale=\"-1\"/>", ""), "Invalid value in RenderTarget 'a'"},
        {wrap("<RenderTarget id=\"a\" numColBufs=\"1\" format=\"RGBA16F\"/>", ""), "Failed to create render target"},
        {wrap("<RenderTarget id=\"a\" numColBufs=\"1\" width=\"100000\"/>", ""), "Failed to create render target"},
        {wrap("", "<Stage id=\"s1\"><SwitchTarget target=\"x\"/></Stage>"),
         "Error in stage 's1': Reference to undefined render target in SwitchTarget"},
        {wrap("", "<Stage id=\"s2\"><BindBuffer sampler=\"a\"/></Stage>"),
         "Error in stage 's2': Reference to undefined render target in BindBuffer"},
        {wrap("", "<Stage id=\"s3\"><DoForwardLightLoop2 target=\"q\"/></Stage>"),
         "Error in stage 's3': Reference to undefined render target in DoForwardLightLoop2"},
        {wrap("<RenderTarget id=\"a\" numColBufs=\"1\"/>", "<Stage id=\"ok\"/><Stage id=\"bad\"><Foo/></Stage>"),
         "Error in stage 'bad': Invalid Command: Foo"},
    };
    int n = 0;
    for (const Case& k : cases) {
        const std::string name = "broken" + std::to_string(n++) + ".pipeline.xml";
        const H3DRes res = h3dAddResource(H3DResTypes::Pipeline, name.c_str(), 0);
        // The load returns false, yet the resource counts as loaded afterwards. Code that uses a
        // pipeline must look at its contents, not just at the loaded flag.
        EXPECT_FALSE(h3dLoadResource(res, k.xml.data(), int(k.xml.size()))) << k.message;
        const std::vector<std::string> lines = errors();
        if (k.xml.empty()) {
            // No data at all is the resource base's warning, not a parse error.
            EXPECT_TRUE(lines.empty());
            continue;
        }
        // Exactly one error, because reading stops at the first one.
        ASSERT_EQ(lines.size(), 1u) << k.message;
        EXPECT_EQ(lines[0], "Pipeline resource '" + name + "': " + k.message);
        EXPECT_TRUE(h3dIsResLoaded(res));
        PipelineResource* pipe = static_cast<PipelineResource*>(Modules::resMan().resolveResHandle(res));
        // Nothing read before the error survives. In the last case a valid target and the stage
        // "ok" come first, and both are gone too.
        EXPECT_TRUE(pipe->getStages().empty());
        EXPECT_TRUE(pipe->getRenderTargets().empty());
    }
}

TEST_F(PipelineTest, SampleCountIsBoundByTheEngineOption) {
    PipelineResource* pipe = load("ms.xml", wrap("<RenderTarget id=\"a\" numColBufs=\"1\" maxSamples=\"4\"/>", ""));
    // The sample count is the smaller of maxSamples and the engine option: min(4, 0) = 0 here and
    // min(4, 2) = 2 below. It is settled when the target is made, so the changed option is tried
    // on a second pipeline.
    EXPECT_EQ(pipe->getRenderTargets()[0].sampleCount, 0u);
    h3dSetOption(H3DOptions::SampleCount, 2);
    pipe = load("ms2.xml", wrap("<RenderTarget id=\"a\" numColBufs=\"1\" maxSamples=\"4\"/>", ""));
    EXPECT_EQ(pipe->getRenderTargets()[0].sampleCount, 2u);
    h3dSetOption(H3DOptions::SampleCount, 0);
}

TEST_F(PipelineTest, ResizeReuploadAndFailedTargets) {
    PipelineResource* pipe = load("size.xml", wrap(R"(<RenderTarget id="a" numColBufs="1" scale="0.5"/>
                                                     <RenderTarget id="b" numColBufs="1" width="16" height="8"/>)",
                                                   ""));
    const H3DRes res = pipe->getHandle();
    int w = 0, h = 0;
    // The scaled target becomes 0.5 * 1000 by 0.5 * 500, while the one with a fixed size keeps its
    // 16 by 8.
    h3dResizePipelineBuffers(res, 1000, 500);
    rbSize(pipe->getRenderTargets()[0], w, h);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 250);
    rbSize(pipe->getRenderTargets()[1], w, h);
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);

    // A size the GPU cannot make: the first target fails and the second is not made either.
    EXPECT_FALSE(pipe->resize(200000, 10));
    EXPECT_EQ(pipe->getRenderTargets()[0].renderBuffer, 0u);
    EXPECT_EQ(pipe->getRenderTargets()[1].renderBuffer, 0u);
    EXPECT_FALSE(h3dReuploadResource(res));  // re-upload reports that the targets are still missing
    // Reading a target that has no buffer reports failure.
    EXPECT_FALSE(h3dGetRenderTargetData(res, "a", 0, &w, &h, nullptr, nullptr, 0));
    // The failure is not lasting: the declarations are kept, so a workable size makes both targets
    // again.
    EXPECT_TRUE(pipe->resize(64, 64));
    EXPECT_TRUE(h3dReuploadResource(res));
    EXPECT_NE(pipe->getRenderTargets()[1].renderBuffer, 0u);

    // Through a context loss the targets are made anew on the new context.
    ASSERT_TRUE(harness->loseContext());
    EXPECT_TRUE(h3dReuploadResource(res));
    const RDIRenderBuffer* rb = gRDI->getRenderBuffer(pipe->getRenderTargets()[0].renderBuffer);
    ASSERT_NE(rb, nullptr);
    EXPECT_NE(rb->framebuffer, 0u);
    // 0.5 * 64: the size from the last resize is kept across the context loss.
    EXPECT_EQ(rb->width, 32u);
}

TEST_F(PipelineTest, StageElementsAndReadBack) {
    const H3DRes res = load("el.xml", wrap("<RenderTarget id=\"a\" numColBufs=\"1\" width=\"4\" height=\"4\"/>",
                                           "<Stage id=\"First\"/><Stage id=\"Second\" enabled=\"0\"/>"))
                           ->getHandle();
    EXPECT_EQ(h3dGetResElemCount(res, H3DPipeRes::StageElem), 2);
    EXPECT_STREQ(h3dGetResParamStr(res, H3DPipeRes::StageElem, 1, H3DPipeRes::StageNameStr), "Second");
    EXPECT_EQ(h3dGetResParamI(res, H3DPipeRes::StageElem, 1, H3DPipeRes::StageActivationI), 0);
    // Activation is stored as a bool, so the 7 written here reads back as 1.
    h3dSetResParamI(res, H3DPipeRes::StageElem, 1, H3DPipeRes::StageActivationI, 7);
    EXPECT_EQ(h3dGetResParamI(res, H3DPipeRes::StageElem, 1, H3DPipeRes::StageActivationI), 1);
    EXPECT_FALSE(h3dGetError());
    // Index 2 is one past the last of the two stages. A bad index gives an empty string for text
    // and INT_MIN for an int, each with the error flag set, so the pointer returned for text can
    // be read even then.
    EXPECT_STREQ(h3dGetResParamStr(res, H3DPipeRes::StageElem, 2, H3DPipeRes::StageNameStr), "");
    EXPECT_TRUE(h3dGetError());
    EXPECT_EQ(h3dGetResParamI(res, H3DPipeRes::StageElem, -1, H3DPipeRes::StageActivationI), INT_MIN);
    EXPECT_TRUE(h3dGetError());
    EXPECT_EQ(h3dGetResElemCount(res, 901), 0);
    EXPECT_TRUE(h3dGetError());

    int w = 0, h = 0, comps = 0;
    // 4 by 4 pixels with 4 components of one byte each, 64 bytes.
    std::vector<uint8_t> pixels(4 * 4 * 4);
    EXPECT_TRUE(h3dGetRenderTargetData(res, "a", 0, &w, &h, &comps, pixels.data(), int(pixels.size())));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(comps, 4);
    EXPECT_FALSE(h3dGetRenderTargetData(res, "missing", 0, &w, &h, &comps, pixels.data(), int(pixels.size())));
    // The empty name reads the window (the device's current viewport of it).
    w = h = 0;
    // With no buffer the call returns false but still fills in the size. w and h were zeroed
    // first, so the check below proves that. The buffer is then made from that size and the read
    // is repeated.
    EXPECT_FALSE(h3dGetRenderTargetData(res, "", 0, &w, &h, &comps, nullptr, 0));
    ASSERT_GT(w * h, 0);
    std::vector<uint8_t> window(size_t(w * h * 4));
    EXPECT_TRUE(h3dGetRenderTargetData(res, "", 0, &w, &h, &comps, window.data(), int(window.size())));
}

TEST_F(PipelineTest, CommandRegistryFindsTheFirstInCodeOrder) {
    PipelineManager& pm = Modules::pipeMan();
    // An unknown name gives null, so callers must check before using the result.
    EXPECT_EQ(pm.findCommand("Blur"), nullptr);
    // Blur is first held by codes 7 and 3, then Glow takes over code 3. Blur must still be found,
    // now through code 7 alone. The null callbacks are never run here.
    pm.registerCmdType(7, "Blur", nullptr, nullptr);
    pm.registerCmdType(3, "Blur", nullptr, nullptr);
    pm.registerCmdType(3, "Glow", nullptr, nullptr);  // overwrites code 3
    ASSERT_NE(pm.findCommand("Blur"), nullptr);
    EXPECT_EQ(pm.findCommand("Glow")->name, "Glow");
}

}  // namespace
