/*
 * Turns small hard-coded tables into the game's XML files, models, pictures and sounds. Each XML
 * writer walks its table and takes file paths from the same helpers or table fields that
 * addGameData uses as keys when it stores the assets, so a name in the XML and the file behind it
 * change together. The table functions build a new vector per call and share no mutable state, so
 * the writers can run in any order. Only the order of the sound rows affects generated bytes,
 * through the noise seed.
 */
#include "tools/content/GameDataContent.h"

#include "tools/content/CarFxContent.h"         // animationsElementOf
#include "tools/content/EnvironmentsContent.h"  // pngBytes

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <sstream>

namespace orvocontent {

// The extern declarations in the header give these two external linkage; a const at namespace
// scope would otherwise be local to this file. addGameData names both paths in XML but does not
// create the models. addGarageContent writes the box under the same path as a literal of its own,
// so the two must be changed together.
const char* const kTrainModel = "models/train/train.h3d";
const char* const kCollectionBox = "models/car_win_box.h3d";

namespace {

// "%g" keeps six significant digits and drops trailing zeros, so 0.35f is written as 0.35 rather
// than its longer binary expansion, and 1.0f as 1.
std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

}  // namespace

// The second number is the collection, matching the ids 0 and 1 in collectionTables(): the first
// three cars belong to 0, the last two to 1.
std::vector<sVehicleTable> vehicleTables() {
    return {
        {0, 0, "Starter", "street", 2.4f, {0.85f, 0.1f, 0.1f}, 0.35f, {0, 0.1f, 0}, 1.0f, false},
        {1, 0, "Hatch", nullptr, 2.2f, {0.1f, 0.5f, 0.9f}, 0.33f, {0, 0.1f, 0}, 1.0f, false},
        {2, 0, "Pickup", "truck", 2.8f, {0.9f, 0.8f, 0.2f}, 0.42f, {0, 0.2f, 0.1f}, 0.9f, false},
        {3, 1, "Rocket", "jet", 2.6f, {0.95f, 0.95f, 0.95f}, 0.3f, {0, 0.1f, 0}, 0.95f, true},
        {4, 1, "Saucer", "ufo", 2.3f, {0.4f, 0.9f, 0.4f}, 0.3f, {0, 0.3f, 0}, 1.0f, false},
    };
}

// Only the letters A to Z are lowered, so "Starter" gives "models/cars/starter.h3d". Two names
// that differ only in case would share one model file.
std::string vehicleMeshOf(const sVehicleTable& v) {
    std::string name = v.name;
    for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return "models/cars/" + name + ".h3d";
}
std::string vehiclePhysicsOf(const sVehicleTable& v) { return physicsPathOf(vehicleMeshOf(v)); }

// Table text goes into the attributes unescaped, here and in the other writers, so names must not
// contain quotes, ampersands or angle brackets.
std::string vehiclesXml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<Vehicles>\n";
    for (const sVehicleTable& v : vehicleTables()) {
        x << "  <Vehicle id=\"" << v.id << "\" collection=\"" << v.collection << "\" name=\"" << v.name << "\"";
        // A null soundType must skip the attribute altogether, since streaming a null char pointer
        // is undefined behaviour.
        if (v.soundType) x << " soundtype=\"" << v.soundType << "\"";
        x << ">\n    <Mesh file=\"" << vehicleMeshOf(v) << "\"/>\n    <Phy file=\"" << vehiclePhysicsOf(v) << "\"/>\n"
          << "    <Wheel radius=\"" << num(v.wheelRadius) << "\"/>\n"
          << animationsElementOf(v.name)
          << "    <CollectionBoxOffset x=\"" << num(v.boxOffset[0]) << "\" y=\"" << num(v.boxOffset[1]) << "\" z=\""
          << num(v.boxOffset[2]) << "\" scale=\"" << num(v.boxScale) << "\"" << (v.special ? " special=\"1\"" : "")
          << "/>\n  </Vehicle>\n";
    }
    x << "</Vehicles>\n";
    return x.str();
}

