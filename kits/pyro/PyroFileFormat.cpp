/*
 * Parses a particle file held in memory into linked records, and also evaluates and compares those
 * records. Parsing goes once from the first byte to the last: the version read at the start
 * decides which fields exist, and identifiers are resolved through maps filled by earlier
 * sections, so the order of reads is the format itself. The first problem ends the parse, and the
 * caller gets an empty file with a message instead of a partial one. Gathering the bytes from a
 * stream is a separate step that comes before.
 */
#include "kits/pyro/PyroFileFormat.h"

#include "kits/pyro/Pyro.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>

namespace PyroParticles {
namespace PyroFile {

// ---------------------------------------------------------------------------
// Value types

bool sCurveKey::operator==(const sCurveKey& o) const {
    // The plain comparisons treat a NaN as unequal to itself and 0 as equal to -0, while memcmp
    // compares bit patterns, so the extras follow different rules from time and value.
    return time == o.time && value == o.value && extraInt == o.extraInt &&
           std::memcmp(extra, o.extra, sizeof(extra)) == 0;
}

// Needs at least one key, since keys[0] is read without a check. Times before the first key give
// its value and times from the last key on give the last value.
float sCurve::evalKeys(float t) const {
    const size_t n = keys.size();
    if (!(t > keys[0].time)) return keys[0].value;  // also for a NaN t
    for (size_t i = 1; i < n; ++i) {
        const sCurveKey& b = keys[i];
        // The first key later than t closes the segment. Between (0, 10) and (1, 20), t = 0.25
        // gives 12.5. When two keys share a time, t at that time takes the later key's value,
        // which makes a clean step.
        if (t < b.time) {
            const sCurveKey& a = keys[i - 1];
            const float span = b.time - a.time;
            if (!(span > 0)) return b.value;
            return a.value + (b.value - a.value) * ((t - a.time) / span);
        }
    }
    return keys[n - 1].value;
}

void sColourCurve::eval(float t, float out[4]) const {
    const size_t n = keys.size();
    if (n == 0) {
        // No keys means opaque white, which leaves a tint multiplied with it unchanged.
        out[0] = out[1] = out[2] = out[3] = 1;
        return;
    }
    const sColourKey* a = &keys[0];
    const sColourKey* b = a;
    float f = 0;
    if (t > keys[0].time) {
        // Starts from the answer for a time past the last key; the loop replaces it when a later
        // key is found. With a and b the same key the differences below are zero, so f does not
        // matter.
        a = b = &keys[n - 1];
        for (size_t i = 1; i < n; ++i) {
            if (t < keys[i].time) {
                a = &keys[i - 1];
                b = &keys[i];
                const float span = b->time - a->time;
                f = span > 0 ? (t - a->time) / span : 1;
                break;
            }
        }
    }
    out[0] = a->r + (b->r - a->r) * f;
    out[1] = a->g + (b->g - a->g) * f;
    out[2] = a->b + (b->b - a->b) * f;
    out[3] = a->a + (b->a - a->a) * f;
}

bool sMeshSetEntry::operator==(const sMeshSetEntry& o) const {
    return particleMeshId == o.particleMeshId && particleMesh == o.particleMesh && weight == o.weight &&
           value == o.value && flag == o.flag;
}

bool sTexture::operator==(const sTexture& o) const {
    return std::memcmp(values, o.values, sizeof(values)) == 0 && bitmapId == o.bitmapId && bitmap == o.bitmap;
}

bool sMaterial::operator==(const sMaterial& o) const {
    // The texture record counts only when hasTexture is set; without it the reader leaves that
    // record unfilled.
    return id == o.id && std::memcmp(values, o.values, sizeof(values)) == 0 && hasTexture == o.hasTexture &&
           (!hasTexture || texture == o.texture) && secondTexture == o.secondTexture;
}

bool sObject::operator==(const sObject& o) const {
    return id == o.id && name == o.name && std::memcmp(transform, o.transform, sizeof(transform)) == 0 &&
           mesh == o.mesh && materialId == o.materialId && material == o.material;
}

bool sParticleMesh::operator==(const sParticleMesh& o) const {
    return id == o.id && objectId == o.objectId && object == o.object &&
           std::memcmp(values, o.values, sizeof(values)) == 0;
}

bool sShape::operator==(const sShape& o) const {
    return name == o.name && id == o.id && flags == o.flags && sourceName == o.sourceName && frames == o.frames &&
           value == o.value && frameRate == o.frameRate && loop == o.loop && switch2 == o.switch2 &&
           switch3 == o.switch3;
}

bool sLayer::operator==(const sLayer& o) const {
    for (int i = 0; i < kLayerCurves; ++i)
        if (!(curves[i] == o.curves[i])) return false;
    // An unused shapeId is ignored in the same way. Comparing subEmitters leads back into
    // sEmitter's comparison, so whole nested trees are compared.
    return hasShape == o.hasShape && (!hasShape || shapeId == o.shapeId) && shape == o.shape && name == o.name &&
           attached == o.attached && blendSource == o.blendSource && blendDest == o.blendDest &&
           animateFrames == o.animateFrames && randomFrame == o.randomFrame && flags == o.flags && colour == o.colour &&
           value13 == o.value13 && switch14 == o.switch14 && subEmitters == o.subEmitters && value18 == o.value18 &&
           std::memcmp(values19, o.values19, sizeof(values19)) == 0 && meshes == o.meshes && switch22 == o.switch22 &&
           value23 == o.value23 && std::memcmp(values25, o.values25, sizeof(values25)) == 0;
}

bool sEmitter::operator==(const sEmitter& o) const {
    for (int i = 0; i < kEmitterCurves; ++i)
        if (!(curves[i] == o.curves[i])) return false;
    return life == o.life && value4 == o.value4 && layers == o.layers && name == o.name &&
           std::memcmp(air, o.air, sizeof(air)) == 0 && value9 == o.value9 && loop == o.loop &&
           maxParticles == o.maxParticles && valueB == o.valueB && switches13[0] == o.switches13[0] &&
           switches13[1] == o.switches13[1] && value14 == o.value14 && flags == o.flags && value17 == o.value17 &&
           value18 == o.value18;
}

bool sFile::operator==(const sFile& o) const {
    // Links are compared as indices and lists in order, so two files with the same records in a
    // different order are unequal.
    return leadingWord == o.leadingWord && version == o.version && bitmaps == o.bitmaps && materials == o.materials &&
           objects == o.objects && particleMeshes == o.particleMeshes && shapes == o.shapes && emitters == o.emitters &&
           extraWord == o.extraWord && std::memcmp(extraBlock, o.extraBlock, sizeof(extraBlock)) == 0;
}

// ---------------------------------------------------------------------------
// The reader

namespace {

// Walks the data once with mPos, which never passes mSize. The position, identifier maps and error
// are not reset, so a reader serves for a single file. The data is borrowed and must stay valid
// while reading.
class cReader {
public:
    cReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool readFile(sFile& f);
    const std::string& error() const { return mError; }

private:
    // Primitive fields. Each fails (sticky) when the data ends first.
    bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    size_t left() const { return mSize - mPos; }
    bool bytes(void* out, size_t n, const char* what);
    // Numbers are copied as raw bytes, so the file's byte order has to match the machine's.
    bool i32(int32_t& v, const char* what) { return bytes(&v, 4, what); }
    bool u32(uint32_t& v, const char* what) { return bytes(&v, 4, what); }
    bool f32(float& v, const char* what) { return bytes(&v, 4, what); }
    bool floats(float* v, size_t n, const char* what) { return bytes(v, 4 * n, what); }
    bool flag32(bool& v, const char* what);
    bool bool8(bool& v, const char* what);
    bool str(std::string& s, const char* what);
    bool blob(std::vector<uint8_t>& out, const char* what);
    // A count of elements at least `minBytes` long each: not negative, and not
    // more than the bytes left could hold.
    bool count(int32_t& n, size_t minBytes, const char* what);

