/*
 * Serialises an effect file held in memory into a flat byte vector, and builds such files for
 * tests. WritePyro makes a writer for the file's version and calls file(), which walks the
 * sections through the record methods; these all end in raw(), which appends to mOut. The writer's
 * version decides which fields are put out, and nothing is sought back to or padded, so the order
 * of calls is the format. The Make functions return plain structs whose links are held both as
 * identifiers, which are written, and as list indexes, which are not.
 */
#include "tests/kits/pyro/PyroWriter.h"

#include <stb_image_write.h>

#include <cstring>

namespace pyrotest {

// Appends the bytes as they lie in memory, so numbers take the host's byte order. p must not point
// into mOut, because insert may not read its range from the vector it grows. With n = 0 nothing is
// added, so an empty string or blob is just its length.
void cPyroWriter::raw(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    mOut.insert(mOut.end(), b, b + n);
}

// The length prefix grows with the string: one byte below 255, then 0xFF and a 16-bit length, and
// from 65534 on 0xFF, 0xFFFF and a 32-bit length. So 5 is the byte 05, 300 is FF and the 16-bit
// 0x012C, and 70000 is FF, FFFF and the 32-bit 70000. No terminator follows the characters.
void cPyroWriter::str(const std::string& s) {
    const size_t n = s.size();
    if (n < 0xFF) {
        // bool8 only serves to append one byte here; the next line overwrites it with the length.
        bool8(false);
        mOut.back() = static_cast<uint8_t>(n);
    } else {
        const uint8_t escape = 0xFF;
        raw(&escape, 1);
        if (n < 0xFFFE) {
            const uint16_t w = static_cast<uint16_t>(n);
            raw(&w, 2);
        } else {
            const uint16_t w = 0xFFFF;
            raw(&w, 2);
            u32(static_cast<uint32_t>(n));
        }
    }
    raw(s.data(), n);
}

void cPyroWriter::blob(const std::vector<uint8_t>& b) {
    i32(static_cast<int32_t>(b.size()));
    raw(b.data(), b.size());
}

// The extra values sit inside each key, so the size of a key depends on the version. Without them
// a one-key curve takes 4 + 8 + 4 = 16 bytes; an empty curve still writes its zero count and the
// flag.
void cPyroWriter::curve(const pf::sCurve& c) {
    i32(static_cast<int32_t>(c.keys.size()));
    for (const pf::sCurveKey& k : c.keys) {
        f32(k.time);
        f32(k.value);
        if (mVersion >= pf::kVersionKeyExtras) {
            i32(k.extraInt);
            for (float e : k.extra) f32(e);
        }
    }
    flag32(c.flag);
}

// Unlike in curve(), a key has the same 20 bytes at every version, and an integer stands between
// the keys and the flag.
void cPyroWriter::colourCurve(const pf::sColourCurve& c) {
    i32(static_cast<int32_t>(c.keys.size()));
    for (const pf::sColourKey& k : c.keys) {
        f32(k.time), f32(k.r), f32(k.g), f32(k.b), f32(k.a);
    }
    i32(c.value);
    flag32(c.flag);
}

void cPyroWriter::bitmap(const pf::sBitmap& b) {
    u32(b.id);
    str(b.name);
    blob(b.data);
}

void cPyroWriter::material(const pf::sMaterial& m) {
    u32(m.id);
    for (float v : m.values) f32(v);
    flag32(m.hasTexture);
    // The texture block has no placeholder: without a texture the next flag follows at once.
    if (m.hasTexture) {
        for (float v : m.texture.values) f32(v);
        u32(m.texture.bitmapId);
    }
    flag32(m.secondTexture);
}

void cPyroWriter::object(const pf::sObject& o) {
    i32(1);
    u32(o.id);
    str(o.name);
    for (float v : o.transform) f32(v);
    // The list is flat, three floats to a vertex, while the count is of vertices: 9 floats write
    // 3. A length that is no multiple of three would put more floats in the file than the count
    // announces and shift all that follows. The faces and, with two floats to an entry, the uv
    // list keep the same rule.
    i32(static_cast<int32_t>(o.mesh.vertices.size() / 3));
    for (float v : o.mesh.vertices) f32(v);
    i32(static_cast<int32_t>(o.mesh.faces.size() / 3));
    for (int32_t v : o.mesh.faces) i32(v);
    i32(static_cast<int32_t>(o.mesh.channels.size()));
    for (const pf::sMappingChannel& c : o.mesh.channels) {
        i32(static_cast<int32_t>(c.uv.size() / 2));
        for (float v : c.uv) f32(v);
        i32(static_cast<int32_t>(c.faces.size() / 3));
        for (int32_t v : c.faces) i32(v);
    }
    u32(o.materialId);
}

void cPyroWriter::particleMesh(const pf::sParticleMesh& p) {
    u32(p.id);
    u32(p.objectId);
    for (float v : p.values) f32(v);
}

void cPyroWriter::shape(const pf::sShape& s) {
    // Older versions have the frame count ahead of the name; newer ones have it after the flags,
    // and only if bit 0 is clear.
    if (mVersion < pf::kVersionShapeFlags) i32(static_cast<int32_t>(s.frames.size()));
    str(s.name);
    i32(s.id);
    if (mVersion >= pf::kVersionShapeFlags) {
        u32(s.flags);
        if (s.flags & 1)
            str(s.sourceName);
        else
            i32(static_cast<int32_t>(s.frames.size()));
    }
    // Must agree with the choice above: frames follow exactly where a count was written. With bit
    // 0 set at a newer version the source name stands in for them, while an older version ignores
    // the flags and writes the frames regardless.
    if (!(s.flags & 1) || mVersion < pf::kVersionShapeFlags)
        for (const pf::sFrame& f : s.frames) {
            blob(f.image);
            f32(f.values[0]);
            f32(f.values[1]);
        }
    i32(s.value);
    f32(s.frameRate);
    bool8(s.loop);
    bool8(s.switch2);
    if (mVersion >= pf::kVersionEmitterE14) bool8(s.switch3);
}

void cPyroWriter::layer(const pf::sLayer& l) {
    flag32(l.hasShape);
    if (l.hasShape) i32(l.shapeId);
    str(l.name);
    flag32(l.attached);
    i32(l.blendSource);
    i32(l.blendDest);
    flag32(l.animateFrames);
    flag32(l.randomFrame);
    u32(l.flags);
    colourCurve(l.colour);
    // Curves go out in index order, but in runs split by other fields and version gates. At a
    // version below both gates, 16 to 18 and 26 are left out, so 38 of the 42 are written.
    for (int i = 0; i < 16; ++i) curve(l.curves[i]);
    if (mVersion >= pf::kVersionLayerL17)
        for (int i = 16; i < 19; ++i) curve(l.curves[i]);
    for (int i = 19; i < 26; ++i) curve(l.curves[i]);
    if (mVersion >= pf::kVersionLayerL27) curve(l.curves[26]);
    f32(l.value13);
    flag32(l.switch14);
    for (int i = 27; i < 30; ++i) curve(l.curves[i]);
    i32(static_cast<int32_t>(l.subEmitters.size()));
    // Layers and emitters nest: this calls emitter(), which calls layer() again, and the recursion
    // ends at layers without sub-emitters.
    for (const pf::sEmitter& e : l.subEmitters) emitter(e);
    i32(l.value18);
    for (float v : l.values19) f32(v);
    for (int i = 30; i < 39; ++i) curve(l.curves[i]);
    i32(static_cast<int32_t>(l.meshes.size()));
    for (const pf::sMeshSetEntry& m : l.meshes) {
        u32(m.particleMeshId);
        i32(m.weight);
        f32(m.value);
        flag32(m.flag);
    }
    flag32(l.switch22);
    i32(l.value23);
    for (int i = 39; i < 42; ++i) curve(l.curves[i]);
    f32(l.values25[0]);
    f32(l.values25[1]);
}

void cPyroWriter::emitter(const pf::sEmitter& e) {
    for (int i = 0; i < 13; ++i) curve(e.curves[i]);
    if (mVersion >= pf::kVersionEmitterE14) curve(e.curves[13]);
    curve(e.curves[14]);
    curve(e.curves[15]);
    f32(e.life);
    f32(e.value4);
    curve(e.curves[16]);
    // The layers, with all their nested emitters, come before this emitter's own name.
    i32(static_cast<int32_t>(e.layers.size()));
    for (const pf::sLayer& l : e.layers) layer(l);
    str(e.name);
    for (float v : e.air) f32(v);
    f32(e.value9);
    flag32(e.loop);
    i32(e.maxParticles);
    if (mVersion >= pf::kVersionEmitterE14) i32(e.valueB);
    flag32(e.switches13[0]);
    flag32(e.switches13[1]);
    i32(e.value14);
    u32(e.flags);
    for (int i = 17; i < 20; ++i) curve(e.curves[i]);
    if (mVersion >= pf::kVersionKeyExtras) i32(e.value17);
    if (mVersion >= pf::kVersionEmitterFloat) f32(e.value18);
}

void cPyroWriter::file(const pf::sFile& f) {
    i32(f.leadingWord);
    // The writer's version goes out, not f.version, so the header matches the gates used for the
    // fields below it. WritePyro makes the two equal.
    i32(mVersion);
    i32(static_cast<int32_t>(f.bitmaps.size()));
    for (const auto& b : f.bitmaps) bitmap(b);
    i32(static_cast<int32_t>(f.materials.size()));
    for (const auto& m : f.materials) material(m);
    i32(static_cast<int32_t>(f.objects.size()));
    for (const auto& o : f.objects) object(o);
    i32(static_cast<int32_t>(f.particleMeshes.size()));
    for (const auto& p : f.particleMeshes) particleMesh(p);
    i32(static_cast<int32_t>(f.shapes.size()));
    for (const auto& s : f.shapes) shape(s);
    i32(static_cast<int32_t>(f.emitters.size()));
    for (const auto& e : f.emitters) emitter(e);
    if (mVersion >= pf::kVersionKeyExtras) i32(f.extraWord);
    if (mVersion >= pf::kVersionExtraBlock)
        for (uint32_t w : f.extraBlock) u32(w);
}

std::vector<uint8_t> WritePyro(const pf::sFile& f) {
    cPyroWriter w(f.version);
    w.file(f);
    return w.bytes();
}

// The key's time keeps the default of its type.
pf::sCurve Const(float value) {
    pf::sCurve c;
    c.keys.resize(1);
    c.keys[0].value = value;
    return c;
}

// Keys are stored in the order given, without sorting, so the caller lists them by rising time.
pf::sCurve Keys(std::initializer_list<std::pair<float, float>> keys) {
    pf::sCurve c;
    for (const auto& k : keys) {
        pf::sCurveKey key;
        key.time = k.first;
        key.value = k.second;
        c.keys.push_back(key);
    }
    return c;
}

pf::sLayer MakeLayer(const std::string& name, float rate, float life, float size, float speed) {
    using L = pf::eLayerCurve;
    pf::sLayer l;
    l.name = name;
    l.flags = 0x17;
    l.blendSource = 4;
    l.blendDest = 1;
    // The enumerators index the same array that layer() writes by number, so their values are tied
    // to the file's curve order. Curves not set here keep their defaults and are still written.
    l.curves[L::Rate] = Const(rate);
    l.curves[L::Life] = Const(life);
    l.curves[L::Width] = Const(size);
    l.curves[L::Height] = Const(size);
    l.curves[L::Speed] = Const(speed);
    return l;
}

pf::sEmitter MakeEmitter(const std::string& name, float life, bool loop, std::vector<pf::sLayer> layers) {
    pf::sEmitter e;
    e.name = name;
    e.life = life;
    e.loop = loop;
    e.layers = std::move(layers);
    return e;
}

pf::sShape MakeShape(const std::string& name, int32_t id, std::vector<std::vector<uint8_t>> frames) {
    pf::sShape s;
    s.name = name;
    s.id = id;
    // Each image is moved out of the by-value parameter, so the encoded bytes are not copied
    // again.
    for (auto& image : frames) {
        pf::sFrame f;
        f.image = std::move(image);
        s.frames.push_back(std::move(f));
    }
    return s;
}

pf::sFile MakeFile(std::vector<pf::sEmitter> emitters, std::vector<pf::sShape> shapes) {
    pf::sFile f;
    f.version = pf::kVersionCurrent;
    f.emitters = std::move(emitters);
    f.shapes = std::move(shapes);
    // Links by identifier are resolved by the reader; mirror them here so that
    // a file read back equals the one written.
    for (pf::sEmitter& e : f.emitters)
        for (pf::sLayer& l : e.layers) {
            // The index stays -1 if the layer has no shape or no shape has its identifier. With
            // shapes 5 and 7 in the list, shapeId 7 gives index 1; among duplicates the first
            // wins.
            l.shape = -1;
            if (l.hasShape)
                for (size_t i = 0; i < f.shapes.size(); ++i)
                    if (f.shapes[i].id == l.shapeId) {
                        l.shape = static_cast<int>(i);
                        break;
                    }
        }
    return f;
}

namespace {
// Output callback for the stb writers. They may deliver an image in several pieces, so each call
// adds to the vector passed as context.
void Append(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* b = static_cast<const uint8_t*>(data);
    out->insert(out->end(), b, b + size);
}
std::vector<uint8_t> Pixels(int w, int h, uint32_t rgba) {
    // The cast comes first so that the whole product is computed in size_t, not int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // Red is the top byte of the word: 0xFF8000FF gives the bytes FF, 80, 00, FF whatever the
        // host's byte order.
        px[i] = static_cast<uint8_t>(rgba >> 24);
        px[i + 1] = static_cast<uint8_t>(rgba >> 16);
        px[i + 2] = static_cast<uint8_t>(rgba >> 8);
        px[i + 3] = static_cast<uint8_t>(rgba);
    }
    return px;
}
}  // namespace

