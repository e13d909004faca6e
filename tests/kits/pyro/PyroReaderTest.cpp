// The .pyro reader: layout and version gating, the defaults of older files,
// link resolution, and the refusal of malformed data.
#include "tests/kits/pyro/PyroRig.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pyrotest;
using PyroParticles::PyroFile::Read;
using L = pf::eLayerCurve;
using E = pf::eEmitterCurve;

namespace {

// Takes pointer and length from the vector so that tests can pass byte buffers directly. For an
// empty vector the size is 0 and the pointer may be null, and the "empty" case below relies on
// Read refusing that.
bool ReadBytes(const std::vector<uint8_t>& bytes, pf::sFile& out, std::string& error) {
    return Read(bytes.data(), bytes.size(), out, error);
}

// Sends a file through the writer and the reader. A failed read is reported with its error text
// but does not stop the test, so the result is then whatever Read left behind.
pf::sFile ReadBack(const pf::sFile& f) {
    pf::sFile out;
    std::string error;
    EXPECT_TRUE(ReadBytes(WritePyro(f), out, error)) << error;
    return out;
}

}  // namespace

// Links are stored as identifiers and read back as positions in the matching array, with -1 for
// none. Shape 5, bitmap 11, material 21 and object 31 each sit first in their array, so all of
// them resolve to 0.
TEST(PyroReader, RichFileReadsBackUnchanged) {
    const pf::sFile f = MakeRichFile();
    const pf::sFile back = ReadBack(f);
    EXPECT_TRUE(back == f);
    ASSERT_EQ(2u, back.emitters.size());
    EXPECT_EQ(0, back.emitters[0].layers[0].shape);  // layer -> shape 5
    EXPECT_EQ(0, back.materials[0].texture.bitmap);  // texture -> bitmap 11
    EXPECT_EQ(0, back.objects[0].material);          // object -> material 21
    EXPECT_EQ(0, back.particleMeshes[0].object);     // particle mesh -> object 31
    EXPECT_EQ(0, back.emitters[0].layers[0].meshes[0].particleMesh);
    EXPECT_EQ(-1, back.emitters[0].layers[0].meshes[1].particleMesh);  // unknown identifier: null link
    EXPECT_TRUE(back.materials[0].secondTexture);                      // ... and the next material follows at once
    EXPECT_EQ(22u, back.materials[1].id);
}

// Pairs such as 0x15FFF with 0x16000 and 0x24FFF with 0x25000 sit on both sides of a layout
// change. Only acceptance is checked here, because older layouts leave out fields and the contents
// could not all come back.
TEST(PyroReader, EveryVersionReadsItsOwnLayout) {
    for (int32_t v : {0x15FFF, 0x16000, 0x23000, 0x24000, 0x24FFF, 0x25000, 0x26000, 0x27000, 0x28000}) {
        pf::sFile out;
        std::string error;
        EXPECT_TRUE(ReadBytes(WritePyro(MakeRichFile(v)), out, error)) << std::hex << v << ": " << error;
    }
}

// Writes one effect in two layouts and compares first the sizes, then the contents. Four stored
// keys at 20 bytes each, two single words and a block of 48 bytes make the newer file 136 bytes
// longer.
TEST(PyroReader, OldKeysAndTheExtraFieldsDependOnTheVersion) {
    // The same effect with nothing in the fields that only newer versions store.
    pf::sFile f = MakeFile({MakeEmitter("e", 1, false, {MakeLayer("l", 5, 1)})});
    f.version = 0x15FFF;
    const std::vector<uint8_t> old = WritePyro(f);
    f.version = 0x23000;
    const std::vector<uint8_t> newer = WritePyro(f);
    // 20 more bytes per stored key (rate, life, width and speed: the height curve is stored
    // only from 0x26000), the emitter's int (from 0x16000), the extra word and the 12-word block.
    EXPECT_EQ(old.size() + 20 * 4 + 4 + 4 + 48, newer.size());
    pf::sFile a, b;
    std::string error;
    ASSERT_TRUE(ReadBytes(old, a, error)) << error;
    ASSERT_TRUE(ReadBytes(newer, b, error)) << error;
    // The versions differ on purpose, so they are made equal before the comparison, which leaves
    // it to judge the contents alone.
    b.version = a.version;
    EXPECT_TRUE(a == b);
}

