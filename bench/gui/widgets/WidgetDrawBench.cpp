// 2,000 widgets drawing one textured 8 x 8 quad each through cGuiManager::draw
// (the tree walk, each widget's transform, the GLES2 renderer's state and
// uniforms), on Mesa's llvmpipe at a 256 x 256 target, beside a plain GLES2
// loop making the same draw calls: one program, then per quad its texture, its
// client arrays (position and uv, the white colours), its transform and colour
// uniforms and an indexed draw of two triangles. glFinish ends every frame of
// both; the ratio (widgets / plain) is printed at the end.
#include "bench/renderer/BenchRatio.h"
#include "gui/GuiManager.h"
#include "gui/Widget.h"
#include "gui/gles2/GuiRendererGLES20.h"
#include "gui/resources/Image.h"
#include "host/egl/EglContext.h"
#include "tools/guicontent/GuiContent.h"

#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// Measures what the widget tree and GUI renderer add to a large number of tiny draws. Scene builds
// the context, the material, one image and a flat tree of cQuadWidget, while RawQuads issues the
// equivalent GL calls in that same context. The two sides share kQuadVertices, texels() and
// placeOf(), so geometry, texture and positions can't drift apart. Scene must exist before
// RawQuads touches GL, which is why RawQuads::setUp calls scene() first. Both end by storing
// litPixels() in the lit counter for comparison.
const int kWidgets = 2000;
const int kSize = 256;
const float kQuad = 8;

// Four floats without gaps: the GUI renderer reads the array as XY_UV, and the plain loop uses
// sizeof(sVertex) as its stride. A new or reordered field would break both.
struct sVertex {
    float x, y, u, v;
};

// Corners run along x first and then y, so vertices 1 and 2 form the diagonal that the index list
// of RawQuads shares between its triangles.
const sVertex kQuadVertices[4] = {{0, 0, 0, 1}, {kQuad, 0, 1, 1}, {0, kQuad, 0, 0}, {kQuad, kQuad, 1, 0}};

// What a sprite does: its material, its image, its colour, one quad.
class cQuadWidget : public cWidget {
public:
    // Emits the quad in local coordinates from 0 to 8; the widget's position has to come from the
    // transform the manager applies. The state is set anew for each widget, as the plain loop does
    // for each quad.
    void draw(cGuiRenderer* r) override {
        r->setShader(static_cast<cGuiShader*>(_getMaterialToUse()), false);
        r->setLayerImage(0, mImage);
        r->setColor(mColor.r, mColor.g, mColor.b, mOpacity);
        r->draw(eGuiPrimitive::Quads, kQuadVertices, 4, eGuiVertexFormat::XY_UV);
    }
    // One image shared by the whole tree, assigned in Scene::setUp before the first draw.
    cImage* mImage = nullptr;
};

// One opaque colour throughout, so filtering and the direction of v don't change the result, and
// red is non-zero as litPixels needs.
std::vector<uint8_t> texels() {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = 0xE0, px[i + 1] = 0x80, px[i + 2] = 0x40, px[i + 3] = 0xFF;
    }
    return px;
}

// Keeps both coordinates in 0 to 247, so a quad ends at 255 at most. Widget 100 goes to 3700 % 248
// = 228 and 5300 % 248 = 92. Places repeat after 248 widgets, so the 2,000 quads lie about eight
// deep.
sGuiVec2 placeOf(int i) { return sGuiVec2(float((i * 37) % (kSize - 8)), float((i * 53) % (kSize - 8))); }

struct Scene {
    hostegl::EglContext context;
    cGuiManager* manager = nullptr;

    bool setUp() {
        // Has to precede the creation of the context, when the driver reads it; the last 0 leaves
        // a value from the environment in force.
        setenv("LP_NUM_THREADS", "0", 0);  // rasterise on this thread, as the device benchmarks do
        if (!context.create(kSize, kSize)) {
            std::fprintf(stderr, "no GL context: %s\n", context.error().c_str());
            return false;
        }
        manager = new cGuiManager();
        manager->setRenderer(new cGuiRendererGLES20());
        manager->setWindow(sGuiVec2(kSize, kSize), eGuiViewportOrientation::Orientation0, 160);
        cGuiResource* material = manager->addResource(eGuiResourceType::Shader, "default.gmt");
        // A local string, because load takes a writable pointer.
        std::string text = guicontent::defaultMaterial();
        if (!material || !material->load(&text[0], unsigned(text.size()))) return false;
        cWidget::setGlobalMaterial(static_cast<cGuiMaterial*>(material));
        cImage* image = static_cast<cImage*>(manager->addResource(eGuiResourceType::Image, "quad.png"));
        std::vector<uint8_t> px = texels();
        if (!image || !image->load(px.data(), unsigned(px.size()), 16, 16, eImageFormat::RGBA8)) return false;

        cWidget* root = new cWidget();
        manager->setRootWidget(root);
        for (int i = 0; i < kWidgets; ++i) {
            cQuadWidget* w = new cQuadWidget();
            w->mImage = image;
            w->setPosition(placeOf(i));
            root->addChild(w, 0);
        }
        return true;
    }
};

// Creates the scene once and ends the process if set-up fails, so a benchmark doesn't run on half
// a scene. It isn't destroyed, which keeps the context alive for RawQuads too.
Scene& scene() {
    static Scene* s = nullptr;
    if (s == nullptr) {
        s = new Scene();
        if (!s->setUp()) {
            std::fprintf(stderr, "benchmark set-up failed\n");
            std::exit(1);
        }
    }
    return *s;
}

