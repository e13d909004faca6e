/*
 * Loads vehicles, traffic cars and level segments from XML into owned lists of raw pointers, and
 * serves lookups and random draws from them. Each load function gets the bytes through datafile
 * and passes them to its read function, which appends entries; only the levels pair empties its
 * list first. checkVersion sets the number that readVehicles filters by, so it has to run before
 * the vehicles load for the file's version to count. A file watcher callback empties and refills
 * the vehicle or traffic list when its file changes, which invalidates pointers handed out
 * earlier.
 */
#include "game/shell/progress/GameData.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileWatcher.h"
#include "Core/files/JsonNode.h"
#include "game/shell/level/Level.h"
#include "game/shell/progress/DataFile.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace Orvo;

namespace {

const size_t kRecentTraffic = 10;

cFileWatcher* fileWatcher() {
    cGameEngine* engine = cGameEngine::getSingleton();
    return engine ? engine->getFileWatcher() : nullptr;
}

// The sound type of a "soundtype" text; other texts leave `type` as it is.
void readSoundType(const char* text, int32_t& type) {
    // A name's position is its sound type, so "ufo" gives 4; reordering the list renumbers the
    // types, and the loop bound must match its length.
    static const char* const kNames[] = {"street", "truck", "plane", "jet", "ufo", "wheels"};
    for (int i = 0; i < 6; ++i) {
        if (std::strcmp(text, kNames[i]) == 0) type = i;
    }
}

}  // namespace

// Null texts become empty strings here, so the "none" and "noname" defaults of the members do not
// survive construction.
cVehicleData::cVehicleData(const char* chassisMesh, const char* physics, const char* name, int32_t id,
                           const char* animations)
    : mChassisMesh(chassisMesh ? chassisMesh : ""),
      mPhysics(physics ? physics : ""),
      mFile2(""),
      mFile3(""),
      mAnimations(animations ? animations : ""),
      mName(name ? name : ""),
      mID(id) {}

sExtraAbility cVehicleData::getExtraAbility(int index) const {
    // An index out of range yields a default ability of type None instead of failing.
    if (index < 0 || index >= static_cast<int>(mExtraAbilities.size())) return sExtraAbility();
    return mExtraAbilities[static_cast<size_t>(index)];
}

void cVehicleData::setWheel(int index, const sWheelTransform& transform) {
    if (index < 0 || index >= kWheelCount) return;
    mWheels[index] = transform;
    mWheels[index].set = true;
}

// A wheel that was never set, or an index out of range, falls back to wheel 0. If wheel 0 was not
// set either, the caller gets its zeros with `set` false.
const sWheelTransform& cVehicleData::getWheelTransform(int index) const {
    if (index >= 0 && index < kWheelCount && mWheels[index].set) return mWheels[index];
    return mWheels[0];
}

// Takes one deployed flag per node from the level, all false; a null level gives an empty list.
cLevelSegmentTemplate::cLevelSegmentTemplate(cLevel* level)
    : mLevel(level), mDeployed(level ? level->getNodeCount() : 0, false) {}

cLevelSegmentTemplate::~cLevelSegmentTemplate() { delete mLevel; }

// Both limits are inclusive: with a minimum of 100 and a maximum of 300, distance 300 passes and
// 301 does not. A maximum of 0 or less leaves the upper end open.
bool cLevelSegmentTemplate::isAvailable(float distance) const {
    if (distance < mMinDistance) return false;
    if (mMaxDistance > 0.0f && distance > mMaxDistance) return false;
    return true;
}

void cLevelSegmentTemplate::cleanDeployment() {
    std::fill(mDeployed.begin(), mDeployed.end(), false);
    for (sLevelNoSparkZone& z : mNoSparkZones) z.deployed = false;
    for (sLevelParticleZone& z : mParticleZones) z.deployed = false;
}

bool cLevelSegmentTemplate::allDeployed() const {
    // all_of is true for an empty list, so a level without nodes counts as fully deployed.
    return std::all_of(mDeployed.begin(), mDeployed.end(), [](bool d) { return d; });
}

