/*
 * Builds the car extras in memory from constant tables: each table row gives a path, and a
 * generator turns the row into XML, JSON, WAV or animation bytes. addCarFxContent walks the tables
 * and assigns each result into the file map, so a second entry for the same path replaces the
 * first. A description and the files it refers to take their paths from the same helpers,
 * engineLayerWavOf and animationFileOf, which keeps the references and the map keys equal. The
 * generators share no state and can be called in any order.
 */
#include "tools/content/CarFxContent.h"

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <sstream>

namespace orvocontent {

namespace {

// "%g" keeps six significant digits and drops trailing zeros, so 1600 prints as "1600" and 0.5 as
// "0.5". From a million up it changes to exponent form. The longest result for a float fits well
// within the 32 bytes.
std::string num(float v) {
    char b[32];
    std::snprintf(b, sizeof(b), "%g", static_cast<double>(v));
    return b;
}

// Writes the low byte first whatever the host's byte order, and drops the bits above the
// sixteenth: 22050 (0x5622) becomes the bytes 22 56.
void u16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>((v >> 8) & 0xff));
}
void u32(std::string& out, uint32_t v) {
    u16(out, v & 0xffff);
    u16(out, v >> 16);
}
// Copies the bit pattern with memcpy, since reading a float through an integer pointer is
// undefined behaviour. 1.0f goes out as 00 00 80 3f.
void f32(std::string& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    u32(out, bits);
}

}  // namespace

// ---- engine sounds

std::vector<sEngineSoundTable> engineSoundTables() {
    // The numbers of a row are minRpm, maxRpm, naturalRpm, fullStart, fullEnd and the tone in hz.
    // Each row keeps minRpm <= fullStart <= naturalRpm <= fullEnd <= maxRpm, and the ranges of
    // neighbouring layers overlap: the Bronco's idle reaches 2600 while its low layers begin at
    // 1200.
    return {
        {"sounds/engine/Bronco/bronco.snd",
         {
             {"idle", "both", 500, 2600, 1000, 700, 1600, 110},
             {"low_on", "on", 1200, 4600, 3000, 2000, 3600, 220},
             {"low_off", "off", 1200, 4600, 3000, 2000, 3600, 200},
             {"high_on", "on", 3800, 9000, 5500, 4800, 8000, 330},
             {"high_off", "off", 3800, 9000, 5500, 4800, 8000, 300},
         }},
        {"sounds/engine/DieselTruck/dieseltruck.snd",
         {
             {"idle", "both", 400, 2000, 800, 600, 1200, 80},
             {"drive_on", "on", 1000, 9000, 2500, 1600, 8000, 150},
             {"drive_off", "off", 1000, 9000, 2500, 1600, 8000, 140},
         }},
    };
}

std::string engineLayerWavOf(const sEngineSoundTable& t, const sEngineLayerTable& l) {
    std::string dir = t.path;
    // Cuts the file name off, so "sounds/engine/Bronco/bronco.snd" with layer "idle" gives
    // "sounds/engine/Bronco/idle.wav". The path needs a slash, and layer names must differ within
    // one directory or their recordings share a key.
    dir = dir.substr(0, dir.rfind('/'));
    return dir + "/" + l.name + ".wav";
}

std::string engineSoundXml(const sEngineSoundTable& t) {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<ENGINESOUND>\n";
    for (const sEngineLayerTable& l : t.layers) {
        x << "  <SOUND";
        const std::pair<const char*, float> attrs[] = {{"minrpm", l.minRpm},
                                                      {"maxrpm", l.maxRpm},
                                                      {"naturalrpm", l.naturalRpm},
                                                      {"fullvolrpmstart", l.fullStart},
                                                      {"fullvolrpmend", l.fullEnd}};
        for (const auto& a : attrs) {
            // Zero is a real value and is written; only a negative one drops the attribute.
            if (a.second >= 0.0f) x << " " << a.first << "=\"" << num(a.second) << "\"";
        }
        if (l.type) x << " type=\"" << l.type << "\"";
        // Names and paths go in without XML escaping, so the tables must keep quotes, ampersands
        // and angle brackets out of them.
        x << " soundfile=\"" << engineLayerWavOf(t, l) << "\"/>\n";
    }
    x << "</ENGINESOUND>\n";
    return x.str();
}

