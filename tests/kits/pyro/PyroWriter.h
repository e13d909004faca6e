// A writer of ".pyro" effect files for tests, fixtures, the benchmark and the
// fuzz corpus: the reader's layout field for field, gated by the file's version
// word, plus small builders for emitters, layers and curves.
#pragma once

#include "kits/pyro/PyroFileFormat.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace pyrotest {

namespace pf = PyroParticles::PyroFile;

// Field-level writer, for whole files and for hand-made broken ones.
class cPyroWriter {
public:
    explicit cPyroWriter(int32_t version = pf::kVersionCurrent) : mVersion(version) {}

    void i32(int32_t v) { raw(&v, 4); }
    void u32(uint32_t v) { raw(&v, 4); }
    void f32(float v) { raw(&v, 4); }
    void flag32(bool v) { i32(v ? 1 : 0); }
    void bool8(bool v) {
        uint8_t b = v ? 1 : 0;
        raw(&b, 1);
    }
    void str(const std::string& s);
    void blob(const std::vector<uint8_t>& b);
    void raw(const void* p, size_t n);

    void curve(const pf::sCurve& c);
    void colourCurve(const pf::sColourCurve& c);
    void bitmap(const pf::sBitmap& b);
    void material(const pf::sMaterial& m);
    void object(const pf::sObject& o);
    void particleMesh(const pf::sParticleMesh& p);
    void shape(const pf::sShape& s);
    void layer(const pf::sLayer& l);
    void emitter(const pf::sEmitter& e);
    void file(const pf::sFile& f);

    std::vector<uint8_t>& bytes() { return mOut; }
    int32_t version() const { return mVersion; }

private:
    int32_t mVersion;
    std::vector<uint8_t> mOut;
};

// The whole file at f.version.
std::vector<uint8_t> WritePyro(const pf::sFile& f);

// Builders. A constant curve has one key.
pf::sCurve Const(float value);
pf::sCurve Keys(std::initializer_list<std::pair<float, float>> keys);
// A layer emitting `rate` particles per second that live `life` seconds, of
// size `size`, moving at `speed` along the emitter's z; drawn (flags 0x17),
// additive (4, 1), without a shape, white.
pf::sLayer MakeLayer(const std::string& name, float rate, float life, float size = 1, float speed = 0);
// An emitter with one life (<= 0: none) and the given layers.
pf::sEmitter MakeEmitter(const std::string& name, float life, bool loop, std::vector<pf::sLayer> layers);
// A shape of the given frames (embedded image files).
pf::sShape MakeShape(const std::string& name, int32_t id, std::vector<std::vector<uint8_t>> frames);
// A file of those emitters and shapes at the current version.
pf::sFile MakeFile(std::vector<pf::sEmitter> emitters, std::vector<pf::sShape> shapes = {});

// An embedded PNG of w x h pixels of one colour (RGBA bytes).
std::vector<uint8_t> MakePng(int w, int h, uint32_t rgba);
// An embedded TGA of w x h pixels of one colour.
std::vector<uint8_t> MakeTga(int w, int h, uint32_t rgba);

// A file with everything in it (mesh library, animated shape, two emitters,
// a sub-emitter, mesh sets): for round trips and the fuzz corpus.
pf::sFile MakeRichFile(int32_t version = pf::kVersionCurrent);

}  // namespace pyrotest
