// Static game data read from the package: the player vehicles
// ("vehicles/vehicles.xml"), the traffic cars ("models/traffic.xml") and the
// road segments of the theme chosen for the coming run (its levels list, one
// loaded level each). Also draws the random traffic car and the random next
// segment for the run world. Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

class cLevel;

struct sWheelTransform {
    float values[6] = {0, 0, 0, 0, 0, 0};
    bool set = false;
};

struct sRotatingMesh {
    std::string name;
    int32_t axis = 0;
    float speed = 0.0f;
};

struct ePlayerVehicleExtraAbility {
    enum Enum { None = 0, Boost = 1 };
};

struct sExtraAbility {
    ePlayerVehicleExtraAbility::Enum type = ePlayerVehicleExtraAbility::None;
    float duration = 0.0f;  // seconds
    float cooldown = 0.0f;  // seconds
    bool passive = false;
};

class cVehicleData {
public:
    static constexpr int kWheelCount = 12;

    cVehicleData(const char* chassisMesh, const char* physics, const char* name, int32_t id, const char* animations);

    const std::string& getChassisMesh() const { return mChassisMesh; }
    const std::string& getPhysics() const { return mPhysics; }
    const std::string& getName() const { return mName; }
    sExtraAbility getExtraAbility(int index) const;
    void addRotatingMesh(const sRotatingMesh& mesh) { mRotatingMeshes.push_back(mesh); }
    void setWheel(int index, const sWheelTransform& transform);
    const sWheelTransform& getWheelTransform(int index) const;

    std::string mChassisMesh = "none";
    std::string mPhysics = "none";
    std::string mFile2 = "none";
    std::string mFile3 = "none";
    std::string mAnimations;
    sWheelTransform mWheels[kWheelCount];
    int32_t mSoundType = 0;
    std::string mName = "noname";
    std::vector<sRotatingMesh> mRotatingMeshes;
    float mWheelRadius = 0.2f;
    int32_t mID = -1;
    int32_t mCollection = 0;
    std::vector<sExtraAbility> mExtraAbilities;
    float mBoxOffset[3] = {0, 0, 0};
    float mBoxScale = 1.0f;
    bool mSpecial = false;
};

class cTrafficVehicleData {
public:
    std::string mMesh = "none";
    std::string mPhysics = "none";
    std::string mName = "Unknown";
    bool mRare = false;
};

struct sLevelNoSparkZone {
    float start = 0.0f;
    float length = 0.0f;
    bool deployed = false;
    int32_t side = 0;  // 2 right, 1 left, 0 both
};

struct sLevelParticleZone {
    float start = 0.0f;
    float length = 0.0f;
    bool deployed = false;
    std::string particle;
};

class cLevelSegmentTemplate {
public:
    // Takes the level (owned).
    explicit cLevelSegmentTemplate(cLevel* level);
    ~cLevelSegmentTemplate();
    cLevelSegmentTemplate(const cLevelSegmentTemplate&) = delete;
    cLevelSegmentTemplate& operator=(const cLevelSegmentTemplate&) = delete;

    bool isAvailable(float distance) const;
    void cleanDeployment();
    bool allDeployed() const;

    cLevel* mLevel;
    float mLength = 320.0f;
    float mMinDistance = 0.0f;
    float mMaxDistance = -1.0f;  // 0 or less: no upper limit
    std::vector<bool> mDeployed;  // one per node of the level
    std::vector<sLevelNoSparkZone> mNoSparkZones;
    std::vector<sLevelParticleZone> mParticleZones;
};

class cGameData : public cSingleton<cGameData> {
public:
    cGameData();
    ~cGameData();

    // Read the file through the file manager and append to the list; false
    // ("File not found:%s") when it is missing, or when it does not parse.
    bool loadVehicles(const char* path);
    bool loadTraffic(const char* path);
    bool loadTracks(const char*) { return true; }
    // Replaces the segments with those of a levels list.
    bool loadLevels(const char* path);
    void loadLevelsForSelectedTheme();
    // The same readers over a file's bytes; `name` is for the log.
    bool readVehicles(const void* data, unsigned size, const char* name);
    bool readTraffic(const void* data, unsigned size, const char* name);
    bool readLevels(const void* data, unsigned size, const char* name);
    bool checkVersion(const char* path);

    bool reloadResource(const char* path);

    cVehicleData* getVehicleByID(int32_t id) const;
    cVehicleData* getVehicleByIndex(int index) const;
    int getNumVehicles() const { return static_cast<int>(mVehicles.size()); }
    cVehicleData* getVehicleByName(const char* name) const;
    int getIndexForVehicleID(int32_t id) const;
    bool isBonusVehicle(int32_t) const { return false; }

    cTrafficVehicleData* getRandomTrafficVehicle();
    cLevelSegmentTemplate* getRandomLevelSegment(float distance);

    const std::vector<cVehicleData*>& getVehicles() const { return mVehicles; }
    const std::vector<cTrafficVehicleData*>& getTrafficVehicles() const { return mTraffic; }
    const std::vector<cLevelSegmentTemplate*>& getSegments() const { return mSegments; }
    const std::vector<cTrafficVehicleData*>& getRecentTraffic() const { return mRecentTraffic; }
    int32_t getDataVersion() const { return mDataVersion; }

    void deleteVehicles();
    void deleteTraffic();
    void deleteSegments();

private:
    std::vector<cVehicleData*> mVehicles;        // owned
    std::vector<cTrafficVehicleData*> mTraffic;  // owned
    std::vector<uint8_t> mTrafficRare;           // each entry's mRare as loaded, for the draws
    std::vector<cLevelSegmentTemplate*> mSegments;  // owned
    std::vector<cTrafficVehicleData*> mRecentTraffic;  // borrowed, oldest first, at most 10
    // The draws' working lists, kept for their room: a run draws without allocating.
    std::vector<cTrafficVehicleData*> mDrawKind, mDrawCandidates;
    std::vector<cLevelSegmentTemplate*> mDrawSegments;
    int32_t mDataVersion = 1;
    bool mWatching = false;
};