std::string sineLoopWav(int hz, int seconds) {
    const uint32_t rate = 22050;
    // A length of zero or less becomes one second. One second is 22050 samples of two bytes, 44100
    // bytes of sound.
    const uint32_t count = rate * static_cast<uint32_t>(seconds > 0 ? seconds : 1);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 36 bytes of remaining header plus the data,
    // 44136 for one second.
    u32(out, 36 + count * 2);
    out += "WAVEfmt ";
    u32(out, 16);
    u16(out, 1);  // PCM
    u16(out, 1);  // mono
    u32(out, rate);
    u32(out, rate * 2);
    u16(out, 2);
    u16(out, 16);
    out += "data";
    u32(out, count * 2);
    for (uint32_t i = 0; i < count; ++i) {
        // The phase from the sample index itself: whole cycles per second, exactly.
        const double cycles = static_cast<double>(hz) * static_cast<double>(i % rate) / rate;
        const double s = 0.5 * std::sin(2.0 * 3.14159265358979323846 * cycles);
        // Full swing is half of the 16-bit range, so rounding cannot overflow. A value of -0.5
        // rounds to -16384, and the mask keeps its two's complement low half, 0xc000, for u16.
        u16(out, static_cast<uint32_t>(static_cast<int16_t>(std::lround(s * 32767.0))) & 0xffff);
    }
    return out;
}

std::vector<sEngineLoopTable> engineLoopTables() {
    return {{"sounds/engine/plane.wav", 140}, {"sounds/engine/jet.wav", 400}, {"sounds/engine/ufo.wav", 520},
            {"sounds/engine/wheels.wav", 90}};
}

// ---- traffic patterns

std::string patternsJson() {
    // [rows, columns]; a row is a line across the four lanes, rows run along the road.
    return "// Traffic formations: size is [rows, columns], data row by row.\n"
           "{\n"
           "  patterns = [\n"
           "    { \"mindist\": 0, \"facelane\": false, \"size\": [2, 4],\n"
           "      \"data\": [[1, 0, 0, 1], [0, 1, 1, 0]] },\n"
           "    { \"mindist\": 500, \"facelane\": false, \"changelane\": true, \"fwddist\": 8, \"size\": [3, 4],\n"
           "      \"data\": [[1, 1, 0, 0], [0, 0, 0, 0], [0, 0, 1, 1]] },\n"
           "    { \"mindist\": 1500, \"facelane\": false, \"fwddist\": 6, \"size\": [3, 4],\n"
           "      \"data\": [[1, 0, 1, 0], [0, 1, 0, 1], [1, 0, 1, 0]] },\n"
           "    { \"mindist\": 0, \"facelane\": true, \"size\": [2, 2],\n"
           "      \"data\": [[1, 0], [0, 1]] },\n"
           "    { \"mindist\": 1000, \"facelane\": true, \"fwddist\": 10, \"size\": [1, 2],\n"
           "      \"data\": [[1, 1]] }\n"
           "  ]\n"
           "}\n";
}

// ---- animations

std::vector<sAnimationListTable> animationListTables() {
    // An animation's row is name, length, speed, loop, mesh and axis. Length over speed is the
    // playing time: 24 / 24 is one second for "drive", 24 / 48 half a second for "special", and 24
    // / 12 two seconds for the saucer.
    return {
        {"vehicles/animations/starter.json",
         "animations/cars/starter",
         {{"drive", 24.0f, 24.0f, true, "wheel_fl", 0}, {"special", 24.0f, 48.0f, false, "body", 0}},
         false},
        {"vehicles/animations/saucer.json", "animations/cars/saucer", {{"drive", 24.0f, 12.0f, true, "body", 1}}, true},
    };
}

std::string animationFileOf(const sAnimationListTable& t, const sAnimationTable& a) {
    return std::string(t.prefix) + "_" + a.name + ".anim";
}

std::string animationsElementOf(const char* vehicleName) {
    // A null name is treated as an empty one, which matches no list and ends in the empty result.
    std::string name = vehicleName ? vehicleName : "";
    // Lowers ASCII letters only, independent of the locale, because the list paths are compared
    // exactly.
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const std::string path = "vehicles/animations/" + name + ".json";
    for (const sAnimationListTable& t : animationListTables()) {
        // "Saucer" matches "vehicles/animations/saucer.json" and gets its element. "Starter"
        // matches a path too, but its inVehicleData is false, so it gets the empty string.
        if (t.inVehicleData && path == t.path) return "    <Animations file=\"" + path + "\"/>\n";
    }
    return std::string();
}

