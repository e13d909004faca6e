/*
 * Reads lists of placeable blocks from a relaxed JSON file and, at a spawn point, turns one random
 * entry into actors in the world. Parsing copies the usable entries into two vectors held by one
 * program-wide object, which loads itself on demand. Activation takes the data from there: it
 * draws the kind, then the entry, then spawns the prefab, the buoys and the coin-free section in
 * that order. An activation that finds no file or an empty list still counts as the one
 * activation. Outside editor mode the spawn point has no model of its own to draw.
 */
#include "game/gameplay/actors/RoadBlock.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/JsonNode.h"
#include "Core/object/Property.h"
#include "Core/world/GameWorld.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "game/gameplay/world/RunRandom.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

typedef cProperty_typed<bool, ePropertyType::Bool, bool> cBoolProperty;

const char* const kEditorModel = "models/road_work/bouy.h3d";

bool isNumber(json_node n) { return n.type() == eJsonType::Int || n.type() == eJsonType::Float; }

// Exactly three numbers.
bool readOffset(json_node n, vec3& out) {
    // On a false return out is left untouched, since the values gather in v until the count is
    // known.
    if (n.type() != eJsonType::Array) return false;
    float v[3];
    int count = 0;
    for (json_node c = n.first_child(); c; c = c.next_sibling()) {
        // The count is tested before the write below, so a fourth element is refused instead of
        // running past the end of v.
        if (count == 3 || !isNumber(c)) return false;
        v[count++] = c.value_float();
    }
    if (count != 3) return false;
    out = vec3(v[0], v[1], v[2]);
    return true;
}

void readList(json_node list, const char* listName, const char* label, std::vector<sRoadBlockPrefab>& out) {
    // A list missing from the root is not an error: its vector just stays empty and nothing is
    // logged.
    if (!list) return;
    if (list.type() != eJsonType::Array) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: \"%s\" is not a list", label, listName);
        return;
    }
    // Carries the latest length forward. Entries with lengths 30, none, 20 come out as 30, 30, 20.
    float lastLength = 0.0f;
    size_t entries = 0;
    for (json_node e = list.first_child(); e; e = e.next_sibling()) {
        // Counted before the type check, so elements that are not objects use up the limit as
        // well.
        if (++entries > cRoadBlockPrefabs::kMaxEntries) {
            cLogger::logInternal(eLogSeverity::AssetError, "%s: \"%s\" holds more than %u entries; the rest are ignored",
                                 label, listName, static_cast<unsigned>(cRoadBlockPrefabs::kMaxEntries));
            return;
        }
        if (e.type() != eJsonType::Object) continue;
        json_node length = e.child("length");
        const bool hasLength = isNumber(length);
        // Taken before the offset is checked, so an entry skipped for a bad offset still hands its
        // length on to the entries after it.
        if (hasLength) lastLength = length.value_float();
        sRoadBlockPrefab prefab;
        if (!readOffset(e.child("offset"), prefab.offset)) continue;
        json_node name = e.child("name");
        // The entry is kept without a name if this fails; only a bad offset drops it.
        if (name.type() == eJsonType::String && name.value_string()) prefab.name = name.value_string();
        prefab.length = lastLength;
        out.push_back(prefab);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// cRoadBlockPrefabs
// ---------------------------------------------------------------------------

void cRoadBlockPrefabs::clear() {
    mLoaded = false;
    mBarriers.clear();
    mRoadBlocks.clear();
}

bool cRoadBlockPrefabs::initWithFile(const char* path) {
    // Cleared before the load, so that a missing file leaves empty lists and not those of an
    // earlier file.
    clear();
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file = files && path ? files->load(path) : shared_ptr<cFile>();
    if (!file || !file->isLoaded() || !file->getData() || file->getSize() == 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "File not found:%s", path ? path : "");
        return false;
    }
    return initWithMemory(file->getData(), file->getSize(), path);
}

bool cRoadBlockPrefabs::initWithMemory(const void* data, unsigned size, const char* name) {
    clear();
    const char* label = name ? name : "";
    if (!data || size == 0) return false;
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root || root.type() != eJsonType::Object) {
        doc.logError(label, "not an object");
        return false;
    }
    // Either list may be missing or malformed and the file still counts as loaded, so callers must
    // check for an empty vector as well as isLoaded.
    readList(root.child("barriers"), "barriers", label, mBarriers);
    readList(root.child("roadblocks"), "roadblocks", label, mRoadBlocks);
    mLoaded = true;
    return true;
}

cRoadBlockPrefabs& cRoadBlockPrefabs::shared() {
    static cRoadBlockPrefabs prefabs;
    return prefabs;
}

const cRoadBlockPrefabs& cRoadBlockPrefabs::sharedLoaded() {
    cRoadBlockPrefabs& prefabs = shared();
    // A failed load leaves isLoaded false, so each later call tries the file again and logs again
    // until it is found.
    if (!prefabs.isLoaded()) prefabs.initWithFile(kFile);
    return prefabs;
}

// ---------------------------------------------------------------------------
// cActorRoadBlockSpawnPoint
// ---------------------------------------------------------------------------

