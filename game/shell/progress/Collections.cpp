/*
 * Builds the car collections from XML, places the game data's vehicles in them and keeps an
 * unlocked flag for each car. Unlocks from the saved blob and from the user data go through
 * unlockCar, which reaches only cars already placed. So the game data has to be loaded before
 * init, and init has to run before loadFromConfig. Saving writes just the ids of the unlocked
 * cars; names, order and membership come from the files again on the next start.
 */
#include "game/shell/progress/Collections.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/ChunkStream.h"
#include "Core/files/Config.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/ProgressBlob.h"
#include "game/shell/progress/UserData.h"

#include <algorithm>

using namespace Orvo;

namespace {

const unsigned kCODA = makeChunkId('C', 'O', 'D', 'A');

bool isSpecial(int32_t id) {
    cGameData* data = cGameData::getSingleton();
    const cVehicleData* v = data ? data->getVehicleByID(id) : nullptr;
    return v && v->mSpecial;
}

}  // namespace

cCollection* cCollection::create(int32_t id, const char* name) {
    cCollection* c = new cCollection();
    c->init(id, name);
    return c;
}

void cCollection::init(int32_t id, const char* name) {
    mID = id;
    mName = name ? name : "";
}

// An id already in the map keeps its flag, so adding a car again cannot lock it.
void cCollection::addCar(int32_t id, bool unlocked) { mCars.insert(std::make_pair(id, unlocked)); }

// Ids outside the collection are ignored rather than inserted, so a saved id of a removed car adds
// no entry.
void cCollection::unlockCar(int32_t id) {
    auto it = mCars.find(id);
    if (it != mCars.end()) it->second = true;
}

bool cCollection::isCarUnlocked(int32_t id) const {
    auto it = mCars.find(id);
    return it != mCars.end() && it->second;
}

bool cCollection::isCarInCollection(int32_t id) const { return mCars.count(id) != 0; }

bool cCollection::isCollectionCompleted() const {
    for (const auto& c : mCars) {
        if (!c.second) return false;
    }
    return true;
}

int cCollection::getNumberOfUnlockedCars() const {
    int n = 0;
    for (const auto& c : mCars) n += c.second ? 1 : 0;
    return n;
}

std::vector<int32_t> cCollection::getCarsInCollections() const {
    std::vector<int32_t> ids;
    for (const auto& c : mCars) ids.push_back(c.first);
    // The special car trades places with the first one instead of shifting the rest: 3, 5, 8, 9
    // with 8 special becomes 8, 5, 3, 9. The order is therefore not ascending after a swap.
    if (!ids.empty() && !isSpecial(ids[0])) {
        for (size_t i = 1; i < ids.size(); ++i) {
            if (isSpecial(ids[i])) {
                std::swap(ids[0], ids[i]);
                break;
            }
        }
    }
    return ids;
}

cCollections::cCollections() : cSingleton<cCollections>(this) {}

cCollections::~cCollections() {
    for (cCollection* c : mCollections) delete c;
}

bool cCollections::init(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && initWithMemory(file->getData(), file->getSize(), path);
}

bool cCollections::initWithMemory(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    cGameData* game = cGameData::getSingleton();
    const int version = game ? game->getDataVersion() : 1;
    if (pugi::xml_node root = doc.child("Collections")) {
        for (pugi::xml_node e = root.child("Collection"); e; e = e.next_sibling()) {
            if (e.type() != pugi::node_element) continue;
            // The mere presence of the disabled attribute skips an entry, even with the value 0. A
            // missing minversion reads as 0.
            if (e.attribute("disabled") || e.attribute("minversion").as_int() > version) continue;
            cCollection* c = cCollection::create(e.attribute("id").as_int(), e.attribute("name").as_string());
            c->mDesc = e.attribute("desc").as_string();
            c->mBoxMesh = e.attribute("boxmesh").as_string();
            c->mNr = e.attribute("nr").as_int();
            c->mSub = e.attribute("sub").as_int();
            // Copied first because addCollection deletes a duplicate, and the log line still needs
            // the id.
            const int32_t id = c->mID;
            if (!addCollection(c)) {
                cLogger::logInternal(eLogSeverity::AssetError, "Collection with duplicate id! (ID: %d)", id);
            }
        }
    }
    if (game) {
        for (const cVehicleData* v : game->getVehicles()) {
            // A vehicle whose collection was skipped or does not exist is placed nowhere and stays
            // out of reach of unlockCar.
            if (cCollection* c = getCollectionByID(v->mCollection)) c->addCar(v->mID, false);
        }
    }
    // Has to follow the placing of the vehicles, since unlocking a car that is not yet in a
    // collection does nothing.
    unlockCar(0);
    OrderByNr();
    return true;
}

// Takes ownership of any collection passed in: a duplicate id deletes it and returns false, so the
// caller must not touch the pointer after a failure. The first collection with an id wins.
bool cCollections::addCollection(cCollection* collection) {
    if (!collection) return false;
    if (getCollectionByID(collection->mID)) {
        delete collection;
        return false;
    }
    mCollections.push_back(collection);
    return true;
}

