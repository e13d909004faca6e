// A small game for the progress tests: vehicles, themes and collections from
// short XML texts, the user data over a real config store, and helpers to
// build blobs by hand and to reload a store from the bytes it would write.
#pragma once

#include "Core/files/Config.h"
#include "Core/files/File.h"
#include "game/shell/progress/CloudSave.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace progresstest {

typedef std::vector<unsigned char> Bytes;

const char* const kVehicles = R"(<?xml version="1.0"?>
<Vehicles>
  <Vehicle id="0" collection="1" name="Starter" soundtype="street"><Mesh file="models/cars/a.h3d"/><Phy file="models/cars/a.xml"/></Vehicle>
  <Vehicle id="2" collection="1" name="Van"><Mesh file="models/cars/b.h3d"/><Phy file="models/cars/b.xml"/></Vehicle>
  <Vehicle id="3" collection="2" name="Three"><Mesh file="m3"/><Phy file="p3"/></Vehicle>
  <Vehicle id="5" collection="2" name="Five"><Mesh file="m5"/><Phy file="p5"/><CollectionBoxOffset x="1" y="2" z="3" scale="0.5" special="1"/></Vehicle>
  <Vehicle id="9" collection="2" name="Nine"><Mesh file="m9"/><Phy file="p9"/></Vehicle>
  <Vehicle id="7" collection="42" name="Homeless"><Mesh file="m7"/><Phy file="p7"/></Vehicle>
</Vehicles>
)";

const char* const kCollections = R"(<?xml version="1.0"?>
<Collections>
  <Collection id="1" nr="2" name="Street" desc="everyday cars" boxmesh="models/car_win_box.h3d" sub="0"/>
  <Collection id="2" nr="1" name="Specials" desc="odd ones" boxmesh="models/car_win_box.h3d" sub="1"/>
  <Collection id="3" nr="0" name="Off" disabled=""/>
  <Collection id="4" nr="0" name="Future" minversion="2"/>
  <Collection id="1" nr="9" name="Copy"/>
</Collections>
)";

const char* const kThemes = R"(<?xml version="1.0"?>
<Themes>
  <Theme id="1" name="Green" icon="images/green.png" levelsXML="tracks/theme_green/levels.xml">
    <Info><Env file="theme_green"/><Loading img="images/loading/green.jpg"/></Info>
    <Unlock withCoins="999"/>
  </Theme>
  <Theme id="2" name="Desert" icon="images/desert.png" levelsXML="tracks/theme_desert/levels.xml" initialLock="1">
    <Info><Train mdl="models/train.h3d" phy="models/train.xml"/><Env file="theme_desert"/></Info>
    <Unlock withCoins="100"/><Unlock/><Unlock withCoins="2500"/>
  </Theme>
  <Theme id="3" name="Night" levelsXML="tracks/theme_green/levels.xml" initialLock="1"/>
</Themes>
)";

// A blob by hand: the leading int32 0 and chunks of little-endian words.
class BlobBuilder {
public:
    BlobBuilder() { word(0); }
    BlobBuilder& chunk(const char* id, const std::vector<uint32_t>& words) {
        bytes.insert(bytes.end(), id, id + 4);
        word(static_cast<uint32_t>(words.size() * 4));
        for (uint32_t w : words) word(w);
        return *this;
    }
    // A chunk whose size word says `size` whatever follows.
    BlobBuilder& rawChunk(const char* id, uint32_t size, const std::vector<uint32_t>& words) {
        bytes.insert(bytes.end(), id, id + 4);
        word(size);
        for (uint32_t w : words) word(w);
        return *this;
    }
    static uint32_t f(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    }
    Bytes bytes;

private:
    void word(uint32_t w) {
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(w >> (8 * i)));
    }
};


// The bytes of a blob of the store (empty when there is none).
inline Bytes storedBlob(Orvo::cConfig& config, const char* name) {
    void* data = nullptr;
    unsigned size = 0;
    if (!config.getBlob(name, &data, &size)) return Bytes();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return Bytes(p, p + size);
}

// A cFile holding a copy of the bytes.
struct FileOf {
    explicit FileOf(const Bytes& b) {
        unsigned char* p = static_cast<unsigned char*>(std::malloc(b.size() + 1));
        if (!b.empty()) std::memcpy(p, b.data(), b.size());
        file.setData(p, static_cast<unsigned>(b.size()));
        file.setStatus(Orvo::eFileStatus::Loaded);
    }
    Orvo::cFile file;
};

// Loads the store the way its start-up does: of two copies, the valid one
// with the larger save counter. False when neither is valid.
inline bool loadCopies(Orvo::cConfig& config, const Bytes& a, const Bytes& b) {
    FileOf fa(a), fb(b);
    unsigned ca = 0, cb = 0;
    const bool va = config.checkFile(&fa.file, &ca);
    const bool vb = config.checkFile(&fb.file, &cb);
    config.clear();
    if (vb && (!va || cb > ca)) return config.processFile(&fb.file);
    if (va) return config.processFile(&fa.file);
    return false;
}

// The progress singletons as the splash state makes them, over the store.
class Game {
public:
    explicit Game(bool load = true) {
        data.reset(new cGameData());
        data->readVehicles(kVehicles, static_cast<unsigned>(std::strlen(kVehicles)), "vehicles.xml");
        user.reset(new cUserData());
        if (load) user->loadFromConfig();
        themes.reset(new cThemeData());
        themes->initWithMemory(kThemes, static_cast<unsigned>(std::strlen(kThemes)), "themes.xml");
        if (load) themes->loadFromConfig();
        collections.reset(new cCollections());
        collections->initWithMemory(kCollections, static_cast<unsigned>(std::strlen(kCollections)), "collections.xml");
        if (load) collections->loadFromConfig();
    }
    ~Game() {
        collections.reset();
        themes.reset();
        user.reset();
        data.reset();
    }
    // What cApplication::saveConfig asks of them, in its order.
    void saveAll() {
        user->saveToConfig();
        themes->saveToConfig();
        collections->saveToConfig();
    }
    std::vector<int32_t> unlockedThemes() const {
        std::vector<int32_t> ids;
        for (int i = 0; i < themes->getNumThemes(); ++i) {
            if (!themes->getThemeByIndex(i)->mLocked) ids.push_back(themes->getThemeByIndex(i)->mID);
        }
        return ids;
    }

    std::unique_ptr<cGameData> data;
    std::unique_ptr<cUserData> user;
    std::unique_ptr<cThemeData> themes;
    std::unique_ptr<cCollections> collections;
};

}  // namespace progresstest