cClassInfo* cActorRoadBlockSpawnPoint::mClassInfo = nullptr;

cActorRoadBlockSpawnPoint::cActorRoadBlockSpawnPoint() = default;
cActorRoadBlockSpawnPoint::~cActorRoadBlockSpawnPoint() { destroy(); }

void cActorRoadBlockSpawnPoint::create(cGameWorld* world) {
    cActor::create(world);
    // mEditorModel stays null in a normal run, which is what makes update return at once and
    // hasRenderNode answer false there.
    if (world && world->isEditorMode()) {
        cRenderResModel model(kEditorModel, 0);
        model.loadWithGeometry();
        mEditorModel = new cRenderNodeModel(world->getRenderWorld(), model);
    }
}

void cActorRoadBlockSpawnPoint::destroy() {
    delete mEditorModel;
    // Nulled because the destructor calls destroy too: a second call then deletes null, which does
    // nothing.
    mEditorModel = nullptr;
}

void cActorRoadBlockSpawnPoint::update(float) {
    if (!mEditorModel) return;
    const vec3 p = mPosition;
    const quat& q = mOrientation;
    mEditorModel->setTransform(p.x, p.y, p.z, q.x, q.y, q.z, q.w, mScale, mScale, mScale);
}

// The first test keeps a null node from matching the null mEditorModel of a normal run.
bool cActorRoadBlockSpawnPoint::hasRenderNode(cRenderNode* node) { return node && node == mEditorModel; }

void cActorRoadBlockSpawnPoint::activate() {
    if (mActivated) return;
    // Set before anything can return early, so a failed activation is not repeated and takes no
    // further random draws.
    mActivated = true;
    // This draw happens even when the file is missing; the draw of the entry below needs a list
    // that is not empty.
    mIsBarrier = RunRandom::drawMod(100) < 50;
    const cRoadBlockPrefabs& file = cRoadBlockPrefabs::sharedLoaded();
    if (!file.isLoaded()) return;
    const std::vector<sRoadBlockPrefab>& candidates = mIsBarrier ? file.getBarriers() : file.getRoadBlocks();
    if (candidates.empty()) return;
    const sRoadBlockPrefab& pick = candidates[static_cast<size_t>(RunRandom::drawMod(static_cast<int>(candidates.size())))];
    // The section cleared of coins is the drawn block's own, not the file's last entry's.
    mLength = pick.length;
    // Null when there is no world or it is of another type. Any world still gets the buoys, but
    // the prefab and the coin clearing need a cGameWorldVrenn.
    cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(mWorld);
    if (run) run->spawnPrefab(pick.name.c_str(), mPosition + pick.offset);
    if (!mWorld) return;

    for (int i = 0; i < kBuoyCount; ++i) {
        cActorRoadObstacle* buoy = new cActorRoadObstacle();
        // Holds the buoy from here on, so the continue after a refused addActor lets go of it
        // instead of leaking it.
        shared_ptr<cActor> hold(buoy);
        buoy->setRenderModelFilename(kBuoyModel);
        buoy->setPhysicsFilename(kBuoyPhysics);
        buoy->setFlareSubmeshName(kBuoyFlare);
        buoy->setFlashInterval(kBuoyFlashInterval);
        buoy->setIsRoadWork(true);
        buoy->setIsLethal(false);
        if (!mWorld->addActor(buoy)) continue;
        // With the spawn point at z = -200 the buoys stand at -175, -182 and -189, with x and y at
        // 0 whatever the spawn point's own are.
        buoy->setPosition(vec3(0.0f, 0.0f, mPosition.z + kBuoyFirst - kBuoyStep * static_cast<float>(i)));
    }

    if (run) {
        // The world runs towards negative z, so the sign is turned to get a distance that grows
        // along the road.
        const float d = -mPosition.z;
        const float o = pick.offset.z;
        // The section is three block lengths long: a length of 20 reaches 30 to either side of its
        // middle, and a length of 0 leaves no extent.
        run->removeCoinsInSection(d + o - 1.5f * mLength, d + o + 1.5f * mLength);
    }
}

cObject* cActorRoadBlockSpawnPoint::newInstance() { return new cActorRoadBlockSpawnPoint(); }

void cActorRoadBlockSpawnPoint::registerClass() {
    mClassInfo = cClassManager::addClass("cActorRoadBlockSpawnPoint", "cActor", &cActorRoadBlockSpawnPoint::newInstance);
    // These null pointers just give MakeDelegate the class and the constness, const for the getter
    // and non-const for the setter.
    const cActorRoadBlockSpawnPoint* const r = nullptr;
    cActorRoadBlockSpawnPoint* const w = nullptr;
    mClassInfo->addProperty(new cBoolProperty("IsBarrier", 0, "Group:RoadBlock;Desc:Drawn at activation",
                                              MakeDelegate(r, &cActorRoadBlockSpawnPoint::getIsBarrier),
                                              MakeDelegate(w, &cActorRoadBlockSpawnPoint::setIsBarrier)));
}
