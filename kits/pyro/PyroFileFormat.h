// The ".pyro" effect file as read into memory, and its reader: one pass over
// little-endian fields whose presence the version word decides. Every count,
// string length and index is checked against the bytes left, sub-emitters nest
// at most kMaxNesting deep, and a malformed file is refused with one log line.
//
// What the fields mean to the simulation (the kit's own choice; fields marked
// "kept" are read and stored, nothing uses them):
//
// Times. "Cycle time" is the emitter's clock in seconds, wrapped into
// 0 .. life for a looping emitter. Emitter curves (E) and the layer curves
// marked "at birth" are evaluated at the cycle time (in seconds); curves marked
// "over life" at the particle's age divided by its life (0 .. 1). A curve with
// no keys has its neutral value (1 for multipliers, 0 otherwise). Curves are
// piecewise linear and hold their end values outside their keys; the extra
// key fields (int + 4 floats) are kept.
//
// Space. Particles live in host space in kit units (the host's units divided
// by the emitter's scale). The emitter frame is the direction matrix set by the
// host: it turns the effect as a whole, i.e. the emission offset and region,
// the emission cone around its z, the file's air vector and the weight (which
// pulls against its z). The quads face the viewer given by the camera matrix.
//
// Emitter:
//   E1  particle-rate multiplier (x L1)          E2  life multiplier (x L3, L4)
//   E3  speed multiplier (x L5, L6)              E4  size multiplier (x L9, L18 ...)
//   E5  spin multiplier (x L7, L8)               E6  weight multiplier (x L12)
//   E7, E8, E9  emission point offset x, y, z in the emitter frame (kit units)
//   E10 opacity of the whole emitter (at the current cycle time, not at birth)
//   E11 air-influence multiplier (x L20)         E12 spread multiplier (x L16)
//   E13, E14, E15  emission region: full width (x), height (y), depth (z) of a
//       box around the emission point, in the emitter frame. A volume emitter
//       (flags bit 0) fills the box; any other emits from its surface.
//   E16 .. E20  kept.
//   two floats (#4): [0] life in seconds (<= 0: no end), [1] kept.
//   four floats (#9): [0..2] the file's air vector (wind, kit frame, units/s),
//       [3] kept. SetAirVector replaces it with a host-space vector.
//   switch (#10): the life loops (the emitter restarts its cycle at its end).
//   value A (#11): most live particles per layer (<= 0 or above the kit's
//       limit: the kit's limit, kMaxParticlesPerLayer). Value B, the two
//       switches (#13), the value (#14), #17 and #18: kept.
//   flags (#15): bit 0 volume emitter, bit 1 the emitter is off (emits nothing).
//
// Layer (drawn when flags bits 0, 1, 2 and 4 are all set and bit 5 is clear):
//   shape: the particle image (none: untextured quads).
//   switch (#4): particles are attached to the emitter and follow its moves.
//   two values (#5): blend source and destination (PyroGraphics::eBlend codes).
//   two switches (#6): [0] animate the shape frames, [1] random start frame.
//   colour curve: keys (time over life, r, g, b, a), each 0..1; no keys: white.
//       Its value and switch are kept.
//   L1  particles per second (at birth)          L2  width variation (at birth)
//   L3  life in seconds (at birth)               L4  life variation
//   L5  speed along the emission direction       L6  speed variation
//   L7  spin, degrees per second                 L8  spin variation
//   L9  width in kit units (at birth)            L10 start angle, degrees
//   L11 start-angle variation                    L12 weight: acceleration
//       against the emitter's z (kit units/s^2; negative rises)
//   L13 width multiplier (over life)             L14 speed multiplier (over life)
//   L15 spin multiplier (over life)              L16 spread: half angle in
//       degrees of the emission cone around the emitter's z (at birth)
//   L17 height variation, L18 height (at birth), L19 height multiplier (over
//       life): copies of L2, L9 and L13 in files before 0x26000 (square quads)
//   L20 air influence: per second, how fast a particle takes up the wind
//   L27 motion randomness: random acceleration, kit units/s^2 (at birth)
//   L21 .. L26, L28 .. L42 and every other layer value: kept.
//   Variations add a random amount in 0 .. v to their base (one random number
//   per particle for width and height, so a square stays square).
//   Sub-emitters and mesh sets are read and kept; they are not simulated.
//
// Shape: frames are embedded images; the float value is the animation rate in
//   frames per second (<= 0: one pass over the particle's life), the first
//   switch makes the animation loop (else it stops on the last frame); the
//   int value, the other switches and the two floats of each frame are kept.
//
// Mesh library (bitmaps, materials, objects, particle meshes): read, links
// resolved, kept; nothing draws meshes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace PyroParticles {