// A short string takes one length byte. A length of 300 takes a 0xFF marker and two more bytes,
// which gives 1 + 3 + 300 bytes for the two strings written here.
TEST(PyroReader, StringLengthForms) {
    cPyroWriter w;
    w.str("");
    w.str(std::string(300, 'x'));
    ASSERT_EQ(1u + 3 + 300, w.bytes().size());
    EXPECT_EQ(0, w.bytes()[0]);
    EXPECT_EQ(0xFF, w.bytes()[1]);
    // The length is stored low byte first: 300 is 0x012C, so 0x2C comes before 0x01.
    EXPECT_EQ(300 & 0xFF, w.bytes()[2]);
    EXPECT_EQ(300 >> 8, w.bytes()[3]);

    // 70000 does not fit in 16 bits, so this name needs a longer form than the 300 character one.
    // Its bytes are not inspected, only that the name survives the round trip with its full
    // length.
    pf::sFile f = MakeFile({MakeEmitter(std::string(300, 'n'), 1, false, {MakeLayer("", 1, 1)}),
                            MakeEmitter(std::string(70000, 'm'), 1, false, {})});
    const pf::sFile back = ReadBack(f);
    ASSERT_EQ(2u, back.emitters.size());
    EXPECT_EQ(300u, back.emitters[0].name.size());
    EXPECT_EQ("", back.emitters[0].layers[0].name);
    EXPECT_EQ(70000u, back.emitters[1].name.size());
}

// Fields that the older layout lacks are given values here that must not come back. The reader has
// to fill them from related older fields or from fixed defaults.
TEST(PyroReader, OlderFilesGetTheDefaultsOfNewerFields) {
    pf::sEmitter e = MakeEmitter("old", 1, false, {MakeLayer("l", 5, 1)});
    e.curves[E::RegionWidth] = Keys({{0, 1.0f}, {1, 2.0f}});
    e.curves[E::RegionHeight] = Const(99);  // not stored before 0x25000
    e.maxParticles = 77;
    // This refers into e, so every edit through it has to come before MakeFile copies the emitter.
    pf::sLayer& l = e.layers[0];
    l.curves[L::WidthVariation] = Const(0.25f);
    l.curves[L::Width] = Const(3);
    l.curves[L::WidthOverLife] = Keys({{0, 1}, {1, 4}});
    pf::sFile f = MakeFile({e}, {MakeShape("s", 1, {})});
    f.shapes[0].switch3 = true;
    // The writer picks its layout from this field. 0x24FFF is the last version before 0x25000,
    // where the region height begins to be stored.
    f.version = 0x24FFF;

    const pf::sFile back = ReadBack(f);
    const pf::sEmitter& r = back.emitters[0];
    ASSERT_EQ(2u, r.curves[E::RegionWidth].keys.size());
    // Region widths from this version are doubled on reading, so the keys 1 and 2 come back as 2
    // and 4. The height then equals the doubled width, and the 99 set above is gone.
    EXPECT_EQ(2.0f, r.curves[E::RegionWidth].keys[0].value);
    EXPECT_EQ(4.0f, r.curves[E::RegionWidth].keys[1].value);
    EXPECT_TRUE(r.curves[E::RegionHeight] == r.curves[E::RegionWidth]);
    // In this layout the value written from maxParticles also supplies valueB.
    EXPECT_EQ(77, r.valueB);
    const pf::sLayer& rl = r.layers[0];
    EXPECT_TRUE(rl.curves[L::HeightVariation] == rl.curves[L::WidthVariation]);
    EXPECT_TRUE(rl.curves[L::Height] == rl.curves[L::Width]);
    EXPECT_TRUE(rl.curves[L::HeightOverLife] == rl.curves[L::WidthOverLife]);
    // A curve with no older counterpart becomes a single key at time 0 with value 0 and its flag
    // off, not an empty curve.
    ASSERT_EQ(1u, rl.curves[L::Randomness].keys.size());
    EXPECT_EQ(0.0f, rl.curves[L::Randomness].keys[0].time);
    EXPECT_EQ(0.0f, rl.curves[L::Randomness].keys[0].value);
    EXPECT_FALSE(rl.curves[L::Randomness].flag);
    EXPECT_FALSE(back.shapes[0].switch3);
}

// The collapse applies to exactly two keys of equal value, whatever their times: 5 and 5 become
// one key. Values 1 and 2 differ and both stay, and three equal keys stay as three.
TEST(PyroReader, TwoEqualKeysKeepOnlyTheFirst) {
    pf::sEmitter e = MakeEmitter("e", 1, false, {MakeLayer("l", 5, 1)});
    e.layers[0].curves[L::Rate] = Keys({{0, 5}, {1, 5}});
    e.layers[0].curves[L::Life] = Keys({{0, 1}, {1, 2}});
    e.layers[0].curves[L::Speed] = Keys({{0, 3}, {0.5f, 3}, {1, 3}});
    const pf::sFile back = ReadBack(MakeFile({e}));
    const pf::sLayer& l = back.emitters[0].layers[0];
    EXPECT_EQ(1u, l.curves[L::Rate].keys.size());
    EXPECT_EQ(2u, l.curves[L::Life].keys.size());
    EXPECT_EQ(3u, l.curves[L::Speed].keys.size());
}