    bool curve(sCurve& c);
    bool colourCurve(sColourCurve& c);
    bool meshSet(std::vector<sMeshSetEntry>& out);
    bool bitmap(sBitmap& b);
    bool material(sMaterial& m);
    bool object(sObject& o);
    bool mesh(sMesh& m);
    bool particleMesh(sParticleMesh& p);
    bool shape(sShape& s);
    bool emitter(sEmitter& e, int depth);
    bool layer(sLayer& l, int depth);

    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
    int32_t mVersion = 0;
    std::string mError;
    // Identifier to index of the first record carrying it, per kind.
    typedef std::unordered_map<uint32_t, int> tIds;
    // Returns -1 for an identifier no record carries. A broken link is therefore not a read error,
    // and users of the index have to check for it.
    static int find(const tIds& ids, uint32_t id) {
        auto it = ids.find(id);
        return it == ids.end() ? -1 : it->second;
    }
    template <class T>
    static void index(const std::vector<T>& records, tIds& ids) {
        // emplace leaves an existing entry alone, which is what lets the first of several records
        // with the same identifier win.
        for (size_t i = 0; i < records.size(); ++i)
            ids.emplace(static_cast<uint32_t>(records[i].id), static_cast<int>(i));
    }
    tIds mBitmapIds, mMaterialIds, mObjectIds, mParticleMeshIds, mShapeIds;
};

bool cReader::fail(const char* format, ...) {
    // Keeps the first message, the one closest to the cause. The constant false result lets
    // callers write "return fail(...)".
    if (!mError.empty()) return false;
    char text[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    char where[48];
    // mPos is where reading stopped: the start of a field that ran out of data, but just past a
    // count that was refused for its value.
    std::snprintf(where, sizeof(where), " at byte %zu", mPos);
    mError = std::string(text) + where;
    return false;
}

bool cReader::bytes(void* out, size_t n, const char* what) {
    // Compared with the bytes left rather than by adding n to mPos, as that sum could wrap for a
    // huge n.
    if (n > left()) return fail("data ends inside %s", what);
    // The copy is skipped for zero bytes because an empty vector may hand over a null pointer.
    if (n) std::memcpy(out, mData + mPos, n);
    mPos += n;
    return true;
}

bool cReader::flag32(bool& v, const char* what) {
    int32_t w = 0;
    if (!i32(w, what)) return false;
    // Any nonzero word is true, so the word's exact value is not kept.
    v = w != 0;
    return true;
}

bool cReader::bool8(bool& v, const char* what) {
    uint8_t b = 0;
    if (!bytes(&b, 1, what)) return false;
    v = b != 0;
    return true;
}

bool cReader::str(std::string& s, const char* what) {
    uint8_t b = 0;
    if (!bytes(&b, 1, what)) return false;
    size_t n = b;
    // Lengths below 255 fit the first byte; 255 announces a 16-bit length. A 5-character string
    // starts with 05, and one of 300 characters with FF followed by 300 in two bytes. The length
    // bytes are not part of the string, and no terminator is read.
    if (b == 0xFF) {
        uint16_t w = 0;
        if (!bytes(&w, 2, what)) return false;
        n = w;
        if (w == 0xFFFE || w == 0xFFFF) {
            uint32_t d = 0;
            if (!u32(d, what)) return false;
            n = d;
        }
    }
    if (n > left()) return fail("%s of %zu characters runs past the data", what, n);
    s.assign(reinterpret_cast<const char*>(mData + mPos), n);
    mPos += n;
    return true;
}

bool cReader::blob(std::vector<uint8_t>& out, const char* what) {
    int32_t n = 0;
    if (!count(n, 1, what)) return false;
    // count() with one byte per element has already checked that n bytes remain, so the range lies
    // inside the data.
    out.assign(mData + mPos, mData + mPos + n);
    mPos += static_cast<size_t>(n);
    return true;
}

bool cReader::count(int32_t& n, size_t minBytes, const char* what) {
    if (!i32(n, what)) return false;
    if (n < 0) return fail("negative %s (%d)", what, n);
    // Bounds the resize that follows, so a damaged count cannot ask for far more memory than the
    // file could fill. With 100 bytes left and 28 per element, at most 3 pass. Dividing avoids the
    // overflow that n * minBytes could cause.
    if (static_cast<size_t>(n) > left() / minBytes) return fail("%s %d exceeds the %zu bytes left", what, n, left());
    return true;
}

// Smallest byte sizes of records, for the count checks.
const size_t kMinCurve = 8;
// An empty curve takes 8 bytes, a count and a switch. 19 and 38 are the curves read for an emitter
// and a layer in the oldest layout; later versions add to them. The sizes must stay lower bounds,
// or valid files would be refused.
const size_t kMinEmitter = 19 * kMinCurve;
const size_t kMinLayer = 38 * kMinCurve;

bool cReader::curve(sCurve& c) {
    const bool extras = mVersion >= kVersionKeyExtras;
    int32_t n = 0;
    // A key is time and value, 8 bytes; with the extras it gains one integer and four floats, 8 +
    // 4 + 16 = 28.
    if (!count(n, extras ? 28 : 8, "curve key count")) return false;
    c.keys.resize(static_cast<size_t>(n));
    for (sCurveKey& k : c.keys) {
        if (!f32(k.time, "curve key") || !f32(k.value, "curve key")) return false;
        if (extras && (!i32(k.extraInt, "curve key") || !floats(k.extra, 4, "curve key"))) return false;
    }
    if (!flag32(c.flag, "curve switch")) return false;
    // Two keys of equal value describe a constant, so one is enough: (0, 5) and (1, 5) evaluate to
    // 5 at any time. The second key's time and extras are dropped.
    if (c.keys.size() == 2 && c.keys[0].value == c.keys[1].value) c.keys.resize(1);
    return true;
}

bool cReader::colourCurve(sColourCurve& c) {
    int32_t n = 0;
    if (!count(n, 20, "colour key count")) return false;
    c.keys.resize(static_cast<size_t>(n));
    for (sColourKey& k : c.keys) {
        float v[5];
        if (!floats(v, 5, "colour key")) return false;
        k.time = v[0], k.r = v[1], k.g = v[2], k.b = v[3], k.a = v[4];
    }
    return i32(c.value, "colour curve") && flag32(c.flag, "colour curve");
}

bool cReader::meshSet(std::vector<sMeshSetEntry>& out) {
    int32_t n = 0;
    if (!count(n, 16, "mesh set entry count")) return false;
    out.resize(static_cast<size_t>(n));
    for (sMeshSetEntry& e : out) {
        if (!u32(e.particleMeshId, "mesh set entry") || !i32(e.weight, "mesh set entry") ||
            !f32(e.value, "mesh set entry") || !flag32(e.flag, "mesh set entry"))
            return false;
        // Needs the particle mesh map, which readFile fills before the first emitter is read.
        e.particleMesh = find(mParticleMeshIds, e.particleMeshId);
    }
    return true;
}

bool cReader::bitmap(sBitmap& b) {
    return u32(b.id, "bitmap") && str(b.name, "bitmap name") && blob(b.data, "bitmap size");
}

bool cReader::material(sMaterial& m) {
    if (!u32(m.id, "material") || !floats(m.values, 13, "material") || !flag32(m.hasTexture, "material")) return false;
    if (m.hasTexture) {
        if (!floats(m.texture.values, 5, "texture") || !u32(m.texture.bitmapId, "texture")) return false;
        // The bitmap field is set only for materials with a texture, the case in which the file
        // stores an identifier.
        m.texture.bitmap = find(mBitmapIds, m.texture.bitmapId);
    }
    return flag32(m.secondTexture, "material");
}

bool cReader::mesh(sMesh& m) {
    int32_t vertices = 0, faces = 0, channels = 0;
    if (!count(vertices, 12, "mesh vertex count")) return false;
    // Three floats per vertex, so the list is three times as long as the vertex count; the count
    // of 12-byte elements was checked just before.
    m.vertices.resize(3 * static_cast<size_t>(vertices));
    if (!floats(m.vertices.data(), m.vertices.size(), "mesh vertices")) return false;
    if (!count(faces, 12, "mesh face count")) return false;
    m.faces.resize(3 * static_cast<size_t>(faces));
    if (!bytes(m.faces.data(), 12 * static_cast<size_t>(faces), "mesh faces")) return false;
    // Indices are checked once here, so code that uses the mesh can look up vertices without
    // checking again. A mesh without vertices can have no faces.
    for (int32_t index : m.faces)
        if (index < 0 || index >= vertices) return fail("mesh face index %d outside %d vertices", index, vertices);
    if (!count(channels, 8, "mapping channel count")) return false;
    if (channels > kMaxMappingChannels) return fail("%d mapping channels (at most %d)", channels, kMaxMappingChannels);
    m.channels.resize(static_cast<size_t>(channels));
    for (sMappingChannel& c : m.channels) {
        int32_t uvs = 0, uvFaces = 0;
        if (!count(uvs, 8, "texture vertex count")) return false;
        c.uv.resize(2 * static_cast<size_t>(uvs));
        if (!floats(c.uv.data(), c.uv.size(), "texture vertices")) return false;
        if (!count(uvFaces, 12, "texture face count")) return false;
        c.faces.resize(3 * static_cast<size_t>(uvFaces));
        if (!bytes(c.faces.data(), 12 * static_cast<size_t>(uvFaces), "texture faces")) return false;
        // Texture faces index this channel's own uv list, not the mesh vertices, so they are
        // checked against uvs.
        for (int32_t index : c.faces)
            if (index < 0 || index >= uvs) return fail("texture face index %d outside %d texture vertices", index, uvs);
    }
    return true;
}

bool cReader::object(sObject& o) {
    int32_t kind = 0;
    if (!i32(kind, "object kind")) return false;
    // The layout of other kinds is unknown, so their length is too, and there is no way to skip to
    // the next object.
    if (kind != 1) return fail("object kind %d (only 1, geometry, is known)", kind);
    if (!u32(o.id, "object") || !str(o.name, "object name") || !floats(o.transform, 12, "object transform") ||
        !mesh(o.mesh) || !u32(o.materialId, "object material"))
        return false;
    // Identifier 0 means no material and is not looked up, even if a material with that identifier
    // exists.
    o.material = o.materialId != 0 ? find(mMaterialIds, o.materialId) : -1;
    return true;
}

bool cReader::particleMesh(sParticleMesh& p) {
    if (!u32(p.id, "particle mesh") || !u32(p.objectId, "particle mesh") || !floats(p.values, 3, "particle mesh"))
        return false;
    p.object = find(mObjectIds, p.objectId);
    return true;
}

bool cReader::shape(sShape& s) {
    int32_t frames = 0;
    // Older files store the frame count before the name, newer ones after the flags. One of the
    // two branches reads it, never both.
    if (mVersion < kVersionShapeFlags && !count(frames, 12, "shape frame count")) return false;
    if (!str(s.name, "shape name") || !i32(s.id, "shape identifier")) return false;
    if (mVersion >= kVersionShapeFlags) {
        if (!u32(s.flags, "shape flags")) return false;
        // With this bit set the frames live in another source, so the whole file is refused; the
        // source name is read first to name it in the message.
        if (s.flags & 1) {
            if (!str(s.sourceName, "shape source name")) return false;
            return fail("shape '%s' takes its frames from '%s', and no image loader is given", s.name.c_str(),
                        s.sourceName.c_str());
        }
        if (!count(frames, 12, "shape frame count")) return false;
    }
    s.frames.resize(static_cast<size_t>(frames));
    for (sFrame& f : s.frames)
        if (!blob(f.image, "frame size") || !floats(f.values, 2, "frame")) return false;
    if (!i32(s.value, "shape") || !f32(s.frameRate, "shape") || !bool8(s.loop, "shape") || !bool8(s.switch2, "shape"))
        return false;
    // Given a value before the version test, so older files have a definite one.
    s.switch3 = false;
    if (mVersion >= kVersionEmitterE14 && !bool8(s.switch3, "shape")) return false;
    return true;
}

// Reads fields strictly in file order. Curve numbers are places in the curves array, and the
// groups are separated by other fields, so the loops cannot be merged. depth is the nesting level
// of the emitter that owns this layer.
bool cReader::layer(sLayer& l, int depth) {
    if (!flag32(l.hasShape, "layer")) return false;
    // The defaults cover a layer without a shape; -1 is also what find gives for an unknown one,
    // so users need a single test.
    l.shapeId = 0;
    l.shape = -1;
    if (l.hasShape) {
        if (!i32(l.shapeId, "layer shape")) return false;
        l.shape = find(mShapeIds, static_cast<uint32_t>(l.shapeId));
    }
    if (!str(l.name, "layer name") || !flag32(l.attached, "layer") || !i32(l.blendSource, "layer") ||
        !i32(l.blendDest, "layer") || !flag32(l.animateFrames, "layer") || !flag32(l.randomFrame, "layer") ||
        !u32(l.flags, "layer flags") || !colourCurve(l.colour))
        return false;
    for (int i = 0; i < 16; ++i)
        if (!curve(l.curves[i])) return false;
    if (mVersion >= kVersionLayerL17) {
        for (int i = 16; i < 19; ++i)
            if (!curve(l.curves[i])) return false;
    } else {
        // Older files lack these three curves and reuse 1, 8 and 12. Those were read by the loop
        // above, so the copies have to come after it.
        l.curves[16] = l.curves[1];
        l.curves[17] = l.curves[8];
        l.curves[18] = l.curves[12];
    }
    for (int i = 19; i < 26; ++i)
        if (!curve(l.curves[i])) return false;
    if (mVersion >= kVersionLayerL27) {
        if (!curve(l.curves[26])) return false;
    } else {
        // Older files get one default key here, so the curve is not left empty.
        l.curves[26].keys.assign(1, sCurveKey());
        l.curves[26].flag = false;
    }
    if (!f32(l.value13, "layer") || !flag32(l.switch14, "layer")) return false;
    for (int i = 27; i < 30; ++i)
        if (!curve(l.curves[i])) return false;
    int32_t subs = 0;
    if (!count(subs, kMinEmitter, "sub-emitter count")) return false;
    // Emitters hold layers and layers hold emitters, so the reader recurses. This limit bounds the
    // stack a file can use up; a layer at the limit is accepted as long as it has no sub-emitters.
    if (subs > 0 && depth >= kMaxNesting) return fail("sub-emitters nest deeper than %d levels", kMaxNesting);
    l.subEmitters.resize(static_cast<size_t>(subs));
    for (sEmitter& e : l.subEmitters)
        if (!emitter(e, depth + 1)) return false;
    if (!i32(l.value18, "layer") || !floats(l.values19, 3, "layer")) return false;
    for (int i = 30; i < 39; ++i)
        if (!curve(l.curves[i])) return false;
    if (!meshSet(l.meshes) || !flag32(l.switch22, "layer") || !i32(l.value23, "layer")) return false;
    for (int i = 39; i < 42; ++i)
        if (!curve(l.curves[i])) return false;
    return floats(l.values25, 2, "layer");
}

// Reads one emitter with its layers and, through them, nested emitters. The curves come in four
// groups with other fields between them, and the name follows the layers, so an error inside a
// layer cannot mention it.
bool cReader::emitter(sEmitter& e, int depth) {
    for (int i = 0; i < 13; ++i)
        if (!curve(e.curves[i])) return false;
    const bool hasE14 = mVersion >= kVersionEmitterE14;
    if (hasE14) {
        if (!curve(e.curves[13])) return false;
    } else {
        // Older files store half the value and have one curve where newer ones have two. The
        // doubling comes before the copy so both carry it: a key of 15 becomes 30 in curve 12 and
        // in curve 13.
        for (sCurveKey& k : e.curves[12].keys) k.value *= 2;
        e.curves[13] = e.curves[12];
    }
    if (!curve(e.curves[14]) || !curve(e.curves[15])) return false;
    if (!f32(e.life, "emitter") || !f32(e.value4, "emitter") || !curve(e.curves[16])) return false;
    int32_t layers = 0;
    if (!count(layers, kMinLayer, "layer count")) return false;
    e.layers.resize(static_cast<size_t>(layers));
    for (sLayer& l : e.layers)
        if (!layer(l, depth)) return false;
    if (!str(e.name, "emitter name") || !floats(e.air, 3, "emitter") || !f32(e.value9, "emitter") ||
        !flag32(e.loop, "emitter") || !i32(e.maxParticles, "emitter"))
        return false;
    if (hasE14) {
        if (!i32(e.valueB, "emitter")) return false;
    } else {
        // Older files have one figure for both, so this must follow the read of maxParticles.
        e.valueB = e.maxParticles;
    }
    if (!flag32(e.switches13[0], "emitter") || !flag32(e.switches13[1], "emitter") || !i32(e.value14, "emitter") ||
        !u32(e.flags, "emitter flags"))
        return false;
    for (int i = 17; i < 20; ++i)
        if (!curve(e.curves[i])) return false;
    // These two come from later versions, with separate thresholds, so each is zeroed first and
    // read only if the file has it.
    e.value17 = 0;
    e.value18 = 0;
    if (mVersion >= kVersionKeyExtras && !i32(e.value17, "emitter")) return false;
    if (mVersion >= kVersionEmitterFloat && !f32(e.value18, "emitter")) return false;
    return true;
}

// Reads the sections in file order: bitmaps, materials, objects, particle meshes, shapes,
// emitters. The minimum sizes given to count() are sums of a record's fixed parts: an empty bitmap
// is 4 + 1 + 4 = 9 bytes.
bool cReader::readFile(sFile& f) {
    if (!i32(f.leadingWord, "the header") || !i32(f.version, "the header")) return false;
    // Must be set before the first curve or shape, since their layouts depend on it. No version is
    // refused as such; the thresholds just select fields.
    mVersion = f.version;
    int32_t n = 0;
    // Every link points back to records of an earlier section, read in full by then.
    if (!count(n, 9, "bitmap count")) return false;
    f.bitmaps.resize(static_cast<size_t>(n));
    for (sBitmap& b : f.bitmaps)
        if (!bitmap(b)) return false;
    // Done once the section is complete, because the maps hold positions in the finished list. The
    // materials read next look their bitmaps up here.
    index(f.bitmaps, mBitmapIds);
    if (!count(n, 64, "material count")) return false;
    f.materials.resize(static_cast<size_t>(n));
    for (sMaterial& m : f.materials)
        if (!material(m)) return false;
    index(f.materials, mMaterialIds);
    if (!count(n, 73, "object count")) return false;
    f.objects.resize(static_cast<size_t>(n));
    for (sObject& o : f.objects)
        if (!object(o)) return false;
    index(f.objects, mObjectIds);
    if (!count(n, 20, "particle mesh count")) return false;
    f.particleMeshes.resize(static_cast<size_t>(n));
    for (sParticleMesh& p : f.particleMeshes)
        if (!particleMesh(p)) return false;
    index(f.particleMeshes, mParticleMeshIds);
    if (!count(n, 16, "shape count")) return false;
    f.shapes.resize(static_cast<size_t>(n));
    for (sShape& s : f.shapes)
        if (!shape(s)) return false;
    index(f.shapes, mShapeIds);
    if (!count(n, kMinEmitter, "emitter count")) return false;
    f.emitters.resize(static_cast<size_t>(n));
    for (sEmitter& e : f.emitters)
        if (!emitter(e, 0)) return false;
    f.extraWord = 0;
    std::memset(f.extraBlock, 0, sizeof(f.extraBlock));
    if (mVersion >= kVersionKeyExtras && !i32(f.extraWord, "the extra word")) return false;
    if (mVersion >= kVersionExtraBlock && !bytes(f.extraBlock, sizeof(f.extraBlock), "the extra block")) return false;
    // Leftover bytes mean the layout was misjudged somewhere, so the file is refused even though
    // every field was read.
    if (mPos != mSize) return fail("%zu bytes follow the last field", mSize - mPos);
    return true;
}

}  // namespace

// On failure the file is empty and error says why; on success error is empty. Whatever file held
// before is lost either way.
bool Read(const uint8_t* data, size_t size, sFile& file, std::string& error) {
    file = sFile();
    // Null data is treated as zero bytes whatever the size says, so it fails on the header with
    // the usual message.
    cReader reader(data ? data : reinterpret_cast<const uint8_t*>(""), data ? size : 0);
    const bool ok = reader.readFile(file);
    error = ok ? std::string() : reader.error();
    if (!ok) file = sFile();
    return ok;
}

// Collects the stream in 64 KiB pieces, as its length is not known beforehand. A file of 150000
// bytes arrives as 65536, 65536 and 18928, and the short third piece ends the loop.
bool ReadAll(IPyroFileIO& io, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const int32_t kChunk = 1 << 16;
    for (;;) {
        // Tests for room for a full piece before reading it, so the buffer never grows past
        // kMaxFileBytes. On refusal bytes still holds what was read so far.
        if (bytes.size() + kChunk > kMaxFileBytes) return false;
        const size_t at = bytes.size();
        bytes.resize(at + kChunk);
        const int32_t got = io.Read(bytes.data() + at, kChunk);
        // The result is forced into 0..kChunk, so a negative or too large answer from the host
        // cannot upset the resize.
        const size_t taken = got > 0 ? static_cast<size_t>(got < kChunk ? got : kChunk) : 0;
        bytes.resize(at + taken);
        // Any answer below a full piece counts as the end, so the host's Read has to fill the
        // buffer as long as data remains.
        if (got < kChunk) return true;
    }
}

}  // namespace PyroFile
}  // namespace PyroParticles
