/*
 * Keeps the player's saved values and turns them into a chunked blob and back. loadFromConfig sets
 * the default button layouts, then reads the stored blob over them; saveToConfig builds one blob
 * and gives it to the config store and the cloud service. A cloud copy takes a detour: the
 * received event parks it in the config store under its own name, and it reaches the fields only
 * through mergeDataFromCloud. The unlock lists run one way: loading and merging fill them here,
 * while writeBlob takes the unlocks from the collections and the themes.
 */
#include "game/shell/progress/UserData.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/app/Application.h"
#include "game/shell/progress/CloudSave.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/ThemeData.h"
#include "gui/GuiManager.h"

#include <algorithm>
#include <cstring>

using namespace Orvo;

namespace {

// These tags are part of the saved format. A chunk whose tag matches no branch in loadFromBlob or
// mergeBlob is passed over, so changing a letter here makes existing saves lose that value on the
// next load.
const unsigned kTRKI = makeChunkId('T', 'R', 'K', 'I');
const unsigned kCTRL = makeChunkId('C', 'T', 'R', 'L');
const unsigned kREVW = makeChunkId('R', 'E', 'V', 'W');
const unsigned kCOIN = makeChunkId('C', 'O', 'I', 'N');
const unsigned kCOTU = makeChunkId('C', 'O', 'T', 'U');
const unsigned kSELC = makeChunkId('S', 'E', 'L', 'C');
const unsigned kKMPH = makeChunkId('K', 'M', 'P', 'H');
const unsigned kAUTG = makeChunkId('A', 'U', 'T', 'G');
const unsigned kSTAT = makeChunkId('S', 'T', 'A', 'T');
const unsigned kCNSU = makeChunkId('C', 'N', 'S', 'U');

void saveEverything() { cApplication::saveConfig(); }

bool contains(const std::vector<int32_t>& list, int32_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// int32 n, then up to n int32 ids (as many as the chunk holds).
template <class Take>
void readIdList(cChunkReader& reader, Take&& take) {
    const int n = progressblob::boundedCount(reader, reader.readInt32(), 4);
    for (int i = 0; i < n; ++i) take(reader.readInt32());
}

}  // namespace

// Set from the start, so a merge can save without setSaveFunction having been called.
cUserData::SaveFunction cUserData::msSave = &saveEverything;

cUserData::cUserData() : cSingleton<cUserData>(this) {
    for (auto& layout : mControlButtons) {
        // The pair -1, -1 marks a button without a position. getControlButtonPosition gives the
        // same pair for a bad index, and writeBlob leaves negative positions out.
        for (vec2& p : layout) p = vec2(-1.0f, -1.0f);
    }
}

cUserData::~cUserData() = default;

void cUserData::newSession() {
    mRunScore = 0;
    mRunCoins = 0;
}

// Clears the run's coins but leaves mRunScore, which stays readable until newSession sets it to
// zero.
void cUserData::endSession() { mRunCoins = 0; }

vec2 cUserData::getControlButtonPosition(eControlScheme::Enum scheme, eControlButtons::Enum button) const {
    if (scheme < 0 || scheme >= eControlScheme::Count || button < 0 || button >= eControlButtons::Count) {
        return vec2(-1.0f, -1.0f);
    }
    return mControlButtons[scheme][button];
}

void cUserData::setControlButtonPosition(eControlScheme::Enum scheme, eControlButtons::Enum button, const vec2& pos) {
    if (scheme < 0 || scheme >= eControlScheme::Count || button < 0 || button >= eControlButtons::Count) return;
    mControlButtons[scheme][button] = pos;
}

// Overwrites all the buttons of one layout and leaves the other layout alone; a value that is
// neither scheme changes nothing.
void cUserData::resetControlScheme(eControlScheme::Enum scheme) {
    // The horn sits at 0.45 of the window's height in units of a 960-wide layout.
    sGuiVec2 window(1024, 768);
    if (cGuiManager* gui = cGuiManager::getSingleton()) window = gui->getWindowSize();
    // For a window of 1024 x 768 the height is 768 * 960 / 1024 = 720 units, so the horn goes to
    // 324. A width of zero can't be divided by and gives 0.
    const float h = window.x > 0 ? window.y * 960.0f / window.x * 0.45f : 0.0f;
    vec2* b = nullptr;
    if (scheme == eControlScheme::Touch) {
        b = mControlButtons[0];
        b[eControlButtons::Left] = vec2(75, 100);
        b[eControlButtons::Right] = vec2(225, 100);
        b[eControlButtons::Accelerator] = vec2(885, 100);
        b[eControlButtons::Brake] = vec2(735, 75);
    } else if (scheme == eControlScheme::TiltTouch) {
        b = mControlButtons[1];
        // The negative y makes writeBlob skip left and right in this layout, so after a save and a
        // load they get these values from the reset again.
        b[eControlButtons::Left] = vec2(75, -1000);
        b[eControlButtons::Right] = vec2(225, -1000);
        b[eControlButtons::Accelerator] = vec2(885, 100);
        b[eControlButtons::Brake] = vec2(75, 75);
    } else {
        return;
    }
    b[eControlButtons::Horn] = vec2(75, h);
}

void cUserData::loadFromConfig() {
    // The guard keeps the handlers from being added again when the service already exists. They
    // are in place before synchronize, so that an event it leads to finds them.
    if (!cCloudSave::getSingleton()) {
        cCloudSave* cloud = new cCloudSave(kCloudSalt);
        cloud->getDataChangedEvent().addHandler(&cUserData::onCloudSaveChanged);
        cloud->getDataReceivedEvent().addNonManagedHandler(
            cEvent<cCloudSaveData*>::Handler(&cUserData::onCloudSaveReceived));
        cloud->synchronize();
    }
    // The defaults come first because the blob holds only positions that are not negative: a
    // button missing from it keeps the one set here.
    resetControlScheme(eControlScheme::Touch);
    resetControlScheme(eControlScheme::TiltTouch);
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    // With no store or no saved blob the tilt layout is chosen, and mControlMethod becomes 1
    // although the field itself starts at 0.
    if (!config || !config->getBlob(kBlobName, &data, &size)) {
        mCurrentControlScheme = 1;
        mControlMethod = 1;
        return;
    }
    loadFromBlob(data, size);
}

// Reads each known chunk straight into its field, so a value whose chunk is absent stays as it
// was. Unlocked ids are appended without a look for duplicates, unlike in mergeBlob, so the two
// lists are expected to be empty before the call.
void cUserData::loadFromBlob(const void* data, unsigned size) {
    progressblob::forEachChunk(data, size, [this](unsigned id, cChunkReader& r) {
        if (id == kTRKI) {
            readIdList(r, [this](int32_t car) { mUnlockedCars.push_back(car); });
            readIdList(r, [this](int32_t theme) { mUnlockedThemes.push_back(theme); });
        } else if (id == kCTRL) {
            mCurrentControlScheme = r.readInt32();
            // Entries up to the -1, or to the end of the chunk.
            while (r.getChunkSizeFromPos() >= 4) {
                const int layout = r.readInt32();
                if (layout == -1) break;
                const int button = r.readInt32();
                const float x = r.readFloat();
                const float y = r.readFloat();
                // An entry for an unknown layout or button has been read in full by now and is
                // just not stored, which keeps the reader in step for the next one.
                if (layout >= 0 && layout < eControlScheme::Count && button >= 0 && button < eControlButtons::Count) {
                    mControlButtons[layout][button] = vec2(x, y);
                }
            }
            mControlMethod = r.readInt32();
        } else if (id == kCOIN) {
            mCoins = r.readInt32();
        } else if (id == kSELC) {
            mSelectedCar = r.readInt32();
        } else if (id == kSTAT) {
            mCarrierDistance = r.readFloat();
        } else if (id == kKMPH) {
            // Flags are stored as int32. The test brings them to 0 or 1, where a plain narrowing
            // to uint8_t would turn 256 into 0.
            mSpeedUnitKmh = r.readInt32() > 0;
        } else if (id == kAUTG) {
            mAutoAccelerate = r.readInt32() > 0;
        } else if (id == kCOTU) {
            mCrashGift = r.readInt32() > 0;
        } else if (id == kCNSU) {
            mCrashCount = r.readInt32();
            mControlHint = r.readInt32() > 0;
        } else if (id == kREVW) {
            // This chunk has no content: its presence is the flag, and writeBlob leaves it out
            // when mReview is 0.
            mReview = 1;
        }
    });
}

// The order of values inside a chunk has to match loadFromBlob, which reads them by position. The
// chunks themselves are told apart by tag, and an int32 zero goes ahead of the first one.
std::vector<unsigned char> cUserData::writeBlob() const {
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kTRKI);
    cCollections* collections = cCollections::getSingleton();
    if (collections) {
        const std::vector<int32_t> cars = collections->getUnlockedVehicleIDs();
        w.writeUInt32(static_cast<unsigned>(cars.size()));
        for (int32_t id : cars) w.writeInt32(id);
    } else {
        // An empty car list still needs its count: the reader takes the theme list right after it
        // and would otherwise use the theme count for the cars.
        w.writeUInt32(0);
    }
    // Gathered before writing, because the count goes ahead of the ids and locked themes have to
    // be left out of it.
    std::vector<int32_t> themes;
    if (cThemeData* data = cThemeData::getSingleton()) {
        for (int i = 0; i < data->getNumThemes(); ++i) {
            const cTheme* t = data->getThemeByIndex(i);
            if (!t->mLocked) themes.push_back(t->mID);
        }
    }
    w.writeInt32(static_cast<int>(themes.size()));
    for (int32_t id : themes) w.writeInt32(id);
    w.writeChunkEnd();