std::vector<sTrafficTable> trafficTables() {
    std::vector<sTrafficTable> out;
    const char* names[] = {"sedan", "estate", "compact", "taxi", "van", "bus",
                           "lorry", "coupe", "jeep", "minivan", "police", "postvan"};
    // The bound must match the number of names above.
    for (int i = 0; i < 12; ++i) {
        // Runs from 0.2 to 0.2 + 0.06 * 11 = 0.86, so shade and 1 - shade both stay within the 0
        // to 1 that a colour channel needs.
        const float shade = 0.2f + 0.06f * static_cast<float>(i);
        // Entries 5 and 6, the bus and the lorry, are 9 long; the others cycle through 4.0 to 4.3.
        // For example the taxi, i = 3, is 4.3 long, painted {0.38, 0.62, 0.5} and wide because 3
        // is odd.
        out.push_back({names[i], i == 5 || i == 6 ? 9.0f : 4.0f + 0.1f * static_cast<float>(i % 4),
                       {shade, 1.0f - shade, 0.5f}, false, i % 2 == 0 ? kTrafficNarrowWidth : kTrafficWideWidth});
    }
    out.push_back({"goldcar", 4.4f, {1.0f, 0.85f, 0.1f}, true, kTrafficNarrowWidth});
    return out;
}

std::string trafficMeshOf(const sTrafficTable& t) { return std::string("models/traffic/") + t.name + ".h3d"; }

std::string trafficXml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<Traffic>\n";
    for (const sTrafficTable& t : trafficTables()) {
        x << "  <Car name=\"" << t.name << "\" mesh=\"" << trafficMeshOf(t) << "\" phy=\""
          << physicsPathOf(trafficMeshOf(t)) << "\"" << (t.rare ? " rare=\"1\"" : "") << "/>\n";
    }
    x << "</Traffic>\n";
    return x.str();
}

// The env string is the key to a theme's files: icon, loading picture, level list and environment
// preset are all derived from it, so renaming it moves them all. The price is written only for a
// locked theme.
std::vector<sThemeTable> themeTables() {
    return {
        {0, "COUNTRYSIDE", "theme_green", false, 0, false},
        {1, "DESERT", "theme_desert", true, 5000, true},
    };
}

std::string themeIconOf(const sThemeTable& t) { return std::string("images/themes/") + t.env + ".png"; }
std::string themeLoadingOf(const sThemeTable& t) { return std::string("images/loading/") + t.env + ".png"; }
std::string themeLevelsOf(const sThemeTable& t) { return std::string("tracks/") + t.env + "/levels.xml"; }

std::string themesXml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<Themes>\n";
    for (const sThemeTable& t : themeTables()) {
        x << "  <Theme id=\"" << t.id << "\" name=\"" << t.name << "\" icon=\"" << themeIconOf(t) << "\" levelsXML=\""
          << themeLevelsOf(t) << "\" initialLock=\"" << (t.locked ? 1 : 0) << "\">\n    <Info>\n";
        if (t.train) {
            x << "      <Train mdl=\"" << kTrainModel << "\" phy=\"" << physicsPathOf(kTrainModel) << "\"/>\n";
        }
        x << "      <Env file=\"" << t.env << "\"/>\n      <Loading img=\"" << themeLoadingOf(t) << "\"/>\n    </Info>\n";
        if (t.locked) x << "    <Unlock withCoins=\"" << t.price << "\"/>\n";
        x << "  </Theme>\n";
    }
    x << "</Themes>\n";
    return x.str();
}

// In the box shader made by collectionBoxShader(), time.x is the sub number and scales the ambient
// term by 1 + 0.1 * sub: 1.0 for the first row, 1.1 for the second.
std::vector<sCollectionTable> collectionTables() {
    return {
        {0, 0, "STREET", "EVERYDAY CARS", 0},
        {1, 1, "SPECIALS", "ODD ONES", 1},
    };
}

std::string collectionsXml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<Collections>\n";
    for (const sCollectionTable& c : collectionTables()) {
        x << "  <Collection id=\"" << c.id << "\" nr=\"" << c.nr << "\" name=\"" << c.name << "\" desc=\"" << c.desc
          << "\" boxmesh=\"" << kCollectionBox << "\" sub=\"" << c.sub << "\"/>\n";
    }
    x << "</Collections>\n";
    return x.str();
}