// A link to a missing identifier is not an error. The file still loads and the link reads as -1,
// both for a texture's bitmap and for a layer's shape.
TEST(PyroReader, TextureNamingAnUnknownBitmapIsANullLink) {
    pf::sFile f = MakeRichFile();
    f.materials[0].texture.bitmapId = 12345;
    EXPECT_EQ(-1, ReadBack(f).materials[0].texture.bitmap);
    // Starts from a fresh file so that the broken bitmap link does not carry over into the shape
    // check.
    f = MakeRichFile();
    f.emitters[0].layers[0].shapeId = 6;
    EXPECT_EQ(-1, ReadBack(f).emitters[0].layers[0].shape);
}

namespace {

// Nests `levels` sub-emitters below a top-level emitter.
pf::sFile Nested(int levels) {
    // Builds from the inside out: each turn copies the emitter so far into a new layer, then wraps
    // that layer in a new emitter. Nested(2) gives level, level, leaf, and Nested(0) is the leaf
    // alone at the top.
    pf::sEmitter inner = MakeEmitter("leaf", 1, false, {});
    for (int i = 0; i < levels; ++i) {
        pf::sLayer l = MakeLayer("l", 1, 1);
        l.subEmitters.push_back(inner);
        inner = MakeEmitter("level", 1, false, {l});
    }
    return MakeFile({inner});
}

// Works on its own copy, so one good buffer can serve several cases. The four bytes starting at
// `at` must lie inside the buffer, since nothing checks it.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, int32_t value) {
    std::memcpy(bytes.data() + at, &value, 4);
    return bytes;
}

}  // namespace

TEST(PyroReader, MalformedFilesAreRefusedWithAReason) {
    const std::vector<uint8_t> rich = WritePyro(MakeRichFile());
    pf::sFile noMesh = MakeFile({MakeEmitter("e", 1, false, {})});
    // Offsets in a file without mesh library: 8 header, 16 for the four counts.
    const std::vector<uint8_t> plain = WritePyro(noMesh);
    pf::sFile external = MakeFile({}, {MakeShape("ext", 1, {})});
    external.shapes[0].flags = 1;
    external.shapes[0].sourceName = "far/away.png";
    pf::sFile badKind = MakeRichFile();
    pf::sFile badFace = MakeRichFile();
    // With three vertices the valid indices are 0 to 2, so 3 is the first one out of range. The
    // texture face below tests the other end with -1.
    badFace.objects[0].mesh.faces[2] = 3;
    pf::sFile badUvFace = MakeRichFile();
    badUvFace.objects[0].mesh.channels[0].faces[0] = -1;
    pf::sFile channels = MakeRichFile();
    channels.objects[0].mesh.channels.assign(129, pf::sMappingChannel());
    std::vector<uint8_t> kind = WritePyro(badKind);
    {
        // The object kind is the first word after the bitmaps and materials.
        cPyroWriter w;
        // This writer only measures. Two words stand for the 8 header bytes, then come the real
        // bitmaps and materials and the object count, so its size is the offset of the first
        // object's kind. Their order has to follow the file layout, or the patch lands on another
        // field.
        w.i32(0), w.i32(0);
        w.i32(static_cast<int32_t>(badKind.bitmaps.size()));
        for (const auto& b : badKind.bitmaps) w.bitmap(b);
        w.i32(static_cast<int32_t>(badKind.materials.size()));
        for (const auto& m : badKind.materials) w.material(m);
        w.i32(1);
        kind = Patched(kind, w.bytes().size(), 2);
    }
    // All fields are intact here. The file is refused only because the data must end exactly where
    // the last field does.
    std::vector<uint8_t> trailing = plain;
    trailing.push_back(0);
    std::vector<uint8_t> longString = plain;
    // The emitter name is the last string: make its length byte claim more than is left.
    pf::sFile named = MakeFile({MakeEmitter("abc", 1, false, {})});
    std::vector<uint8_t> shortName = WritePyro(named);
    {
        cPyroWriter w;
        w.emitter(named.emitters[0]);
        const size_t emitterAt = 8 + 16 + 4 + 4;  // header, mesh library, shapes, emitter count
        // Find the name's length byte: the emitter's bytes up to the name.
        pf::sEmitter before = named.emitters[0];
        // Writes what precedes the name: 17 curves, two floats and an int. The emitter's own
        // curves are used because a curve's size depends on its keys, while the zeros only take up
        // space.
        cPyroWriter head;
        for (int i = 0; i < 13; ++i) head.curve(before.curves[i]);
        head.curve(before.curves[13]), head.curve(before.curves[14]), head.curve(before.curves[15]);
        head.f32(0), head.f32(0), head.curve(before.curves[16]), head.i32(0);
        // 200 is below the 0xFF marker, so it is still read as a one-byte length, and it claims
        // far more than the three characters of "abc" and what follows them.
        shortName[emitterAt + head.bytes().size()] = 200;
    }

    // `reason` is a fragment to be found in the error text, so each case proves that the file was
    // refused for the intended fault and not for some earlier one.
    struct sCase {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "data ends inside the header"},
        {"trailing byte", trailing, "1 bytes follow the last field"},
        {"negative bitmap count", Patched(plain, 8, -1), "negative bitmap count"},
        {"huge emitter count", Patched(plain, 8 + 16 + 4, 0x7FFFFFFF), "emitter count 2147483647 exceeds"},
        {"huge shape count", Patched(plain, 8 + 16, 1000000), "shape count 1000000 exceeds"},
        {"object kind 2", kind, "object kind 2"},
        {"face index", WritePyro(badFace), "mesh face index 3 outside 3 vertices"},
        {"texture face index", WritePyro(badUvFace), "texture face index -1"},
        {"129 mapping channels", WritePyro(channels), "129 mapping channels"},
        {"external frames", WritePyro(external), "takes its frames from 'far/away.png'"},
        {"string past the end", shortName, "emitter name of 200 characters runs past the data"},
        {"nesting too deep", WritePyro(Nested(pf::kMaxNesting + 1)), "nest deeper than 8 levels"},
    };
    for (const sCase& c : cases) {
        pf::sFile out;
        std::string error;
        EXPECT_FALSE(ReadBytes(c.bytes, out, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.what << ": " << error;
        // A refusal must hand over no emitters, even when the error turns up at the very end, as
        // with the trailing byte.
        EXPECT_TRUE(out.emitters.empty()) << c.what;
    }
    // The deepest permitted nesting must still load. Together with the case one level deeper, this
    // pins the limit from both sides.
    pf::sFile out;
    std::string error;
    EXPECT_TRUE(ReadBytes(WritePyro(Nested(pf::kMaxNesting)), out, error)) << error;
}

// Tries each proper prefix, from no bytes to one short of the whole. The cut-off bytes are still
// there in memory, so the reader has to go by n alone. An assertion stops at the first length that
// fails and prints it.
TEST(PyroReader, EveryTruncationIsRefused) {
    const std::vector<uint8_t> rich = WritePyro(MakeRichFile());
    for (size_t n = 0; n < rich.size(); ++n) {
        pf::sFile out;
        std::string error;
        ASSERT_FALSE(Read(rich.data(), n, out, error)) << n;
        ASSERT_FALSE(error.empty()) << n;
    }
}

// At library level a refusal shows as a null file plus a log line carrying the reader's reason. A
// null input also yields a null file.
TEST(PyroReader, LibraryLogsARejectedFile) {
    testsupport::LogCapture log;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library(
        PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0));
    std::vector<uint8_t> bytes = WritePyro(MakeRichFile());
    bytes.push_back(1);
    cMemoryFileIO io(bytes);
    EXPECT_EQ(nullptr, library->LoadPyroFile(&io));
    EXPECT_TRUE(log.contains("Pyro: effect file rejected: 1 bytes follow the last field")) << log.dump();
    EXPECT_EQ(nullptr, library->LoadPyroFile(nullptr));
}

