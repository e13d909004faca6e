// The traffic of a run: cars placed ahead of the player at the rate the
// difficulty level allows, released when left behind or run too far ahead,
// the lane bookkeeping that the spawner and the triggers share, the carrier
// requests, and the questions traffic cars ask about their neighbours.
//
// Traffic lanes are 0-3, the player's lanes 1-4: every place where the two
// meet converts through trafficLaneOfPlayerLane.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/world/RunRandom.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/UserData.h"
#include "renderer/render_layer/RenderNode.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

namespace {

// Which carrier the next request asks for: 0 the trailer, 1 the helicopter.
// It lives for the program, so one run's carrier decides the next run's first.
int32_t gCarrierToggle = 0;
void resetToggle() { gCarrierToggle = 0; }
[[maybe_unused]] const bool gCarrierToggleRegistered = RunRandom::addStaticReset(&resetToggle);

// The spawner looks for a free place this far (m) ahead of the furthest car, within 15 + [0, 5) m of the last one.
const float kSpawnLookAhead = 15.0f;
const float kSpawnLookAheadRandom = 5.0f;
// New cars are placed at least this far ahead of the player (m).
const float kSpawnMinAhead = 35.0f;
// The furthest car counts as at least this far ahead of the player (m).
const float kFirstAiMinAhead = 25.0f;
const float kSpawnGap = 5.0f;
const float kTrafficBaseSpeed = 7.0f;
const float kTrafficSpeedRandom = 5.0f;
// Neighbour queries: same lane within this road distance (m), next lane within kNextToMe.
const float kBeforeOrBehind = 6.0f;
const float kNextToMe = 5.0f;
const float kHornReach = 30.0f;
const float kCarrierEvery = 2000.0f;
const float kCrashSlowDown = 0.7f;

}  // namespace

int32_t cGameWorldVrenn::getCarrierToggle() { return gCarrierToggle; }
void cGameWorldVrenn::resetCarrierToggle() { resetToggle(); }

// ---------------------------------------------------------------------------
// Spawning and release
// ---------------------------------------------------------------------------

int cGameWorldVrenn::getPlayerTrafficLane() const {
    const float x = mPlayerCar ? mPlayerCar->getPosition().x : 0.0f;
    return trafficLaneOfPlayerLane(getLaneForX(x));
}

float cGameWorldVrenn::getLastSpawnTime() const {
    return std::min(std::min(mLaneSpawnTimers[0], mLaneSpawnTimers[1]),
                    std::min(mLaneSpawnTimers[2], mLaneSpawnTimers[3]));
}

int cGameWorldVrenn::getLaneOlderSpawnedThan(float t) {
    int lanes[kLaneCount];
    int count = 0;
    for (int lane = 0; lane < kLaneCount; ++lane) {
        if (mLaneSpawnTimers[lane] > t) lanes[count++] = lane;
    }
    if (count == 0) return -1;
    return lanes[RunRandom::drawMod(count)];
}

float cGameWorldVrenn::getFirstAiDistance() const {
    float furthest = mPlayerDistance + kFirstAiMinAhead;
    for (const cActorVehicleAI* car : mTrafficCars) furthest = std::max(furthest, car->getSplinePos());
    return furthest;
}

int cGameWorldVrenn::getSpawnDistance() const {
    const float spread = std::max(1.0f, 20.0f * std::pow(0.95f, static_cast<float>(mDifficultyLevel)));
    return static_cast<int>(std::lround(spread));
}