    w.writeChunkBegin(kCTRL);
    w.writeInt32(mCurrentControlScheme);
    for (int layout = 0; layout < eControlScheme::Count; ++layout) {
        for (int button = 0; button < eControlButtons::Count; ++button) {
            const vec2& p = mControlButtons[layout][button];
            // The negated >= also catches NaN, which fails both comparisons. One negative
            // coordinate is enough to leave an entry out, as with (75, -1000) in the tilt layout.
            if (!(p.x >= 0.0f && p.y >= 0.0f)) continue;  // unset (negative) positions stay out
            w.writeInt32(layout);
            w.writeInt32(button);
            w.writeFloat(p.x);
            w.writeFloat(p.y);
        }
    }
    // Ends the entries. Layout numbers start at 0, so -1 can't be taken for one, and the reader
    // knows that mControlMethod comes next.
    w.writeInt32(-1);
    w.writeInt32(mControlMethod);
    w.writeChunkEnd();

    if (mReview) {
        w.writeChunkBegin(kREVW);
        w.writeChunkEnd();
    }
    // Values that take a chunk of one int32 each. The uint8_t flags widen here, and loadFromBlob
    // brings them back with its > 0 test.
    const struct {
        unsigned id;
        int32_t value;
    } singles[] = {{kCOIN, mCoins}, {kCOTU, mCrashGift}, {kSELC, mSelectedCar}, {kKMPH, mSpeedUnitKmh},
                   {kAUTG, mAutoAccelerate}};
    for (const auto& s : singles) {
        w.writeChunkBegin(s.id);
        w.writeInt32(s.value);
        w.writeChunkEnd();
    }
    w.writeChunkBegin(kSTAT);
    w.writeFloat(mCarrierDistance);
    w.writeChunkEnd();
    w.writeChunkBegin(kCNSU);
    w.writeInt32(mCrashCount);
    w.writeInt32(mControlHint);
    w.writeChunkEnd();

