// A small driver policy for scripted runs: the throttle held on its button,
// lane changes by keys 3 and 4 or by touches on the arrows, out of the way of
// traffic cars, the trailer truck and lethal road obstacles, and the brake for
// a slower car ahead. Its inputs go out through two hooks (a touch at a GUI
// point, y up, on a slot; a key), so the in-process scripted run and the Java
// host's test library queue them as the platform does. It reads the run
// world and decides from it alone, so a run it drives is as repeatable as the
// world.
#pragma once

#include "game/gameplay/actors/Pickups.h"
#include "Core/physics/BulletRigidBody.h"
#include "game/gameplay/actors/RoadObstacle.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/vehicles/ActorVehicleAI.h"
#include "game/gameplay/vehicles/Carriers.h"
#include "game/gameplay/world/GameWorldVrenn.h"
#include "gui/Widget.h"
#include "platform/android/jni/AppEvent.h"
#include "tools/content/GameDataContent.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace scriptedrun {

class cRunDriver {
public:
    typedef std::function<void(int32_t type, const Orvo::sGuiVec2& point, uint32_t slot)> tTouch;
    typedef std::function<void(bool down, uint32_t code)> tKey;
    enum eSteer { None, Left, Right };

    cRunDriver(tTouch touch, tKey key) : mTouch(std::move(touch)), mKey(std::move(key)) {}

    // Forgets what it held (a new run).
    void reset() {
        steering = None;
        steeringByTouch = false;
        braking = false;
        target = -1;
        rampLane = -1;
        obstaclesFrame = -1;
        mFrame = 0;
    }
    void setWorld(cGameWorldVrenn* world) { mWorld = world; }
    // Numbers the frames, so the obstacle list is gathered once a frame.
    void setFrame(int frame) { mFrame = frame; }

