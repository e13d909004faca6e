// Car collections ("etc/collections.xml"): every player vehicle belongs to
// one collection and is owned once it is unlocked there (car 0 always is).
// The unlocked cars are saved as the progress blob "CollectionData". Main
// thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cCollection {
public:
    static cCollection* create(int32_t id, const char* name);
    cCollection() = default;
    void init(int32_t id, const char* name);

    void addCar(int32_t id, bool unlocked);
    void unlockCar(int32_t id);
    bool isCarUnlocked(int32_t id) const;
    bool isCarInCollection(int32_t id) const;
    // Every car unlocked (true for an empty collection).
    bool isCollectionCompleted() const;
    int getNumberOfUnlockedCars() const;
    // The car ids ascending, with the first special car (if the first car is
    // not special) swapped to the front.
    std::vector<int32_t> getCarsInCollections() const;

    int32_t mID = -1;
    int32_t mNr = 0;
    std::string mName = "Unknown";
    std::string mDesc;
    std::string mBoxMesh;
    int32_t mSub = 0;
    bool mCounted = false;
    std::map<int32_t, bool> mCars;  // vehicle id -> unlocked
};

class cCollections : public cSingleton<cCollections> {
public:
    static constexpr const char* kBlobName = "CollectionData";

    cCollections();
    ~cCollections();

    // Reads the collections file, fills them with the game data's vehicles,
    // unlocks car 0 and sorts by order number; false when the file is
    // missing or does not parse.
    bool init(const char* path);
    bool initWithMemory(const void* data, unsigned size, const char* name);

    bool addCollection(cCollection* collection);
    void addCar(int32_t collectionID, int32_t vehicleID);
    void unlockCar(int32_t id);
    bool isCarUnlocked(int32_t id) const;
    cCollection* getCollectionOfCar(int32_t id) const;
    bool isAllCollectionComplete() const;
    bool isCollectionFinished(int32_t id) const;
    int getNumberOfUnlockedCars() const;
    std::vector<int32_t> getCarsInCollection(int32_t id) const;
    std::vector<int32_t> getUnlockedVehicleIDs() const;
    int getNumberOfUnlockedRares() const;
    bool hasAnyRares() const { return getNumberOfUnlockedRares() > 0; }
    cCollection* getCollectionByIndex(int index) const;
    cCollection* getCollectionByID(int32_t id) const;
    int getCollectionIdx(const cCollection* collection) const;
    const char* getCollectionName(int32_t id) const;
    int getNrOfCarsInCollection(int32_t id) const;
    int getNumCollections() const { return static_cast<int>(mCollections.size()); }
    void OrderByNr();
    // Unlocks every car of the user data's unlocked-car list.
    void checkUserData();

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists: its unlocks, checkUserData, complete collections marked counted.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

private:
    std::vector<cCollection*> mCollections;  // owned, sorted by order number
};