// A start frequency of 0 selects noise. Alias and file name do not always correspond (hit1 plays
// hit0.wav), so neither can be derived from the other. Inserting or moving a row shifts the seed
// of the rows after it and so changes the bytes of their noise.
std::vector<sSoundTable> soundTables() {
    return {
        {"passbyfast1", "sounds/bank/passbyfast1.wav", 0.8f, 0, 0, 0.6f},
        {"passbyfast2", "sounds/bank/passbyfast2.wav", 0.8f, 0, 0, 0.7f},
        {"explode1", "sounds/bank/explode1.wav", 1.0f, 0, 0, 0.9f},
        {"explode2", "sounds/bank/explode2.wav", 1.0f, 0, 0, 1.0f},
        {"explode3", "sounds/bank/explode3.wav", 1.0f, 0, 0, 0.8f},
        {"coinpickup1", "sounds/pickup/coinpick1.wav", 0.6f, 1320, 1760, 0.12f},
        {"coinpickup2", "sounds/pickup/coinpick2.wav", 0.6f, 1480, 1980, 0.12f},
        {"coinpickup3", "sounds/pickup/coinpick3.wav", 0.6f, 1660, 2220, 0.12f},
        {"honk", "sounds/bank/honk.wav", 0.9f, 420, 410, 0.5f},
        {"trainHorn", "sounds/bank/trainhorn.wav", 1.0f, 220, 215, 1.2f},
        {"hit1", "sounds/impact/hit0.wav", 0.9f, 0, 0, 0.25f},
        {"hit2", "sounds/impact/hit1.wav", 0.9f, 0, 0, 0.3f},
        {"hit3", "sounds/impact/hit2.wav", 0.9f, 0, 0, 0.2f},
        {"hit4", "sounds/impact/hit3.wav", 0.9f, 0, 0, 0.35f},
        {"multiplier", "sounds/bank/multiplier.wav", 0.7f, 660, 990, 0.2f},
        {"letterpick", "sounds/bank/letterpick.wav", 0.7f, 880, 1320, 0.15f},
        {"planeflyby", "sounds/bank/planeflyby.wav", 0.9f, 0, 0, 2.0f},
        {"jump", "sounds/bank/jump.wav", 0.8f, 300, 700, 0.3f},
        {"suspension1", "sounds/bank/suspension1.wav", 0.5f, 90, 60, 0.15f},
        {"suspension2", "sounds/bank/suspension2.wav", 0.5f, 100, 70, 0.15f},
        {"suspension3", "sounds/bank/suspension3.wav", 0.5f, 110, 80, 0.15f},
        {"dailybonus", "sounds/bank/dailybonus.wav", 0.8f, 523, 1046, 0.6f},
        {"coinwin", "sounds/coinwin.wav", 0.8f, 784, 1568, 0.5f},
        {"missiondone", "sounds/missiondone.wav", 0.9f, 659, 1318, 0.6f},
        {"prizebox", "sounds/boxopen.wav", 0.9f, 392, 784, 0.7f},
        {"bark", "sounds/bank/bark.wav", 0.8f, 500, 300, 0.2f},
        {"bark2", "sounds/bank/bark2.wav", 0.8f, 560, 320, 0.2f},
        {"meow", "sounds/bank/meow.wav", 0.8f, 700, 900, 0.4f},
        {"tankshot", "sounds/bank/tankshot.wav", 1.0f, 0, 0, 0.5f},
        {"roar", "sounds/bank/roar.wav", 1.0f, 120, 80, 0.9f},
        {"policesiren", "sounds/bank/policesiren.wav", 0.7f, 700, 1100, 1.0f},
        {"medievalhonk1", "sounds/bank/medievalhonk1.wav", 0.9f, 330, 330, 0.5f},
        {"medievalhonk2", "sounds/bank/medievalhonk2.wav", 0.9f, 370, 370, 0.5f},
        {"medievalhonk3", "sounds/bank/medievalhonk3.wav", 0.9f, 415, 415, 0.5f},
        {"truckpickup", "sounds/bank/truckpickup.wav", 0.9f, 150, 450, 0.8f},
    };
}

std::string soundbankXml() {
    std::ostringstream x;
    x << "<?xml version=\"1.0\"?>\n<Soundbank>\n";
    for (const sSoundTable& s : soundTables()) {
        x << "  <Sound alias=\"" << s.alias << "\" file=\"" << s.file << "\" volume=\"" << num(s.volume) << "\"/>\n";
    }
    x << "</Soundbank>\n";
    return x.str();
}