class IPyroFileIO;

namespace PyroFile {

const int kMaxNesting = 8;  // sub-emitter levels below a top-level emitter
const int kMaxMappingChannels = 128;
const int kEmitterCurves = 20;  // E1 .. E20
const int kLayerCurves = 42;    // L1 .. L42

// Version thresholds.
const int32_t kVersionKeyExtras = 0x16000;  // 28-byte curve keys, the extra word
const int32_t kVersionExtraBlock = 0x23000;
const int32_t kVersionEmitterFloat = 0x24000;
const int32_t kVersionEmitterE14 = 0x25000;  // E14, value B, the third shape switch
const int32_t kVersionLayerL17 = 0x26000;
const int32_t kVersionLayerL27 = 0x27000;
const int32_t kVersionShapeFlags = 0x28000;
const int32_t kVersionCurrent = 0x28000;

// Emitter curve slots (En is index n - 1).
struct eEmitterCurve {
    enum Enum {
        RateScale = 0,
        LifeScale = 1,
        SpeedScale = 2,
        SizeScale = 3,
        SpinScale = 4,
        WeightScale = 5,
        OffsetX = 6,
        OffsetY = 7,
        OffsetZ = 8,
        Opacity = 9,
        AirScale = 10,
        SpreadScale = 11,
        RegionWidth = 12,
        RegionHeight = 13,
        RegionDepth = 14,
    };
};

// Layer curve slots (Ln is index n - 1).
struct eLayerCurve {
    enum Enum {
        Rate = 0,
        WidthVariation = 1,
        Life = 2,
        LifeVariation = 3,
        Speed = 4,
        SpeedVariation = 5,
        Spin = 6,
        SpinVariation = 7,
        Width = 8,
        Angle = 9,
        AngleVariation = 10,
        Weight = 11,
        WidthOverLife = 12,
        SpeedOverLife = 13,
        SpinOverLife = 14,
        Spread = 15,
        HeightVariation = 16,
        Height = 17,
        HeightOverLife = 18,
        AirInfluence = 19,
        Randomness = 26,
    };
};

struct sCurveKey {
    float time = 0;
    float value = 0;
    int32_t extraInt = 0;           // kept
    float extra[4] = {0, 0, 0, 0};  // kept
    bool operator==(const sCurveKey& o) const;
};

struct sCurve {
    std::vector<sCurveKey> keys;
    bool flag = false;  // kept
    // Piecewise-linear value at t; `neutral` without keys.
    float eval(float t, float neutral) const {
        if (keys.size() <= 1) return keys.empty() ? neutral : keys[0].value;
        return evalKeys(t);
    }
    float evalKeys(float t) const;
    bool operator==(const sCurve& o) const { return keys == o.keys && flag == o.flag; }
};

struct sColourKey {
    float time = 0, r = 1, g = 1, b = 1, a = 1;
    bool operator==(const sColourKey& o) const {
        return time == o.time && r == o.r && g == o.g && b == o.b && a == o.a;
    }
};

struct sColourCurve {
    std::vector<sColourKey> keys;
    int32_t value = 0;  // kept
    bool flag = false;  // kept
    // Interpolated colour at t (0 .. 1 over life); white without keys.
    void eval(float t, float out[4]) const;
    bool operator==(const sColourCurve& o) const { return keys == o.keys && value == o.value && flag == o.flag; }
};

struct sMeshSetEntry {
    uint32_t particleMeshId = 0;
    int particleMesh = -1;  // index into the particle meshes, -1 for a null link
    int32_t weight = 0;
    float value = 0;
    bool flag = false;
    bool operator==(const sMeshSetEntry& o) const;
};

struct sBitmap {
    uint32_t id = 0;
    std::string name;
    std::vector<uint8_t> data;  // an embedded image file
    bool operator==(const sBitmap& o) const { return id == o.id && name == o.name && data == o.data; }
};

struct sTexture {
    float values[5] = {0, 0, 0, 0, 0};
    uint32_t bitmapId = 0;
    int bitmap = -1;  // index into the bitmaps, -1 for a null link
    bool operator==(const sTexture& o) const;
};

struct sMaterial {
    uint32_t id = 0;
    float values[13] = {};
    bool hasTexture = false;
    sTexture texture;
    bool secondTexture = false;  // a flag only: no record follows it
    bool operator==(const sMaterial& o) const;
};

struct sMappingChannel {
    std::vector<float> uv;       // 2 per texture vertex
    std::vector<int32_t> faces;  // 3 texture-vertex indices per face
    bool operator==(const sMappingChannel& o) const { return uv == o.uv && faces == o.faces; }
};

struct sMesh {
    std::vector<float> vertices;  // 3 per vertex
    std::vector<int32_t> faces;   // 3 vertex indices per face
    std::vector<sMappingChannel> channels;
    bool operator==(const sMesh& o) const {
        return vertices == o.vertices && faces == o.faces && channels == o.channels;
    }
};

struct sObject {
    uint32_t id = 0;
    std::string name;
    float transform[12] = {};  // 3 rows of 4
    sMesh mesh;
    uint32_t materialId = 0;  // 0 = none
    int material = -1;        // index into the materials, -1 for none or a null link
    bool operator==(const sObject& o) const;
};

struct sParticleMesh {
    uint32_t id = 0;
    uint32_t objectId = 0;
    int object = -1;  // index into the objects, -1 for a null link
    float values[3] = {0, 0, 0};
    bool operator==(const sParticleMesh& o) const;
};

struct sFrame {
    std::vector<uint8_t> image;  // an embedded image file
    float values[2] = {0, 0};    // kept
    bool operator==(const sFrame& o) const {
        return image == o.image && values[0] == o.values[0] && values[1] == o.values[1];
    }
};

struct sShape {
    std::string name;
    int32_t id = 0;
    uint32_t flags = 0;      // bit 0: frames from an outside source (refused)
    std::string sourceName;  // only with flags bit 0
    std::vector<sFrame> frames;
    int32_t value = 0;    // kept
    float frameRate = 0;  // frames per second, <= 0: one pass per life
    bool loop = false;
    bool switch2 = false;  // kept
    bool switch3 = false;  // kept; false before 0x25000
    bool operator==(const sShape& o) const;
};

struct sEmitter;

struct sLayer {
    bool hasShape = false;
    int32_t shapeId = 0;
    int shape = -1;  // index into the shapes, -1 for none or a null link
    std::string name;
    bool attached = false;
    int32_t blendSource = 4;  // source alpha
    int32_t blendDest = 1;    // one
    bool animateFrames = false;
    bool randomFrame = false;
    uint32_t flags = 0x17;
    sColourCurve colour;
    sCurve curves[kLayerCurves];
    float value13 = 0;                  // kept
    bool switch14 = false;              // kept
    std::vector<sEmitter> subEmitters;  // kept
    int32_t value18 = 0;                // kept
    float values19[3] = {0, 0, 0};      // kept
    std::vector<sMeshSetEntry> meshes;  // kept
    bool switch22 = false;              // kept
    int32_t value23 = 0;                // kept
    float values25[2] = {0, 0};         // kept