    return progressblob::bytesOf(w);
}

void cUserData::saveToConfig() {
    const std::vector<unsigned char> blob = writeBlob();
    progressblob::storeInConfig(kBlobName, blob);
    if (cCloudSave* cloud = cCloudSave::getSingleton()) {
        cloud->setData(kBlobName, blob.data(), static_cast<unsigned>(blob.size()));
    }
}

bool cUserData::hasUnmergedDataFromCloud() const {
    cConfig* config = cConfig::getSingleton();
    // Null for both outputs, as only the presence of the blob matters here.
    return config && config->getBlob(kCloudBlobName, nullptr, nullptr);
}

// Takes only gains from the blob. The unlock lists become the union, flags can go on but not off,
// and coins take the larger amount rather than the sum: 300 here and 500 in the blob give 500.
// Merging the same blob twice therefore changes nothing more. Chunks without a branch, such as the
// selected car and the control layouts, are ignored, so the local settings stay.
void cUserData::mergeBlob(const void* data, unsigned size) {
    progressblob::forEachChunk(data, size, [this](unsigned id, cChunkReader& r) {
        if (id == kTRKI) {
            readIdList(r, [this](int32_t car) {
                if (!contains(mUnlockedCars, car)) mUnlockedCars.push_back(car);
            });
            readIdList(r, [this](int32_t theme) {
                if (!contains(mUnlockedThemes, theme)) mUnlockedThemes.push_back(theme);
            });
        } else if (id == kCOIN) {
            mCoins = std::max(mCoins, r.readInt32());
        } else if (id == kCOTU) {
            if (r.readInt32() > 0) mCrashGift = 1;
        } else if (id == kREVW) {
            mReview = 1;
        }
    });
}

bool cUserData::mergeDataFromCloud() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (!config || !config->getBlob(kCloudBlobName, &data, &size)) return false;
    // The bytes are used before the blob is removed from the store they came from. After the
    // removal hasUnmergedDataFromCloud answers false, so the same copy isn't merged again.
    mergeBlob(data, size);
    config->removeBlob(kCloudBlobName);
    // The merged unlocks reach the collections and themes before the save
    // writes them: saved first, they would be lost with the cloud blob.
    if (cCollections* collections = cCollections::getSingleton()) collections->checkUserData();
    if (cThemeData* themes = cThemeData::getSingleton()) themes->checkUserData();
    // With a null save function the merge still counts as done, but nothing is written here.
    if (msSave) msSave();
    return true;
}

void cUserData::discardDataFromCloud() {
    if (cConfig* config = cConfig::getSingleton()) config->removeBlob(kCloudBlobName);
}

// A change only asks the service for the blob; the bytes arrive through onCloudSaveReceived, which
// loadFromConfig registered.
void cUserData::onCloudSaveChanged() {
    if (cCloudSave* cloud = cCloudSave::getSingleton()) cloud->getData(kBlobName);
}

// Touches no field: the copy stays in the config store until mergeDataFromCloud or
// discardDataFromCloud takes it. Empty data is dropped first, so it can't replace a copy that is
// already waiting.
void cUserData::onCloudSaveReceived(cCloudSaveData* data) {
    if (!data || !data->getData() || data->getSize() <= 0) return;
    // Only the player's own blob is parked for the merge.
    if (data->getName() != kBlobName) return;
    if (cConfig* config = cConfig::getSingleton()) {
        config->setBlob(kCloudBlobName, data->getData(), static_cast<unsigned>(data->getSize()));
    }
}
