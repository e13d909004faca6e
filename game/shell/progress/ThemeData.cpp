/*
 * Builds the list of themes from XML and tracks which of them are locked. The themes file has to
 * be read before saved state is applied, because unlocking looks a theme up by id and skips ids
 * that are not in the list. Saved state comes from the config blob and from the user data's list;
 * both end in unlockTheme, so loading can open a theme but never lock one again. Saving writes the
 * whole list as one chunk of id and flag pairs.
 */
#include "game/shell/progress/ThemeData.h"

#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/UserData.h"

#include <algorithm>

using namespace Orvo;

namespace {
// Tags the chunk that writeBlob writes and loadFromBlob looks for; with a different id, blobs
// already saved would load as if they held no unlocks.
const unsigned kTHUD = makeChunkId('T', 'H', 'U', 'D');
}

cTheme* cTheme::create(int32_t id, const char* name, const char* icon, const char* levelsFile) {
    cTheme* t = new cTheme(id);
    t->init(name, icon, levelsFile);
    return t;
}

// A null string becomes an empty one, which also replaces the "none" defaults.
void cTheme::init(const char* name, const char* icon, const char* levelsFile) {
    mName = name ? name : "";
    mIcon = icon ? icon : "";
    mLevelsFile = levelsFile ? levelsFile : "";
}

cThemeData::cThemeData() : cSingleton<cThemeData>(this) {}

cThemeData::~cThemeData() {
    for (cTheme* t : mThemes) delete t;
}

bool cThemeData::initWithFile(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && initWithMemory(file->getData(), file->getSize(), path);
}

bool cThemeData::initWithMemory(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Themes");
    // A document without the root still counts as success and adds no themes.
    if (!root) return true;
    for (pugi::xml_node e = root.child("Theme"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        cTheme* t = cTheme::create(e.attribute("id").as_int(), e.attribute("name").as_string(),
                                   e.attribute("icon").as_string(), e.attribute("levelsXML").as_string());
        if (pugi::xml_node info = e.child("Info")) {
            if (pugi::xml_node train = info.child("Train")) {
                t->mHasTrain = true;
                // An element without the attribute gives an empty string here; a theme without the
                // element keeps "none".
                t->mTrainModel = train.attribute("mdl").as_string();
                t->mTrainPhysics = train.attribute("phy").as_string();
            }
            if (pugi::xml_node env = info.child("Env")) t->mEnvironment = env.attribute("file").as_string();
            if (pugi::xml_node loading = info.child("Loading")) t->mLoadingImage = loading.attribute("img").as_string();
        }
        // A missing attribute reads as 0, so a theme listed without it starts unlocked, although a
        // new cTheme starts locked.
        t->mLocked = e.attribute("initialLock").as_int() != 0;
        if (t->mLocked) {
            for (pugi::xml_node u = e.child("Unlock"); u; u = u.next_sibling()) {
                if (u.type() != pugi::node_element) continue;
                // With several prices the last one wins; with none the price stays 0.
                if (pugi::xml_attribute coins = u.attribute("withCoins")) t->mPrice = coins.as_int();
            }
        }
        mThemes.push_back(t);
    }
    return true;
}

cTheme* cThemeData::getThemeByID(int32_t id) const {
    for (cTheme* t : mThemes) {
        if (t->mID == id) return t;
    }
    return nullptr;
}

cTheme* cThemeData::getThemeByIndex(int index) const {
    return index >= 0 && index < getNumThemes() ? mThemes[static_cast<size_t>(index)] : nullptr;
}

std::vector<unsigned char> cThemeData::writeBlob() const {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kTHUD);
    w.writeInt32(getNumThemes());
    for (const cTheme* t : mThemes) {
        w.writeInt32(t->mID);
        // The flag is the reverse of mLocked: theme 3, once unlocked, is written as 3, 1.
        w.writeInt32(t->mLocked ? 0 : 1);
    }
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cThemeData::saveToConfig() {
    const std::vector<unsigned char> blob = writeBlob();
    progressblob::storeInConfig(kBlobName, blob);
}

void cThemeData::loadFromBlob(const void* data, unsigned size) {
    progressblob::forEachChunk(data, size, [this](unsigned id, cChunkReader& r) {
        if (id != kTHUD) return;
        // A pair is two 32-bit integers, hence the 8 bytes per entry used to bound the count.
        const int n = progressblob::boundedCount(r, r.readInt32(), 8);
        for (int i = 0; i < n; ++i) {
            const int32_t theme = r.readInt32();
            const int32_t unlocked = r.readInt32();
            if (unlocked > 0) unlockTheme(theme);
        }
    });
}

void cThemeData::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
    checkUserData();
}

void cThemeData::checkUserData() {
    cUserData* user = cUserData::getSingleton();
    if (!user) return;
    for (int32_t id : user->mUnlockedThemes) unlockTheme(id);
}

void cThemeData::unlockTheme(int32_t id) {
    if (cTheme* t = getThemeByID(id)) t->mLocked = false;
}