    // A control button's place on the screen.
    Orvo::sGuiVec2 controlPoint(int32_t tag) const {
        Orvo::cWidget* button = mWorld ? mWorld->getControlButton(tag) : nullptr;
        if (!button || !mWorld->getControlLayer()) return Orvo::sGuiVec2(0.0f, 0.0f);
        return mWorld->getControlLayer()->convertToWorldSpace(button->getPosition());
    }
    void holdThrottle() {
        cGameWorldVrenn* w = mWorld;
        if (!w || braking || w->mInputThrottle >= 0 || w->getRunState() != eRunState::Running) return;
        mTouch(eAppEvent::TouchBegan, controlPoint(cGameWorldVrenn::eControlTag::Throttle), 1);
    }
    void steer(eSteer want, bool byTouch) {
        if (want == steering && byTouch == steeringByTouch) return;
        // Let go of what is held.
        if (steering != None) {
            if (steeringByTouch) {
                mTouch(eAppEvent::TouchEnded,
                       controlPoint(steering == Left ? cGameWorldVrenn::eControlTag::Left : cGameWorldVrenn::eControlTag::Right),
                       2);
            } else {
                mKey(false, steering == Left ? 3 : 4);
            }
        }
        steering = want;
        steeringByTouch = byTouch;
        if (want == None) return;
        if (byTouch) {
            mTouch(eAppEvent::TouchBegan,
                   controlPoint(want == Left ? cGameWorldVrenn::eControlTag::Left : cGameWorldVrenn::eControlTag::Right), 2);
        } else {
            mKey(true, want == Left ? 3 : 4);
        }
    }
    // The brake on its button in place of the throttle, or back.
    void brake(bool on) {
        if (on == braking) return;
        braking = on;
        if (on) {
            mTouch(eAppEvent::TouchEnded, controlPoint(cGameWorldVrenn::eControlTag::Throttle), 1);
            mTouch(eAppEvent::TouchBegan, controlPoint(cGameWorldVrenn::eControlTag::Brake), 4);
        } else {
            mTouch(eAppEvent::TouchEnded, controlPoint(cGameWorldVrenn::eControlTag::Brake), 4);
        }
    }
    // Lets go of the steering and the brake.
    void release() {
        steer(None, false);
        brake(false);
    }
    // Steers toward the centre of traffic lane `lane`: the key is let go where the car,
    // whose yaw falls back at 0.9 rad/s once no key is held, comes to rest on it, and
    // whenever the yaw passes 0.07 (a car turned further sweeps its corners into the
    // lane beyond).
    void steerToLane(int lane, bool byTouch) {
        cActorPlayerCar* car = mWorld ? mWorld->getPlayerCar() : nullptr;
        if (!car) return;
        const float x = cGameWorldVrenn::getTrafficLaneX(lane);
        const float lateral = car->getLateralSpeed();
        const float rest = car->getPosition().x + 0.5f * lateral * std::abs(car->getYaw()) / 0.9f;
        eSteer want = rest < x - 0.06f ? Right : rest > x + 0.06f ? Left : None;
        const bool turned = std::abs(car->getYaw()) > 0.07f;
        if (turned && ((want == Right && lateral > 0.0f) || (want == Left && lateral < 0.0f))) want = None;
        steer(want, byTouch);
    }
    // Whether traffic lane `lane` holds something to run into from `from` to `to` metres
    // ahead: a traffic car in it or moving into it, the trailer truck, or a lethal road
    // obstacle not yet hit (up to `obstaclesTo` when that is further).
    bool laneBlocked(int lane, float from, float to, float obstaclesTo = 0.0f) {
        cGameWorldVrenn* w = mWorld;
        const float p = w->getPlayerDistance();
        const float x = cGameWorldVrenn::getTrafficLaneX(lane);
        auto within = [&](float z) { return -z - p >= from && -z - p <= to; };
        for (cActorVehicleAI* car : w->mTrafficCars) {
            if (!within(car->getPosition().z)) continue;
            // A wreck lies where it lies; its lanes are those it drove in.
            const bool wreck = car->isDynamic() || car->isDead();
            if ((!wreck && (car->getLane() == lane || car->getTargetLane() == lane)) ||
                std::abs(car->getPosition().x - x) < 1.0f) {
                return true;
            }
        }
        if (w->mTrailer && within(w->mTrailer->getPosition().z) && std::abs(w->mTrailer->getPosition().x - x) < 1.2f) {
            return true;
        }
        if (obstaclesFrame != mFrame) {
            obstaclesFrame = mFrame;
            obstacles.clear();
            for (const Orvo::shared_ptr<Orvo::cActor>& actor : w->getActors()) {
                const cActorRoadObstacle* obstacle = dynamic_cast<const cActorRoadObstacle*>(actor.get());
                if (obstacle && obstacle->getIsLethal() && !obstacle->isDynamic()) {
                    // Half the car, half the obstacle (a barrier spans two lanes, a buoy is small) and a margin.
                    const float reach = 0.5f + (obstacle->getIsBarrier() ? 1.5f : 0.25f) + 0.2f;
                    obstacles.push_back({obstacle->getPosition().x, obstacle->getPosition().z, reach});
                }
            }
        }
        for (const sObstacle& o : obstacles) {
            const float ahead = -o.z - p;
            if (ahead >= from && ahead <= std::max(to, obstaclesTo) && std::abs(o.x - x) < o.reach) return true;
        }
        return false;
    }
    // A slower traffic car ahead, its body overlapping the car's sideways or moving over
    // into the car's way (a lane change, once begun, is driven to its end), that the car
    // reaches within `seconds`.
    bool closingOnCarAhead(float seconds) {
        cGameWorldVrenn* w = mWorld;
        cActorPlayerCar* player = w->getPlayerCar();
        const float p = w->getPlayerDistance();
        const float px = player->getPosition().x;
        for (cActorVehicleAI* car : w->mTrafficCars) {
            const float ahead = -car->getPosition().z - p;
            // A wreck goes as its body goes (its speed value is the one it drove with).
            const bool wreck = car->isDynamic() || car->isDead();
            const Orvo::BulletRigidBody* bone = wreck ? car->getBone() : nullptr;
            const float speed = !wreck ? car->getSpeed() : bone ? -bone->getLinearVelocity().z() : 0.0f;
            const float closing = player->getSpeed() - speed;
            const float reach = 0.5f * (player->getWidth() + car->getWidth()) - 0.4f + 0.2f;  // the bodies, and a margin
            float side = std::abs(car->getPosition().x - px);
            if (car->getTargetLane() >= 0 && !car->isDynamic() && !car->isDead()) side = std::min(side, std::abs(cGameWorldVrenn::getTrafficLaneX(car->getTargetLane()) - px));
            if (ahead > 0.0f && closing > 0.0f && side < reach &&
                ahead < 0.5f * (player->getLength() + car->getLength()) + seconds * closing) {
                return true;
            }
        }
        return false;
    }
    // The lane to drive in: `want` when it and the lanes on the way are free 40 m ahead
    // (crossing lanes takes a few seconds, in which the car closes on slower traffic),
    // else the own lane when free, else the nearest free one; the nearer looks only
    // find a way out of a blocked lane.
    int chooseLane(int want) {
        cGameWorldVrenn* w = mWorld;
        const int own = std::min(3, std::max(0, w->getLaneForX(w->getPlayerCar()->getPosition().x) - 1));
        // The lanes on the way must be free beside the car too, the own lane only ahead. The
        // own lane and the one to end in must also be free of lethal obstacles as far as
        // kObstacleLook; a lane the car only crosses, until the car is clear of it: it
        // crosses at a yaw of about 0.07 (steerToLane), 0.07 sideways a metre, and is clear
        // 1.2 (its and an obstacle's half widths) beyond the lane's centre. So a barrier
        // across two lanes can be left by the far side while it is still far, and a road
        // block's buoy close ahead is not driven through.
        const float px = w->getPlayerCar()->getPosition().x;
        auto free = [&](int to, float ahead) {
            if (to < 0 || to > 3) return false;
            if (to == own) return !laneBlocked(own, 1.0f, ahead, kObstacleLook);
            for (int l = std::min(own, to); l <= std::max(own, to); ++l) {
                const float crossed = (std::abs(cGameWorldVrenn::getTrafficLaneX(l) - px) + 1.2f) / 0.07f;
                if (l != own && laneBlocked(l, -7.0f, ahead, l == to ? kObstacleLook : crossed)) return false;
            }
            return true;
        };
        for (float ahead : {40.0f, 20.0f, 10.0f}) {
            if (want >= 0 && ahead == 40.0f && free(want, ahead)) return want;
            if (free(own, ahead)) return own;
            for (int d = 1; d <= 3; ++d) {
                if (free(own - d, ahead)) return own - d;
                if (free(own + d, ahead)) return own + d;
            }
        }
        return target >= 0 ? target : own;
    }
    // The drive between the events: the lane of the script's ramp while it lies ahead,
    // else of the next coin or letter ahead, else a lane change every 150 m between
    // traffic lanes 1 and 2, out of the way of the traffic.
    void drive(bool byTouch) {
        cGameWorldVrenn* w = mWorld;
        const float d = w->getRunDistance();
        int coinLane = -1;
        float nearest = 1e9f;
        for (const cActorCoin* coin : w->getCoins()) {
            const float ahead = coin->getRunDistance() - d;
            if (ahead > 2.0f && ahead < nearest) {
                nearest = ahead;
                coinLane = coin->getLane();
            }
        }
        for (const cActorLetter* letter : w->getLetters()) {
            const float ahead = letter->getRunDistance() - d;
            if (ahead > 2.0f && ahead < nearest) {
                nearest = ahead;
                coinLane = letter->getLaneIndex() - 1;  // a lane-table index
            }
        }
        // Lane changes only once the car has settled in its lane.
        const bool settled = target < 0 || this->settled();
        if (rampLane >= 0 && w->getPlayerDistance() > rampDistance + 2.0f) rampLane = -1;
        const int want = rampLane >= 0 ? rampLane : coinLane >= 0 ? coinLane : (static_cast<int>(d / 150.0f) % 2 == 0 ? 1 : 2);
        if (settled || laneBlocked(target, -7.0f, 40.0f, kObstacleLook)) target = chooseLane(want);
        // Brake for a slower car ahead that the car would otherwise run into (sooner when it
        // stays in its lane).
        const int own = std::min(3, std::max(0, w->getLaneForX(w->getPlayerCar()->getPosition().x) - 1));
        brake(closingOnCarAhead(target == own ? 1.2f : 0.6f));
        steerToLane(target, byTouch);
    }
    // The car drives in the lane it steered for (or has none yet).
    bool settled() const {
        return target >= 0 && mWorld && mWorld->getPlayerCar() &&
               std::abs(mWorld->getPlayerCar()->getPosition().x - cGameWorldVrenn::getTrafficLaneX(target)) < 0.1f;
    }
    // Steers into the lane of the nearest traffic car ahead that the car closes on, the
    // brake let go: the crash of a scripted run. A wreck is passed by (running into one is
    // no crash), and so is a car as fast as the player's, which it would never reach; a car
    // changing lanes is met in the lane it goes to. Without such a car the car keeps its lane.
    void seekTraffic() {
        cGameWorldVrenn* w = mWorld;
        cActorPlayerCar* player = w->getPlayerCar();
        if (!player) return;
        brake(false);
        const float d = w->getPlayerDistance();
        float best = 1e9f;
        for (cActorVehicleAI* car : w->mTrafficCars) {
            if (car->isDynamic() || car->isDead() || car->getSpeed() > player->getSpeed() - 1.0f) continue;
            const float ahead = -car->getPosition().z - d;
            if (ahead > 4.0f && ahead < best) {
                best = ahead;
                target = car->getTargetLane() >= 0 ? car->getTargetLane() : w->getLaneForX(car->getPosition().x) - 1;
            }
        }
        if (target < 0) target = std::min(3, std::max(0, w->getLaneForX(player->getPosition().x) - 1));
        steerToLane(target, false);
    }
    // Keeps to lane `lane` (traffic index) until the car passes `distance` (a ramp placed there).
    void keepToRamp(int lane, float distance) {
        rampLane = lane;
        rampDistance = distance;
    }