void cCollections::addCar(int32_t collectionID, int32_t vehicleID) {
    for (cCollection* c : mCollections) {
        if (c->mID == collectionID) c->addCar(vehicleID, false);
    }
}

void cCollections::unlockCar(int32_t id) {
    for (cCollection* c : mCollections) c->unlockCar(id);
}

bool cCollections::isCarUnlocked(int32_t id) const {
    for (const cCollection* c : mCollections) {
        if (c->isCarUnlocked(id)) return true;
    }
    return false;
}

cCollection* cCollections::getCollectionOfCar(int32_t id) const {
    for (cCollection* c : mCollections) {
        if (c->isCarInCollection(id)) return c;
    }
    return nullptr;
}

// Also true when there are no collections, and empty ones do not hold it back.
bool cCollections::isAllCollectionComplete() const {
    for (const cCollection* c : mCollections) {
        if (!c->isCollectionCompleted()) return false;
    }
    return true;
}

bool cCollections::isCollectionFinished(int32_t id) const {
    const cCollection* c = getCollectionByID(id);
    return c && c->isCollectionCompleted();
}

int cCollections::getNumberOfUnlockedCars() const {
    int n = 0;
    for (const cCollection* c : mCollections) n += c->getNumberOfUnlockedCars();
    return n;
}

std::vector<int32_t> cCollections::getCarsInCollection(int32_t id) const {
    const cCollection* c = getCollectionByID(id);
    return c ? c->getCarsInCollections() : std::vector<int32_t>();
}

// Follows the collection order, then each collection's own order with its special car in front;
// writeBlob stores the ids in this sequence.
std::vector<int32_t> cCollections::getUnlockedVehicleIDs() const {
    std::vector<int32_t> ids;
    for (const cCollection* c : mCollections) {
        for (int32_t id : c->getCarsInCollections()) {
            if (c->isCarUnlocked(id)) ids.push_back(id);
        }
    }
    return ids;
}

int cCollections::getNumberOfUnlockedRares() const {
    int n = 0;
    for (int32_t id : getUnlockedVehicleIDs()) n += isSpecial(id) ? 1 : 0;
    return n;
}

cCollection* cCollections::getCollectionByIndex(int index) const {
    return index >= 0 && index < getNumCollections() ? mCollections[static_cast<size_t>(index)] : nullptr;
}

cCollection* cCollections::getCollectionByID(int32_t id) const {
    for (cCollection* c : mCollections) {
        if (c->mID == id) return c;
    }
    return nullptr;
}

int cCollections::getCollectionIdx(const cCollection* collection) const {
    for (size_t i = 0; i < mCollections.size(); ++i) {
        if (mCollections[i] == collection) return static_cast<int>(i);
    }
    return 0;
}

// The text belongs to the collection and lasts no longer than it; an unknown id gives null.
const char* cCollections::getCollectionName(int32_t id) const {
    const cCollection* c = getCollectionByID(id);
    return c ? c->mName.c_str() : nullptr;
}

int cCollections::getNrOfCarsInCollection(int32_t id) const {
    const cCollection* c = getCollectionByID(id);
    return c ? static_cast<int>(c->mCars.size()) : 0;
}

void cCollections::OrderByNr() {
    // Stable, so collections with the same number keep their order from the file.
    std::stable_sort(mCollections.begin(), mCollections.end(),
                     [](const cCollection* a, const cCollection* b) { return a->mNr < b->mNr; });
}

void cCollections::checkUserData() {
    cUserData* user = cUserData::getSingleton();
    if (!user) return;
    for (int32_t id : user->mUnlockedCars) unlockCar(id);
}

// Writes a zero, then one chunk with the count and the ids: unlocked cars 0 and 7 give 2, 0, 7
// inside the chunk.
std::vector<unsigned char> cCollections::writeBlob() const {
    const std::vector<int32_t> ids = getUnlockedVehicleIDs();
    cChunkWriter w;
    w.writeInt32(0);
    w.writeChunkBegin(kCODA);
    w.writeInt32(static_cast<int>(ids.size()));
    for (int32_t id : ids) w.writeInt32(id);
    w.writeChunkEnd();
    return progressblob::bytesOf(w);
}

void cCollections::saveToConfig() {
    const std::vector<unsigned char> blob = writeBlob();
    progressblob::storeInConfig(kBlobName, blob);
}

// Only adds unlocks: cars already unlocked stay so even if the blob lacks them, and other chunks
// are skipped.
void cCollections::loadFromBlob(const void* data, unsigned size) {
    progressblob::forEachChunk(data, size, [this](unsigned id, cChunkReader& r) {
        if (id != kCODA) return;
        const int n = progressblob::boundedCount(r, r.readInt32(), 4);
        for (int i = 0; i < n; ++i) unlockCar(r.readInt32());
    });
}

void cCollections::loadFromConfig() {
    cConfig* config = cConfig::getSingleton();
    void* data = nullptr;
    unsigned size = 0;
    if (!config || !config->getBlob(kBlobName, &data, &size)) return;
    loadFromBlob(data, size);
    checkUserData();
    // Runs after both sources of unlocks, so a collection completed by the user data's list is
    // marked as well.
    for (cCollection* c : mCollections) {
        if (c->isCollectionCompleted()) c->mCounted = true;
    }
}