void cGameWorldVrenn::updateAICars(float dt) {
    for (float& timer : mLaneSpawnTimers) timer += dt;

    const float p = mPlayerDistance;
    const float playerZ = mPlayerCar ? mPlayerCar->getPosition().z : -p;
    int ahead = 0;
    for (size_t i = 0; i < mTrafficCars.size();) {
        cActorVehicleAI* car = mTrafficCars[i];
        const float d = car->getSplinePos();
        if (d < -playerZ - 1.0f && !car->isGoneOutOfScreen()) {
            car->setGoneOutOfScreen(true);
            // Gone out of the screen: the pass-by sound, while the player is speeding.
            if (mSpeedingTime > 0.0f && mPlayerCar) mPlayerCar->PassBySound(2);
        }
        if (d > p) ++ahead;
        // Cars are placed up to kSpawnAheadLimit ahead, so only cars beyond it are released ahead.
        if (p - d > kReleaseBehind || d - p > kSpawnAheadLimit) {
            car->setMoving(false);
            releaseActor(car);
            mTrafficCars.erase(mTrafficCars.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }

    const cUserData* user = cUserData::getSingleton();
    if (user && user->mNoTraffic) return;

    const float lookAhead = kSpawnLookAhead + RunRandom::drawRange(0.0f, kSpawnLookAheadRandom);
    if (mLastSpawnDistance - p > lookAhead) return;
    if (ahead >= getMaxCarsAhead(mDifficultyLevel)) return;
    if (mPlayerCar && mPlayerCar->getJumpHeight() > 0.0f) return;

    // Lanes: a lane that has waited longer than the last used one (any lane after a
    // reset), or in 4 cases of 100 the player's own; then the player's lane as the second.
    const int n = (RunRandom::drawMod(100) + 1) % 25;
    int first = getLaneOlderSpawnedThan(getLastSpawnTime());
    if (first < 0) first = RunRandom::drawMod(kLaneCount);
    const int playerLane = getPlayerTrafficLane();
    if (n == 0) first = playerLane;
    int lanes[2] = {first, playerLane};
    const int laneCount = n != 0 && first != playerLane ? 2 : 1;

    // Both cars of one frame start from the same base: the furthest car before either.
    const float base = getFirstAiDistance();
    const int spread = getSpawnDistance();
    for (int k = 0; k < laneCount; ++k) {
        const int lane = lanes[k];
        if (!isSpawnEnabledInLane(lane)) continue;
        float position = base + static_cast<float>(RunRandom::drawMod(spread)) + kSpawnGap;
        // A carrier request waits for a spawn that finds no carrier; then the carrier takes the place.
        if ((mTrailerRequested || mHelicopterRequested) && !hasCarrier()) {
            // Past the traffic's limit the carrier would be released as too far ahead in this same
            // frame and its request lost: it waits, as a car would, for a place within the limit.
            if (position > p + kSpawnAheadLimit) return;
            if (spawnRequestedCarrier(position, lane)) continue;
        }
        const cTrafficVehicleData* kind = cActorVehicleAI::drawRandomTrafficVehicle();
        if (!kind) continue;
        mLaneSpawnTimers[lane] = 0.0f;
        if (position > p + kSpawnAheadLimit) return;  // too far ahead: no car made
        cActorVehicleAI* car = makeTrafficCar(kind);
        const shared_ptr<cActorVehicleAI> hold(car);  // a car not added goes with it (or back to the fleet)
        const float jitter = static_cast<float>(RunRandom::drawMod(10) - 5) / 25.0f;
        car->setSwayJitter(jitter);
        position = std::max(position, p + kSpawnMinAhead);
        car->setPosition(vec3(getTrafficLaneX(lane) + jitter, 0.0f, -position));
        car->setSplinePos(position);
        mLastSpawnDistance = position;
        car->setLane(lane);
        float topSpeed = kTrafficBaseSpeed + RunRandom::drawRange(0.0f, kTrafficSpeedRandom);
        if (isTwoWay() && lane <= 1) topSpeed *= 0.5f;
        car->setTopSpeed(topSpeed);
        if (!addActor(car)) continue;
        mTrafficCars.push_back(car);
        car->setMoving(true);
    }
}

cActorVehicleAI* cGameWorldVrenn::makeTrafficCar(const cTrafficVehicleData* kind) {
    if (!kind) return nullptr;
    const size_t slot = findSpareCar(kind);
    cActorVehicleAI* spare = slot < mTrafficFleet.size() ? mTrafficFleet[slot].get() : nullptr;
    cActorVehicleAI* car = cActorVehicleAI::CreateAIVehicle(kind, spare);
    if (car && car == spare) {
        mFleetKinds[slot] = kind;
    } else if (car && mTrafficFleet.size() < std::min(mTrafficFleet.capacity(), kFleetRoom)) {
        mFleetKinds[mTrafficFleet.size()] = kind;
        mTrafficFleet.emplace_back(car);
    }
    return car;
}

size_t cGameWorldVrenn::findSpareCar(const cTrafficVehicleData* kind) const {
    // A car that never showed a model comes before one whose model it would have to change, so
    // that the fleet's cars stay with their kinds. The kinds are looked at before the cars: a car
    // is asked whether it is spare only where its kind would make it the answer.
    const size_t count = mTrafficFleet.size();
    for (size_t slot = 0; slot < count; ++slot) {
        if (mFleetKinds[slot] == kind && isSpare(mTrafficFleet[slot])) return slot;
    }
    for (size_t slot = 0; slot < count; ++slot) {
        if (!mFleetKinds[slot] && isSpare(mTrafficFleet[slot])) return slot;
    }
    for (size_t slot = 0; slot < count; ++slot) {
        if (isSpare(mTrafficFleet[slot])) return slot;
    }
    return count;
}

void cGameWorldVrenn::preFillTrafficNodes() {
    const cGameData* data = cGameData::getSingleton();
    if (!data) return;
    // Some 17 cars are out at once at the top level, spread over the models: one model seldom
    // has more than kPreFilledCarNodes of them out, and a run that goes past it makes the one
    // more node once, then keeps it too.
    static_assert(kPreFilledCarNodes <= cRenderWorld::kKeptPerModel, "the render world keeps fewer");
    size_t meshes = 0;
    for (const cTrafficVehicleData* traffic : data->getTrafficVehicles()) {
        meshes = std::max(meshes, preFillModelNodes(traffic->mMesh.c_str(), kPreFilledCarNodes, true));
    }
    mMostCarMeshes = std::max(mMostCarMeshes, meshes);
}

void cGameWorldVrenn::makeTrafficFleet() {
    // Every car the fleet has room for is made now, its model lists with room for the traffic
    // model of the most sub-meshes: the run takes its cars from them and makes none. The road
    // holds cars from kReleaseBehind behind the player to kSpawnAheadLimit ahead, each frame's
    // (two at most) kSpawnGap beyond the furthest one, and a car released waits for the next
    // update's purge: far fewer than the fleet's room.
    while (mTrafficFleet.size() < kFleetRoom) {
        cActorVehicleAI* car = new cActorVehicleAI();
        car->reserveModelLists(mMostCarMeshes);
        mTrafficFleet.emplace_back(car);
    }
}

size_t cGameWorldVrenn::preFillModelNodes(const char* file, size_t count, bool carMaterial) {
    cRenderResModel model(file, 0);
    model.loadWithGeometry();
    cRenderWorld* render = getRenderWorld();
    if (!render || !model.isLoaded()) return 0;
    // Taken all at once (kept ones first, then new ones), then all given back to be kept.
    cRenderNodeModel* nodes[cRenderWorld::kKeptPerModel] = {};
    count = std::min(count, cRenderWorld::kKeptPerModel);
    size_t meshes = 0;
    for (size_t i = 0; i < count; ++i) {
        nodes[i] = render->takeModelNode(model);
        if (!nodes[i]) continue;
        if (carMaterial) nodes[i]->takeOwnMaterial().setUniform("sunIntensity", 1.0f, 0, 0, 0, true);
        // Its lists and boxes are built once now: a kept node keeps their room.
        float box[6];
        nodes[i]->getWorldAABB(&box[0], &box[1], &box[2], &box[3], &box[4], &box[5]);
        if (i == 0) meshes = carMaterial ? keepCarModel(file, nodes[i]) : 0;
    }
    for (size_t i = 0; i < count; ++i) render->releaseModelNode(nodes[i]);
    return meshes;
}

size_t cGameWorldVrenn::keepCarModel(const char* file, cRenderNodeModel* node) {
    // As the first car of the model would read them from its node (see cActorVehicle::readModel).
    vec3 min, max;
    node->getLocalAABB(&min.x, &min.y, &min.z, &max.x, &max.y, &max.z);
    keepModelSize(file, max - min);
    const std::vector<int> meshes = node->getSubMeshIDs(node->getHandle(), false);
    uint8_t roles[kMaxModelMeshes] = {};
    const size_t count = std::min(meshes.size(), kMaxModelMeshes);
    for (size_t i = 0; i < count; ++i) roles[i] = cActorVehicle::meshRoleOfName(node->getMeshName(meshes[i]));
    keepMeshRoles(file, roles, meshes.size());
    return meshes.size();
}

void cGameWorldVrenn::updateHeli() {
    cUserData* user = cUserData::getSingleton();
    if (!user) return;
    if (std::lround(user->mCarrierDistance) > static_cast<long>(kCarrierEvery) && mDifficultyLevel >= 1) {
        user->mCarrierDistance = 0.0f;
        if (gCarrierToggle == 1) {
            mHelicopterRequested = 1;
        } else {
            mTrailerRequested = 1;
        }
        gCarrierToggle = 1 - gCarrierToggle;
    }
}

void cGameWorldVrenn::clearTraffic() {
    for (cActorVehicleAI* car : mTrafficCars) {
        car->setMoving(false);
        if (car->getState() == eActorState::Created) releaseActor(car);
    }
    mTrafficCars.clear();
    for (float& timer : mLaneSpawnTimers) timer = 0.0f;
}

void cGameWorldVrenn::slowDownAIs() {
    for (cActorVehicleAI* car : mTrafficCars) car->setTopSpeed(car->getTopSpeed() * kCrashSlowDown);
}

void cGameWorldVrenn::StopAICars(bool stop) {
    for (cActorVehicleAI* car : mTrafficCars) car->setMoving(!stop);
}

void cGameWorldVrenn::clearLane(int lane, float fromDistance) {
    for (size_t i = 0; i < mTrafficCars.size();) {
        cActorVehicleAI* car = mTrafficCars[i];
        if (car->getLane() == lane && car->getSplinePos() > fromDistance) {
            car->setMoving(false);
            releaseActor(car);
            mTrafficCars.erase(mTrafficCars.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    for (const shared_ptr<cActor>& actor : getActors()) {
        if (!actor || actor->getState() != eActorState::Created) continue;
        const cClassInfo* info = actor->getClass();
        if (info && info->mName == "cActorRoadObstacle" && -actor->getPosition().z > fromDistance) {
            actor->removeFromWorld();
        }
    }
}

// ---------------------------------------------------------------------------
// Lane enables
// ---------------------------------------------------------------------------

void cGameWorldVrenn::setSpawnEnabledInLane(bool enable, int lane) {
    if (lane < 0 || lane > kLaneCount) return;
    const int first = lane == kLaneCount ? 0 : lane;
    const int last = lane == kLaneCount ? kLaneCount - 1 : lane;
    for (int l = first; l <= last; ++l) {
        mLaneSpawnEnables[l] += enable ? 1 : -1;
        if (mLaneSpawnEnables[l] > 1) mLaneSpawnEnables[l] = 1;
    }
}

bool cGameWorldVrenn::isSpawnEnabledInLane(int lane) const {
    return lane >= 0 && lane < kLaneCount && mLaneSpawnEnables[lane] > 0;
}

void cGameWorldVrenn::resetLaneSpawnValues() {
    for (int32_t& enable : mLaneSpawnEnables) enable = 1;
}

// ---------------------------------------------------------------------------
// Questions from traffic cars
// ---------------------------------------------------------------------------

cActorVehicle* cGameWorldVrenn::isSomebodyBeforeOrBehind(cActorVehicleAI* car, int& direction, float& unused) {
    direction = 0;
    unused = 0.0f;
    if (!car) return nullptr;
    const int lane = car->getLane();
    const float d = car->getSplinePos();
    const float p = mPlayerDistance;
    if (mPlayerCar && getPlayerTrafficLane() == lane && std::fabs(d - p) < kBeforeOrBehind) {
        direction = d - p > 0.0f ? 1 : -1;
        return mPlayerCar;
    }
    // A carrier in the lane stands for the player.
    if (cActorVehicle* carrier = carrierBeforeOrBehind(lane, d, direction)) return carrier;
    cActorVehicle* found = nullptr;
    int firstSign = 0;
    for (cActorVehicleAI* other : mTrafficCars) {
        if (other == car) continue;
        if (other->getLane() != lane && other->getTargetLane() != lane) continue;
        const float od = other->getSplinePos();
        if (std::fabs(d - od) >= kBeforeOrBehind) continue;
        const int sign = od < d ? 1 : -1;
        if (!found) {
            firstSign = sign;
            direction = sign;
        } else if (sign != firstSign) {
            direction = 0;
        }
        found = other;
    }
    return found;
}

void cGameWorldVrenn::isSomebodyNextToMe(cActorVehicleAI* car, bool& lowerTaken, bool& higherTaken) {
    lowerTaken = false;
    higherTaken = false;
    if (!car) return;
    const int lane = car->getLane();
    const float d = car->getSplinePos();
    if (mPlayerCar && std::fabs(d - mPlayerDistance) < kNextToMe) {
        const int playerLane = getPlayerTrafficLane();
        if (playerLane == lane - 1) lowerTaken = true;
        if (playerLane == lane + 1) higherTaken = true;
    }
    for (cActorVehicleAI* other : mTrafficCars) {
        if (other == car || std::fabs(d - other->getSplinePos()) >= kNextToMe) continue;
        if (other->getLane() == lane - 1) lowerTaken = true;
        if (other->getLane() == lane + 1) higherTaken = true;
    }
}

void cGameWorldVrenn::isSomebodyNextToMe(cActorVehicleAI* car, int& side) {
    bool lower = false, higher = false;
    isSomebodyNextToMe(car, lower, higher);
    side = lower == higher ? 0 : (lower ? -1 : 1);
}

bool cGameWorldVrenn::findModelSize(const std::string& file, vec3& size) const {
    for (const sCarModel& entry : mModelSizes) {
        if (entry.file == file) {
            size = entry.size;
            return true;
        }
    }
    return false;
}

void cGameWorldVrenn::keepModelSize(const std::string& file, const vec3& size) {
    vec3 known;
    if (findModelSize(file, known)) return;
    mModelSizes.emplace_back();
    mModelSizes.back().file = file;
    mModelSizes.back().size = size;
}

const uint8_t* cGameWorldVrenn::findMeshRoles(const std::string& file, size_t count) const {
    for (const sCarModel& entry : mModelSizes) {
        if (entry.file == file) return entry.rolesKnown && entry.meshCount == count ? entry.meshRoles : nullptr;
    }
    return nullptr;
}

void cGameWorldVrenn::keepMeshRoles(const std::string& file, const uint8_t* roles, size_t count) {
    if (count > kMaxModelMeshes) return;
    for (sCarModel& entry : mModelSizes) {
        if (entry.file != file || entry.rolesKnown) continue;
        std::copy(roles, roles + count, entry.meshRoles);
        entry.meshCount = count;
        entry.rolesKnown = true;
        return;
    }
}

int cGameWorldVrenn::getOldestSpawnLane() const {
    int oldest = 0;
    for (int lane = 1; lane < kLaneCount; ++lane) {
        if (mLaneSpawnTimers[lane] > mLaneSpawnTimers[oldest]) oldest = lane;
    }
    return oldest;
}

float cGameWorldVrenn::getLanesFurthestCarDist(int lane) const {
    float furthest = 0.0f;
    bool any = false;
    for (const cActorVehicleAI* car : mTrafficCars) {
        if (lane >= 0 && car->getLane() != lane) continue;
        furthest = any ? std::max(furthest, car->getSplinePos()) : car->getSplinePos();
        any = true;
    }
    return furthest;
}

int cGameWorldVrenn::getCarsNeeded() const { return std::min(30, std::max(8, (mDifficultyLevel + 1) * 2)); }

float cGameWorldVrenn::getDistanceFromPlayer(cActorVehicleAI* car) const {
    return car ? std::fabs(car->getSplinePos() - mPlayerDistance) : 0.0f;
}

bool cGameWorldVrenn::isCrossingTraficBeforeMe(float distance, float x, float speed) const {
    // A car that does not move never reaches a crossing.
    if (speed == 0.0f) return false;
    for (const sCrossTrafficInfo& info : mCrossTrafficInfos) {
        const float t = (info.distance - distance) / speed;
        if (!(t > 0.0f)) continue;
        const float c = info.centreX + info.lateralSpeed * t;
        const float v = info.lateralSpeed / speed;
        const float g = 2.0f * std::fabs(v);
        float lo, hi;
        if (info.lateralSpeed > 0.0f) {
            lo = c - info.halfWidth - g;
            hi = c + info.halfWidth + g + 2.0f * v;
        } else {
            lo = c - info.halfWidth - g + 2.0f * v;
            hi = c + info.halfWidth + g;
        }
        if (x > lo && x < hi) return true;
    }
    return false;
}

void cGameWorldVrenn::startOverTake(cActorVehicleAI*) {}

// overTake (a pass, near misses and their points) is in GameWorldScore.cpp.

void cGameWorldVrenn::getLaneDistances(float out[4]) const {
    for (int lane = 0; lane < kLaneCount; ++lane) out[lane] = 1000.0f;
    for (const cActorVehicleAI* car : mTrafficCars) {
        const int lane = car->getLane();
        const float gap = car->getSplinePos() - mPlayerDistance;
        if (lane < 0 || lane >= kLaneCount || gap < 0.0f) continue;
        out[lane] = std::min(out[lane], gap);
    }
}

void cGameWorldVrenn::Horn(int lane, float maxDistance, bool playHorn) {
    if (lane < 0) lane = getPlayerTrafficLane();
    for (cActorVehicleAI* car : mTrafficCars) {
        if (car->getLane() != lane) continue;
        const float d = car->getSplinePos();
        const bool reached = maxDistance < 0.0f ? std::fabs(d - mPlayerDistance) < kHornReach : d < maxDistance;
        if (reached) car->setHonked(true);
    }
    if (playHorn && mPlayerCar) mPlayerCar->Honk();
}