// Pixels the last frame drew on: both sides must draw alike.
int litPixels() {
    std::vector<uint8_t> px(size_t(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int lit = 0;
    // Red alone decides: the clear leaves 0 and the texture has 0xE0.
    for (size_t i = 0; i < px.size(); i += 4) lit += px[i] != 0 ? 1 : 0;
    return lit;
}

// Calls draw without update, since nothing moves: the time covers the walk and the drawing only.
void BM_WidgetsThroughGuiManager(benchmark::State& state) {
    Scene& s = scene();
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        s.manager->draw();
        glFinish();
    }
    state.counters["lit"] = double(litPixels());
}
BENCHMARK(BM_WidgetsThroughGuiManager)->Unit(benchmark::kMicrosecond);

// The baseline: the same quads as plain GLES2.
struct RawQuads {
    GLuint program = 0, texture = 0;
    // -1 is GL's value for a uniform that wasn't found, and glUniform calls ignore that location.
    GLint transform = -1, color = -1;
    // One packed RGBA colour per vertex. GL reads this client memory at each draw, so the vector
    // must live as long as the object draws.
    std::vector<uint32_t> white = std::vector<uint32_t>(4, 0xFFFFFFFFu);
    // Two triangles over the diagonal 1-2; both wind the same way, so culling would treat them
    // alike.
    const uint16_t indices[6] = {0, 1, 2, 3, 2, 1};

    static GLuint compile(GLenum type, const char* text) {
        const GLuint sh = glCreateShader(type);
        glShaderSource(sh, 1, &text, nullptr);
        glCompileShader(sh);
        return sh;
    }

    void setUp() {
        // Makes the context exist before the GL calls below, even when this benchmark is the only
        // one selected.
        scene();  // the same context
        const char* vs =
            "attribute vec4 aPosition;\nattribute vec4 aColor;\nattribute vec2 aTexCoord0;\nuniform mat4 uTransform;\n"
            "varying vec4 vColor;\nvarying vec2 vTexCoord;\nvoid main() {\n    gl_Position = uTransform * aPosition;\n"
            "    vColor = aColor;\n    vTexCoord = aTexCoord0;\n}\n";
        const char* fs =
            "precision mediump float;\nuniform sampler2D uSampler0;\nuniform vec4 uColor;\nvarying vec4 vColor;\n"
            "varying vec2 vTexCoord;\nvoid main() {\n    gl_FragColor = texture2D(uSampler0, vTexCoord) * vColor * "
            "uColor;\n}\n";
        program = glCreateProgram();
        glAttachShader(program, compile(GL_VERTEX_SHADER, vs));
        glAttachShader(program, compile(GL_FRAGMENT_SHADER, fs));
        // Locations are bound before glLinkProgram because a binding takes effect only at the next
        // link. Slots 0, 2 and 3 must match the array calls in frame().
        glBindAttribLocation(program, 0, "aPosition");
        glBindAttribLocation(program, 2, "aColor");
        glBindAttribLocation(program, 3, "aTexCoord0");
        glLinkProgram(program);
        transform = glGetUniformLocation(program, "uTransform");
        color = glGetUniformLocation(program, "uColor");
        glUseProgram(program);
        // glUniform1i acts on the program in use, hence the glUseProgram around it; the sampler
        // then reads texture unit 0.
        glUniform1i(glGetUniformLocation(program, "uSampler0"), 0);
        glUseProgram(0);

        std::vector<uint8_t> px = texels();
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // The default minifying filter expects mipmaps; with only level 0 uploaded the texture
        // would be incomplete and sample as black.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // Sets viewport, blending, program and arrays itself each frame, because the manager's
    // renderer works in the same context and may leave other values.
    void frame() {
        glViewport(0, 0, kSize, kSize);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(2);
        glEnableVertexAttribArray(3);
        for (int i = 0; i < kWidgets; ++i) {
            // A pixel is 2/256 of clip space, shifted by -1. For x = 228 the left edge is at 228 *
            // 2 / 256 - 1 = 0.78125 and the right edge, 8 pixels on, at 0.84375.
            const sGuiVec2 p = placeOf(i);
            // Projection × translation, column-major.
            const float m[16] = {2.0f / kSize, 0, 0, 0, 0, 2.0f / kSize, 0, 0, 0, 0, 1, 0,
                                 p.x * 2.0f / kSize - 1, p.y * 2.0f / kSize - 1, 0, 1};
            const float c[4] = {1, 1, 1, 1};
            glUniformMatrix4fv(transform, 1, GL_FALSE, m);
            glUniform4fv(color, 1, c);
            glBindTexture(GL_TEXTURE_2D, texture);
            // Position and uv are interleaved, so both pointers use the same stride and differ
            // only in their start. They are client addresses, which GL accepts as such only while
            // no buffer is bound to GL_ARRAY_BUFFER.
            glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(sVertex), &kQuadVertices[0].x);
            // GL_TRUE normalises the bytes, turning 255 into 1.0, so the vertex colour leaves the
            // texture colour unchanged.
            glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, 4, white.data());
            glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(sVertex), &kQuadVertices[0].u);
            glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, indices);
        }
        glUseProgram(0);
        glDisable(GL_BLEND);
    }
};

void BM_PlainGles2Quads(benchmark::State& state) {
    // The library may call this function several times to settle on an iteration count; the static
    // keeps the program and texture from being built again.
    static RawQuads* raw = nullptr;
    if (!raw) {
        raw = new RawQuads();
        raw->setUp();
    }
    for (auto _ : state) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        raw->frame();
        glFinish();
    }
    state.counters["lit"] = double(litPixels());
}
BENCHMARK(BM_PlainGles2Quads)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // These names must stay equal to those registered by BENCHMARK above.
    return benchratio::runAndReport(argc, argv,
                                    {{"2,000 widgets through the GUI manager against plain GLES2",
                                      "BM_WidgetsThroughGuiManager", "BM_PlainGles2Quads"}});
}