    bool isOn() const { return (flags & 0x17) == 0x17 && !(flags & 0x20); }
    bool operator==(const sLayer& o) const;
};

struct sEmitter {
    sCurve curves[kEmitterCurves];
    float life = 0;    // seconds, <= 0 no end
    float value4 = 0;  // kept
    std::vector<sLayer> layers;
    std::string name;
    float air[3] = {0, 0, 0};
    float value9 = 0;  // kept
    bool loop = false;
    int32_t maxParticles = 0;             // value A
    int32_t valueB = 0;                   // kept; equals A before 0x25000
    bool switches13[2] = {false, false};  // kept
    int32_t value14 = 0;                  // kept
    uint32_t flags = 0;
    int32_t value17 = 0;  // kept
    float value18 = 0;    // kept

    bool isVolume() const { return (flags & 1) != 0; }
    bool isOff() const { return (flags & 2) != 0; }
    bool operator==(const sEmitter& o) const;
};

struct sFile {
    int32_t leadingWord = 0;
    int32_t version = kVersionCurrent;
    std::vector<sBitmap> bitmaps;
    std::vector<sMaterial> materials;
    std::vector<sObject> objects;
    std::vector<sParticleMesh> particleMeshes;
    std::vector<sShape> shapes;
    std::vector<sEmitter> emitters;
    int32_t extraWord = 0;         // from 0x16000, kept
    uint32_t extraBlock[12] = {};  // from 0x23000, kept
    bool operator==(const sFile& o) const;
};

// Parses a whole file held in memory. On failure `error` says what and where
// (nothing is logged here; the library logs it).
bool Read(const uint8_t* data, size_t size, sFile& file, std::string& error);

// Reads every byte an IPyroFileIO gives (until a short read). False when the
// data would exceed kMaxFileBytes.
const size_t kMaxFileBytes = 256u << 20;
bool ReadAll(IPyroFileIO& io, std::vector<uint8_t>& bytes);

}  // namespace PyroFile
}  // namespace PyroParticles