std::string animationListJson(const sAnimationListTable& t) {
    std::ostringstream x;
    x << "{\n  \"animations\": [\n";
    for (size_t i = 0; i < t.animations.size(); ++i) {
        const sAnimationTable& a = t.animations[i];
        // The comma follows each entry but the last, so the array stays valid JSON for one entry
        // or none.
        x << "    { \"name\": \"" << a.name << "\", \"file\": \"" << animationFileOf(t, a) << "\", \"length\": "
          << num(a.length) << ", \"speed\": " << num(a.speed) << ", \"loop\": " << (a.loop ? "true" : "false")
          << " }" << (i + 1 < t.animations.size() ? "," : "") << "\n";
    }
    x << "  ]\n}\n";
    return x.str();
}

std::string turnAnimation(const char* entity, int frames, int axis) {
    // The frame count divides the angle below, so at least one frame is needed; a single frame
    // holds the unturned pose.
    if (frames < 1) frames = 1;
    std::string out = "H3DA";
    u32(out, 3);  // version
    u32(out, 1);  // entities
    u32(out, static_cast<uint32_t>(frames));
    // The name takes a fixed field of 256 bytes. Copying at most 255 into a zeroed buffer keeps a
    // terminator and makes the padding the same on each run; a longer name is cut.
    char name[256] = {0};
    std::strncpy(name, entity, sizeof(name) - 1);
    out.append(name, sizeof(name));
    out.push_back(0);  // not compressed
    for (int f = 0; f < frames; ++f) {
        // A quaternion holds the sine and cosine of half the turn. Frame 6 of 24 has a half angle
        // of 45 degrees and gives (0.7071, 0, 0, 0.7071), a quarter turn about x. The last frame
        // stands at 345 degrees, so a loop does not show the starting pose twice.
        const double half = 3.14159265358979323846 * f / frames;  // half the angle: a full turn over the frames
        const float sn = static_cast<float>(std::sin(half));
        // Order is x, y, z, w. An axis other than 1 turns about x.
        const float q[4] = {axis == 1 ? 0.0f : sn, axis == 1 ? sn : 0.0f, 0.0f, static_cast<float>(std::cos(half))};
        for (float v : q) f32(out, v);
        for (int i = 0; i < 3; ++i) f32(out, 0.0f);  // translation
        for (int i = 0; i < 3; ++i) f32(out, 1.0f);  // scale
    }
    return out;
}

// ---- mesh particles

std::vector<sBoxModel> meshParticleModels() {
    sBoxModel bale;
    bale.path = "models/effects/combine_bale.h3d";
    sBoxPart p;
    p.name = "combine_bale";
    // Centre height and half height are both 0.4, so the box stands on the plane y = 0 and reaches
    // up to 0.8.
    const float centre[3] = {0, 0.4f, 0}, half[3] = {0.5f, 0.4f, 0.6f};
    for (int a = 0; a < 3; ++a) {
        p.centre[a] = centre[a];
        p.half[a] = half[a];
    }
    p.colour = Rgb{0.85f, 0.75f, 0.35f};
    bale.parts.push_back(p);
    bale.physics = true;
    bale.mass = 40.0f;
    bale.friction = 0.8f;
    return {bale};
}

void addCarFxContent(FileMap& files) {
    for (const sEngineSoundTable& t : engineSoundTables()) {
        files[t.path] = engineSoundXml(t);
        for (const sEngineLayerTable& l : t.layers) files[engineLayerWavOf(t, l)] = sineLoopWav(l.hz);
    }
    for (const sEngineLoopTable& l : engineLoopTables()) files[l.path] = sineLoopWav(l.hz);
    files["etc/patterns.json"] = patternsJson();
    for (const sAnimationListTable& t : animationListTables()) {
        files[t.path] = animationListJson(t);
        for (const sAnimationTable& a : t.animations) {
            // The 24 frames here are fixed and must agree with the length in the animation tables,
            // which is 24 in each row.
            files[animationFileOf(t, a)] = turnAnimation(a.mesh, 24, a.axis);
        }
    }
    for (const sBoxModel& m : meshParticleModels()) addBoxModel(files, m);
}

}  // namespace orvocontent