std::vector<uint8_t> MakePng(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> px = Pixels(w, h, rgba);
    // The last argument is the distance between rows in bytes; Pixels packs rows tightly, so it is
    // four times the width.
    stbi_write_png_to_func(Append, &out, w, h, 4, px.data(), w * 4);
    return out;
}

std::vector<uint8_t> MakeTga(int w, int h, uint32_t rgba) {
    std::vector<uint8_t> out;
    const std::vector<uint8_t> px = Pixels(w, h, rgba);
    stbi_write_tga_to_func(Append, &out, w, h, 4, px.data());
    return out;
}

pf::sFile MakeRichFile(int32_t version) {
    pf::sFile f;
    f.version = version;
    f.leadingWord = 0x4F525950;
    // Set only where file() writes the word; otherwise a file read back could not equal this one.
    f.extraWord = version >= pf::kVersionKeyExtras ? 7 : 0;
    if (version >= pf::kVersionExtraBlock)
        for (int i = 0; i < 12; ++i) f.extraBlock[i] = 0x100u + i;

    pf::sBitmap bitmap;
    bitmap.id = 11;
    bitmap.name = "spark.png";
    bitmap.data = MakePng(2, 2, 0xFFFFFFFF);
    f.bitmaps.push_back(bitmap);

    pf::sMaterial textured;
    textured.id = 21;
    for (int i = 0; i < 13; ++i) textured.values[i] = 0.5f * i;
    textured.hasTexture = true;
    textured.texture.values[0] = 1;
    textured.texture.bitmapId = 11;
    // Links are filled in by hand here, as this file is not built by MakeFile: bitmap 11 is entry
    // 0 of its list. The indexes set below follow the same rule and must change if records are
    // reordered.
    textured.texture.bitmap = 0;
    textured.secondTexture = true;
    f.materials.push_back(textured);
    // Has no texture, so both branches of material() are run.
    pf::sMaterial plain;
    plain.id = 22;
    f.materials.push_back(plain);

    pf::sObject object;
    object.id = 31;
    object.name = "rock";
    object.transform[0] = object.transform[5] = object.transform[10] = 1;
    object.mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    object.mesh.faces = {0, 1, 2};
    pf::sMappingChannel channel;
    channel.uv = {0, 0, 1, 0, 0, 1};
    channel.faces = {0, 1, 2};
    object.mesh.channels.push_back(channel);
    object.materialId = 21;
    object.material = 0;
    f.objects.push_back(object);

    pf::sParticleMesh pm;
    pm.id = 41;
    pm.objectId = 31;
    pm.object = 0;
    pm.values[2] = 3;
    f.particleMeshes.push_back(pm);

    // One frame of each image format.
    pf::sShape spark = MakeShape("spark", 5, {MakePng(4, 4, 0xFF8000FF), MakeTga(4, 4, 0x00FF80FF)});
    spark.frameRate = 12;
    spark.loop = true;
    spark.value = 3;
    spark.frames[1].values[0] = 0.25f;
    spark.switch3 = version >= pf::kVersionEmitterE14;
    f.shapes.push_back(spark);

    using L = pf::eLayerCurve;
    using E = pf::eEmitterCurve;
    pf::sLayer glow = MakeLayer("glow", 40, 1.5f, 0.5f, 3);
    glow.hasShape = true;
    glow.shapeId = 5;
    glow.shape = 0;
    glow.animateFrames = true;
    glow.curves[L::Spread] = Const(30);
    glow.curves[L::WidthOverLife] = Keys({{0, 1}, {1, 3}});
    glow.curves[L::Weight] = Keys({{0, 2}, {0.5f, 1}, {1, 0}});
    pf::sColourKey k0, k1;
    k1.time = 1;
    k1.a = 0;
    glow.colour.keys = {k0, k1};
    glow.colour.value = 9;
    pf::sMeshSetEntry entry;
    entry.particleMeshId = 41;
    entry.particleMesh = 0;
    entry.weight = 2;
    glow.meshes.push_back(entry);
    // No particle mesh has identifier 999, so this entry covers a link that cannot be resolved.
    pf::sMeshSetEntry dangling;
    dangling.particleMeshId = 999;
    glow.meshes.push_back(dangling);
    // Relies on MakeLayer having given the speed curve one key.
    if (version >= pf::kVersionKeyExtras) glow.curves[L::Speed].keys[0].extra[2] = 1.5f;

    pf::sEmitter sub = MakeEmitter("sub", 0.5f, false, {MakeLayer("trail", 10, 0.25f)});
    glow.subEmitters.push_back(sub);

    pf::sLayer smoke = MakeLayer("smoke", 5, 3, 2, 1);
    smoke.blendSource = 4;
    smoke.blendDest = 5;
    smoke.attached = true;

    // The layers are copied into the emitter here, so glow and smoke must be complete by now.
    pf::sEmitter fountain = MakeEmitter("fountain", 2, true, {glow, smoke});
    fountain.curves[E::RegionWidth] = Keys({{0, 1}, {2, 2}});
    fountain.curves[E::RegionHeight] = Keys({{0, 1}, {2, 2}});
    fountain.flags = 1;
    fountain.air[0] = 0.5f;
    fountain.maxParticles = 300;
    fountain.valueB = 300;
    pf::sEmitter burst = MakeEmitter("burst", 0.25f, false, {MakeLayer("flash", 200, 0.5f, 1, 10)});

    f.emitters = {fountain, burst};
    return f;
}

}  // namespace pyrotest
