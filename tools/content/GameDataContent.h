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
    float width = 1.8f;  // of the body (the model's box is 0.4 wider, the soft shadow's)
};
// Traffic comes in two body widths, so that a pass in the next lane is a near
// miss beside one and not beside the other.
extern const float kTrafficNarrowWidth;  // 1.6: even entries and the rare car
extern const float kTrafficWideWidth;    // 2.2: odd entries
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