TEST(PyroReader, FindsTopLevelEmittersByExactName) {
    pf::sFile f = MakeRichFile();
    // Appended last, at index 2, so a search by name has to return the earlier emitter at index 0.
    f.emitters.push_back(MakeEmitter("fountain", 9, false, {}));  // a second one of that name
    sRig rig(f);
    ASSERT_TRUE(rig.file);
    EXPECT_EQ(3, rig.file->GetFileEmitters());
    EXPECT_STREQ("fountain", rig.file->GetFileEmitter(0)->GetName());
    EXPECT_EQ(nullptr, rig.file->GetFileEmitter(3));
    EXPECT_EQ(nullptr, rig.file->GetFileEmitter(-1));
    EXPECT_EQ(rig.file->GetFileEmitter(0), rig.file->FindEmitter("fountain"));
    EXPECT_EQ(rig.file->GetFileEmitter(1), rig.file->FindEmitter("burst"));
    EXPECT_EQ(nullptr, rig.file->FindEmitter("Fountain"));
    EXPECT_EQ(nullptr, rig.file->FindEmitter("sub"));  // inside a layer
    EXPECT_EQ(nullptr, rig.file->FindEmitter(nullptr));
    EXPECT_EQ(nullptr, rig.file->CreateEmitter("nothing"));
    // Declared after the rig, so the emitter is destroyed before the file, library and device it
    // came from.
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> e(rig.file->CreateEmitter("fountain"));
    ASSERT_TRUE(e);
    EXPECT_STREQ("fountain", e->GetName());
    EXPECT_TRUE(e->IsVolumeEmitter());
    EXPECT_TRUE(e->HasInfiniteLife());
}