cGameData::cGameData() : cSingleton<cGameData>(this) {
    if (cFileWatcher* watcher = fileWatcher()) {
        watcher->mChangedFileDelegates.push_back(cFileWatcher::ChangedFileDelegate(this, &cGameData::reloadResource));
        // Remembers that the delegate was registered, so the destructor removes it only in that
        // case.
        mWatching = true;
    }
}

cGameData::~cGameData() {
    if (mWatching) {
        // The watcher is looked up again because the engine may be gone by now. The delegate is
        // built from the same object and method as in the constructor, so that it matches the
        // registered one; left in place, it would point at a destroyed object.
        if (cFileWatcher* watcher = fileWatcher()) {
            watcher->removeChangedFileDelegate(cFileWatcher::ChangedFileDelegate(this, &cGameData::reloadResource));
        }
    }
    deleteSegments();
    deleteTraffic();
    deleteVehicles();
}

void cGameData::deleteVehicles() {
    for (cVehicleData* v : mVehicles) delete v;
    mVehicles.clear();
}

void cGameData::deleteTraffic() {
    for (cTrafficVehicleData* t : mTraffic) delete t;
    mTraffic.clear();
    mTrafficRare.clear();
    // These entries are borrowed from mTraffic, so they must go together with the cars just
    // deleted.
    mRecentTraffic.clear();
}

void cGameData::deleteSegments() {
    for (cLevelSegmentTemplate* s : mSegments) delete s;
    mSegments.clear();
}

bool cGameData::loadVehicles(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && readVehicles(file->getData(), file->getSize(), path);
}

