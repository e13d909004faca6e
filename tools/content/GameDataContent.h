// The game's data files and what they name: "vehicles/vehicles.xml",
// "models/traffic.xml", "tracks/themes.xml", "etc/collections.xml" and
// "sounds/soundbank.xml", each written from a short table below, with the car,
// traffic and train models (box models with physics beside them), the theme
// icons and loading pictures (PNG) and the sound bank's WAVs (synthesised
// tones and noise). Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

struct sVehicleTable {
    int id, collection;
    const char* name;
    const char* soundType;  // may be null: no attribute
    float length;           // of the box car
    Rgb paint;
    float wheelRadius;
    float boxOffset[3];
    float boxScale;
    bool special;
};
std::vector<sVehicleTable> vehicleTables();
std::string vehicleMeshOf(const sVehicleTable& v);     // "models/cars/<name>.h3d"
std::string vehiclePhysicsOf(const sVehicleTable& v);  // beside it, ".xml"
std::string vehiclesXml();

struct sTrafficTable {
    const char* name;
    float length;
    Rgb paint;
    bool rare;
    float width = 0.9f;  // of the body (the model's box is 0.4 wider, the soft shadow's)
};
// Traffic comes in two body widths, so that a pass in the next lane is a near
// miss beside one and not beside the other. With the player car (1.2, its
// model's box 1.6) at a lane's centre and a car at the next lane's, 1.42 or
// 1.45 away, the boxes' gap is 1.42 - (1.6 + 1.3) / 2 = -0.03 beside a wide
// car (a near miss; the bodies stay 0.37 apart) and 1.42 - (1.6 + 1.0) / 2 =
// 0.12 beside a narrow one (none). A car swaying toward the player by up to
// 0.25 still leaves the bodies 0.12 apart, and two wide cars swaying toward
// each other 0.06. Beside the middle lanes, 1.78 apart, neither is a near miss
// unless the player drives toward the car.
inline constexpr float kTrafficNarrowWidth = 0.6f;  // even entries and the rare car
inline constexpr float kTrafficWideWidth = 0.9f;    // odd entries
std::vector<sTrafficTable> trafficTables();  // 12 ordinary, then the rare one
std::string trafficMeshOf(const sTrafficTable& t);
std::string trafficXml();

struct sThemeTable {
    int id;
    const char* name;
    const char* env;  // the preset and the levels directory: "theme_green"
    bool locked;
    int price;
    bool train;
};
std::vector<sThemeTable> themeTables();
std::string themeIconOf(const sThemeTable& t);     // "images/themes/<env>.png"
std::string themeLoadingOf(const sThemeTable& t);  // "images/loading/<env>.png"
std::string themeLevelsOf(const sThemeTable& t);   // "tracks/<env>/levels.xml"
extern const char* const kTrainModel;              // "models/train/train.h3d"
std::string themesXml();

struct sCollectionTable {
    int id, nr;
    const char* name;
    const char* desc;
    int sub;
};
std::vector<sCollectionTable> collectionTables();
extern const char* const kCollectionBox;  // the levels' "models/car_win_box.h3d"
std::string collectionsXml();

struct sSoundTable {
    const char* alias;
    const char* file;  // "sounds/....wav"
    float volume;
    // The synthesiser: a tone from `hz` to `hzEnd` (0 for noise), `seconds` long.
    float hz, hzEnd, seconds;
};
std::vector<sSoundTable> soundTables();
std::string soundbankXml();

// A 16-bit mono PCM WAV at 22,050 Hz: a sine sweep from hz to hzEnd, or
// noise when hz is 0, with a short attack and a linear release.
std::string synthWav(float hz, float hzEnd, float seconds, unsigned seed);

// Every file above.
void addGameData(FileMap& files);

}  // namespace orvocontent