    eSteer steering = None;
    bool steeringByTouch = false;
    bool braking = false;
    int target = -1;

private:
    // A road block shows 50 m ahead and more; a barrier across two lanes takes the car
    // seconds to steer around, so lethal obstacles are looked for this far ahead.
    static constexpr float kObstacleLook = 60.0f;
    struct sObstacle {
        float x, z, reach;
    };
    tTouch mTouch;
    tKey mKey;
    cGameWorldVrenn* mWorld = nullptr;
    int mFrame = 0;
    int rampLane = -1;  // the traffic lane of the script's ramp while it lies ahead
    float rampDistance = 0.0f;
    std::vector<sObstacle> obstacles;  // the lethal road obstacles of frame `obstaclesFrame`
    int obstaclesFrame = -1;
};

// One traffic car passed while running: its model's width, the lateral gap
// between the two cars' boxes then, whether it drove in the lane next to the
// player's, and whether that frame played the near-miss sound.
struct sPass {
    int frame;
    float width, gap;
    bool besideLane, inAir, nearMiss;
    bool wrecked;  // no overtake is scored for a wreck
    int passesInFrame;
    // Of the narrow traffic model (the content's two widths, each with its soft shadow's 0.4).
    bool narrow() const { return width < 0.5f * (orvocontent::kTrafficNarrowWidth + orvocontent::kTrafficWideWidth) + 0.4f; }
    // A pass in the next lane that the near-miss rule judged.
    bool judged() const { return besideLane && !inAir && !wrecked; }
};