// Writes a 44-byte header and then the samples, with the sizes worked out beforehand from the
// sample count: 0.5 seconds gives 11025 samples, 22050 data bytes and a RIFF size of 22086. Zero
// seconds yields a valid header with no samples; a negative length must not be passed.
std::string synthWav(float hz, float hzEnd, float seconds, unsigned seed) {
    const unsigned rate = 22050;
    const unsigned count = static_cast<unsigned>(seconds * static_cast<float>(rate));
    std::string out;
    // Bytes are shifted out lowest first, as WAV requires, so the result does not depend on the
    // host's byte order.
    auto u32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    auto u16 = [&out](uint32_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>((v >> 8) & 0xff));
    };
    out += "RIFF";
    // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk and
    // 8 for the data chunk's header make 36.
    u32(36 + count * 2);
    out += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(rate);
    // Bytes per second, then bytes per sample frame, then bits per sample; all three follow from
    // 16-bit mono and must change together.
    u32(rate * 2);
    u16(2);
    u16(16);
    out += "data";
    u32(count * 2);
    // Unsigned arithmetic wraps by definition, so a given seed produces the same noise on every
    // platform.
    uint32_t noise = seed * 2654435761u + 12345u;
    double phase = 0.0;
    const unsigned attack = rate / 200;  // 5 ms
    for (unsigned i = 0; i < count; ++i) {
        // Runs from 0 at the first sample to 1 at the last; the test avoids dividing by zero when
        // there is a single sample.
        const float t = count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f;
        float sample;
        if (hz > 0.0f) {
            // The phase is accumulated step by step, so the pitch can glide without jumps in the
            // wave. Multiplying the changing frequency by the elapsed time instead would overshoot
            // the sweep.
            phase += 2.0 * 3.14159265358979 * (hz + (hzEnd - hz) * t) / rate;
            sample = static_cast<float>(std::sin(phase));
        } else {
            noise = noise * 1103515245u + 12345u;
            // Takes 15 bits, 0 to 32767, and maps them to -1 to 1.
            sample = static_cast<float>((noise >> 16) & 0x7fff) / 16383.5f - 1.0f;
        }
        // The envelope is 0 at the first sample and at the last, which avoids a click at either
        // end.
        const float envelope = (i < attack ? static_cast<float>(i) / attack : 1.0f) * (1.0f - t);
        // The factor 0.6 limits the peak to about 19660, well inside the 16-bit range, so the cast
        // below cannot overflow.
        const int value = static_cast<int>(std::lround(sample * envelope * 0.6f * 32767.0f));
        u16(static_cast<uint32_t>(static_cast<int16_t>(value)) & 0xffff);
    }
    return out;
}

namespace {

// A flat picture with a border, in the colour given.
std::string picture(int w, int h, const Rgb& c) {
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool border = x < 2 || y < 2 || x >= w - 2 || y >= h - 2;
            unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
            // The outer two pixels are darkened to 0.4: a green of 0.7 is stored as 178 inside and
            // 71 on the border. Channels must lie within 0 to 1, or the conversion to a byte is
            // out of range.
            const float k = border ? 0.4f : 1.0f;
            p[0] = static_cast<unsigned char>(255.0f * c.r * k);
            p[1] = static_cast<unsigned char>(255.0f * c.g * k);
            p[2] = static_cast<unsigned char>(255.0f * c.b * k);
            p[3] = 255;
        }
    }
    return pngBytes(w, h, px);
}

}  // namespace

void addGameData(FileMap& files) {
    files["vehicles/vehicles.xml"] = vehiclesXml();
    // The world is about half scale (its lanes lie 1.4 to 1.8 apart): the player's cars are built at
    // that scale, so the chase camera shows one from behind in the lower middle of the picture.
    for (const sVehicleTable& v : vehicleTables()) {
        addBoxModel(files, carModel(vehicleMeshOf(v), v.paint, v.length, {}, kPlayerCarWidth, kPlayerCarHeight));
    }
    files["models/traffic.xml"] = trafficXml();
    for (const sTrafficTable& t : trafficTables()) {
        // The table's width has to be passed on here, because the near-miss distances described in
        // the header rest on it.
        addBoxModel(files, carModel(trafficMeshOf(t), t.paint, t.length, {}, t.width));
    }
    files["tracks/themes.xml"] = themesXml();
    const Rgb themeColours[] = {{0.3f, 0.7f, 0.3f}, {0.9f, 0.7f, 0.4f}};
    int i = 0;
    for (const sThemeTable& t : themeTables()) {
        // The index wraps, so a third theme would reuse the first colour instead of reading past
        // the array.
        const Rgb& c = themeColours[i++ % 2];
        files[themeIconOf(t)] = picture(64, 64, c);
        files[themeLoadingOf(t)] = picture(128, 64, c);
    }
    // The train and its skins are the crossing content's (CrossingContent.cpp).
    files["etc/collections.xml"] = collectionsXml();
    files["sounds/soundbank.xml"] = soundbankXml();
    unsigned seed = 1;
    // The seed advances for tones as well, although only noise uses it, so explode1 in the third
    // row gets seed 3. Distinct seeds keep the noise sounds from sharing one sequence.
    for (const sSoundTable& s : soundTables()) files[s.file] = synthWav(s.hz, s.hzEnd, s.seconds, seed++);
}

}  // namespace orvocontent