// Appends to mVehicles and leaves the list as it was when the text does not parse or has no
// "Vehicles" root.
bool cGameData::readVehicles(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Vehicles");
    if (!root) return false;
    int32_t soundType = 0;  // an element without a known type keeps the previous one's
    // Only the first element is looked up by name; after it each sibling element is read as a
    // vehicle, whatever its tag.
    for (pugi::xml_node e = root.child("Vehicle"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        if (pugi::xml_node v = e.child("minversion")) {
            // With the initial data version 1, a vehicle of minversion 2 is left out until
            // checkVersion has read 2 or more. The skip comes before the sound type is read, so a
            // skipped vehicle does not change the type carried to the next one.
            if (v.attribute("v").as_int() > mDataVersion) continue;
        }
        if (pugi::xml_attribute type = e.attribute("soundtype")) readSoundType(type.as_string(), soundType);
        pugi::xml_node animations = e.child("Animations");
        cVehicleData* v = new cVehicleData(e.child("Mesh").attribute("file").as_string(),
                                           e.child("Phy").attribute("file").as_string(),
                                           e.attribute("name").as_string(), e.attribute("id").as_int(),
                                           animations ? animations.attribute("file").as_string() : "");
        v->mSoundType = soundType;
        v->mCollection = e.attribute("collection").as_int();
        // Without a Wheel element the default radius 0.2 stays; a Wheel without a radius attribute
        // sets 0, which is what as_float gives for a missing attribute.
        if (pugi::xml_node wheel = e.child("Wheel")) v->mWheelRadius = wheel.attribute("radius").as_float();
        if (pugi::xml_node box = e.child("CollectionBoxOffset")) {
            v->mBoxOffset[0] = box.attribute("x").as_float();
            v->mBoxOffset[1] = box.attribute("y").as_float();
            v->mBoxOffset[2] = box.attribute("z").as_float();
            v->mBoxScale = box.attribute("scale").as_float();
            // The presence of the attribute decides, not its value: special="0" also sets the
            // flag.
            v->mSpecial = static_cast<bool>(box.attribute("special"));
        }
        // Each loaded vehicle gets this same boost as its ability 0; the values are fixed here and
        // not read from the file.
        sExtraAbility ability;
        ability.type = ePlayerVehicleExtraAbility::Boost;
        ability.duration = 0.5f;
        ability.cooldown = 1.5f;
        ability.passive = false;
        v->mExtraAbilities.push_back(ability);
        for (pugi::xml_node r = e.child("Anims").child("RotatingMesh"); r; r = r.next_sibling("RotatingMesh")) {
            sRotatingMesh mesh;
            mesh.name = r.attribute("name").as_string();
            mesh.axis = r.attribute("axis").as_int();
            mesh.speed = r.attribute("speed").as_float();
            v->addRotatingMesh(mesh);
        }
        mVehicles.push_back(v);
    }
    return true;
}

bool cGameData::loadTraffic(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && readTraffic(file->getData(), file->getSize(), path);
}

bool cGameData::readTraffic(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Traffic");
    if (!root) return false;
    for (pugi::xml_node e = root.child("Car"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        cTrafficVehicleData* t = new cTrafficVehicleData();
        t->mName = e.attribute("name").as_string();
        t->mMesh = e.attribute("mesh").as_string();
        t->mPhysics = e.attribute("phy").as_string();
        // As with "special", having the attribute at all makes the car rare.
        t->mRare = static_cast<bool>(e.attribute("rare"));
        mTraffic.push_back(t);
        // Must stay index for index with mTraffic, because getRandomTrafficVehicle reads both
        // lists with one index.
        mTrafficRare.push_back(t->mRare ? 1 : 0);
    }
    return true;
}

bool cGameData::loadLevels(const char* path) {
    // The old segments go before the file is read, so a missing or broken list leaves none at all.
    deleteSegments();
    shared_ptr<cFile> file = datafile::load(path);
    return file && readLevels(file->getData(), file->getSize(), path);
}

bool cGameData::readLevels(const void* data, unsigned size, const char* name) {
    deleteSegments();
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Levels");
    if (!root) return false;
    for (pugi::xml_node e = root.child("Segment"); e; e = e.next_sibling("Segment")) {
        cLevel* level = new cLevel(nullptr, false);
        // A segment whose level does not load is dropped and the rest of the list still loads.
        if (!level->loadFromFile(e.attribute("file").as_string())) {
            delete level;
            continue;
        }
        // The template now owns the level and mSegments owns the template, so deleteSegments frees
        // both.
        cLevelSegmentTemplate* s = new cLevelSegmentTemplate(level);
        mSegments.push_back(s);
        // The limits are read as whole numbers. A missing "maxdist" reads as 0, which isAvailable
        // takes as no upper limit.
        s->mMinDistance = static_cast<float>(e.attribute("mindist").as_int());
        s->mMaxDistance = static_cast<float>(e.attribute("maxdist").as_int());
        for (pugi::xml_node z = e.child("NoSparkZones").first_child(); z; z = z.next_sibling()) {
            if (z.type() != pugi::node_element) continue;
            sLevelNoSparkZone zone;
            zone.start = z.attribute("start").as_float();
            zone.length = z.attribute("length").as_float();
            // "right" wins when both attributes are present, and their values are not looked at.
            zone.side = z.attribute("right") ? 2 : (z.attribute("left") ? 1 : 0);
            s->mNoSparkZones.push_back(zone);
        }
        for (pugi::xml_node z = e.child("ParticleZones").first_child(); z; z = z.next_sibling()) {
            if (z.type() != pugi::node_element) continue;
            sLevelParticleZone zone;
            zone.start = z.attribute("start").as_float();
            zone.length = z.attribute("length").as_float();
            zone.particle = z.attribute("particle").as_string();
            s->mParticleZones.push_back(zone);
        }
    }
    return true;
}

void cGameData::loadLevelsForSelectedTheme() {
    cThemeData* themes = cThemeData::getSingleton();
    cUserData* user = cUserData::getSingleton();
    if (!themes || !user) return;
    // An unknown theme ID leaves the current segments in place.
    if (cTheme* theme = themes->getThemeByID(user->mSelectedTheme)) loadLevels(theme->mLevelsFile.c_str());
}

bool cGameData::checkVersion(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    if (!file) return false;
    cJsonText doc;
    const json_node root = doc.parse(file->getData(), file->getSize());
    if (!root) {
        doc.logError(path, "");
        return false;
    }
    const json_node version = root.child("version");
    // A version that is missing or not a number becomes 0, which leaves out vehicles with a
    // minversion of 1 or more. A file that cannot be read or parsed returns earlier and keeps the
    // previous version.
    mDataVersion = version.type() == eJsonType::Int || version.type() == eJsonType::Float ? version.value_int() : 0;
    return true;
}

bool cGameData::reloadResource(const char* path) {
    if (!path) return false;
    if (std::strcmp(path, "vehicles/vehicles.xml") == 0) {
        // The readers append, so without emptying the list first each vehicle would be in it
        // twice. If the reload fails, the list stays empty.
        deleteVehicles();
        loadVehicles(path);
    } else if (std::strcmp(path, "models/traffic.xml") == 0) {
        deleteTraffic();
        loadTraffic(path);
    }
    return false;
}

// With duplicate IDs the first vehicle in file order wins, here and in getIndexForVehicleID.
cVehicleData* cGameData::getVehicleByID(int32_t id) const {
    for (cVehicleData* v : mVehicles) {
        if (v->mID == id) return v;
    }
    return nullptr;
}

cVehicleData* cGameData::getVehicleByIndex(int index) const {
    return index >= 0 && index < getNumVehicles() ? mVehicles[static_cast<size_t>(index)] : nullptr;
}

cVehicleData* cGameData::getVehicleByName(const char* name) const {
    for (cVehicleData* v : mVehicles) {
        if (name && v->mName == name) return v;
    }
    return nullptr;
}

int cGameData::getIndexForVehicleID(int32_t id) const {
    for (size_t i = 0; i < mVehicles.size(); ++i) {
        if (mVehicles[i]->mID == id) return static_cast<int>(i);
    }
    return -1;
}

cTrafficVehicleData* cGameData::getRandomTrafficVehicle() {
    if (mTraffic.empty()) return nullptr;
    // Remainders 0 to 4 out of 100 choose a rare car, about one draw in twenty.
    const bool rare = lrand48() % 100 < 5;
    std::vector<cTrafficVehicleData*>& kind = mDrawKind;
    std::vector<cTrafficVehicleData*>& candidates = mDrawCandidates;
    kind.clear();
    candidates.clear();
    // The kinds from their own list: a draw reads no entry but the one it picks.
    for (size_t i = 0; i < mTraffic.size(); ++i) {
        // Keeps only cars of the rolled kind; `kind` collects all of them and `candidates` those
        // not drawn recently.
        if ((mTrafficRare[i] != 0) != rare) continue;
        cTrafficVehicleData* t = mTraffic[i];
        kind.push_back(t);
        if (std::find(mRecentTraffic.begin(), mRecentTraffic.end(), t) == mRecentTraffic.end()) candidates.push_back(t);
    }
    // With every car of the kind among the recent ones the draw takes any of
    // them: skipping it would stop a small traffic set for good.
    if (candidates.empty()) candidates.swap(kind);
    // Reached when the set has no car of the rolled kind, such as a rare roll without rare cars.
    // Callers must therefore expect null even when traffic is loaded.
    if (candidates.empty()) return nullptr;
    cTrafficVehicleData* pick = candidates[static_cast<size_t>(lrand48() % static_cast<long>(candidates.size()))];
    mRecentTraffic.push_back(pick);
    // The eleventh pick pushes out the first, which makes that car a candidate again.
    if (mRecentTraffic.size() > kRecentTraffic) mRecentTraffic.erase(mRecentTraffic.begin());
    return pick;
}

// Picks evenly among the segments open at this distance, or returns null when there are none.
// Nothing remembers earlier picks, so the same segment can come twice in a row.
cLevelSegmentTemplate* cGameData::getRandomLevelSegment(float distance) {
    std::vector<cLevelSegmentTemplate*>& available = mDrawSegments;
    available.clear();
    for (cLevelSegmentTemplate* s : mSegments) {
        if (s->isAvailable(distance)) available.push_back(s);
    }
    if (available.empty()) return nullptr;
    cLevelSegmentTemplate* pick = available[static_cast<size_t>(lrand48() % static_cast<long>(available.size()))];
    // The pick is the shared template itself, not a copy, so flags left from its last use are
    // cleared before it is handed out.
    pick->cleanDeployment();
    return pick;
}