// Finds the traffic cars passed in a frame (call after each frame).
class cPassWatch {
public:
    void reset() { mPassed.clear(); }
    void frame(cGameWorldVrenn* w, int frame, bool nearMissSound, std::vector<sPass>& out) {
        cActorPlayerCar* player = w->getPlayerCar();
        const bool running = w->getRunState() == eRunState::Running;
        std::vector<const cActorVehicleAI*> passedNow;
        const size_t first = out.size();
        for (const cActorVehicleAI* car : w->mTrafficCars) {
            if (!car->isPassed()) continue;
            passedNow.push_back(car);
            if (!running || !player || std::find(mPassed.begin(), mPassed.end(), car) != mPassed.end()) continue;
            sPass p;
            p.frame = frame;
            p.width = car->getWidth();
            p.gap = std::abs(car->getPosition().x - player->getPosition().x) - 0.5f * (player->getWidth() + p.width);
            p.besideLane = std::abs(car->getLane() - (w->getLaneForX(player->getPosition().x) - 1)) == 1;
            // Off the road: a jump, or carried (no near miss or overtake is scored then).
            p.inAir = player->getJumpHeight() > 0.0f || player->isCarried();
            p.wrecked = car->isDynamic() || car->isDead();
            p.nearMiss = nearMissSound;
            out.push_back(p);
        }
        for (size_t i = first; i < out.size(); ++i) out[i].passesInFrame = static_cast<int>(out.size() - first);
        mPassed.swap(passedNow);
    }

private:
    std::vector<const cActorVehicleAI*> mPassed;  // the traffic cars passed as of the last frame
};

}  // namespace scriptedrun
