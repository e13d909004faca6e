/*
 * Shows the car collections as a row of boxes along the x axis and turns swipes, taps and keys
 * into a scroll position. setup builds the camera, background and surroundings, then createBoxes
 * fills mBoxes with the box and car actors. eventHandler moves mScrollOffset under the finger and
 * sets mTargetOffset on release or on a key; updateBoxes, run from update, glides one towards the
 * other, places the actors and works out mCurrentIndex from the result. Box i lies at -kSpacing *
 * i, so it stands in the middle when the scroll offset is kSpacing * i.
 */
#include "game/shell/scenes/CollectionsScene.h"

#include "Core/world/Actor.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/scenes/SceneKit.h"
#include "gui/GuiManager.h"
#include "gui/widgets/Viewport3D.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

using namespace Orvo;

const char* const cGameWorldCollections::kGreyCar = "models/etc/grey_car.h3d";

namespace {

const vec3 kEye(0.06f, 0.29f, -3.406f);
const vec3 kTarget(-0.126f, -0.87f, 10.084f);

// Shared by createBoxes and updateBoxes, so a car keeps its place relative to the box while the
// row scrolls.
vec3 carPosition(const vec3& box, const cVehicleData* vehicle) {
    return vec3(box.x + vehicle->mBoxOffset[0], box.y + vehicle->mBoxOffset[1], box.z + vehicle->mBoxOffset[2]);
}

}  // namespace

// The viewport goes before the camera it was created with. mBoxes holds plain pointers to actors
// added with addActor, so clearing it deletes none of them.
cGameWorldCollections::~cGameWorldCollections() {
    delete mSunLight;
    mSunLight = nullptr;
    if (mViewport) mViewport->removeFromParent();
    mViewport = nullptr;
    mBoxes.clear();
    delete mCamera;
    mCamera = nullptr;
}

void cGameWorldCollections::setup() {
    mCamera = scenekit::createCamera(this, &mViewport, &cGameWorldCollections::eventHandler);
    mBackground = scenekit::addBackground(this, 7.5f);
    setupEnv();
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        if (gui->getFocusHandler()) gui->getFocusHandler()->setEnabled(true);
    }
    createBoxes();
}

void cGameWorldCollections::setupEnv() { scenekit::setupEnv(this, "collections"); }

// Sets both offsets, so updateBoxes finds no distance left to glide. Index 3 gives 12 for both.
void cGameWorldCollections::scrollTo(int32_t index) {
    mCurrentIndex = index;
    mScrollOffset = mTargetOffset = kSpacing * index;
}

// Looks for a shadow named after the model's first sub-mesh: if that is "body", sub-meshes named
// exactly "body_shadow" are hidden. Without a model or a name for the first sub-mesh nothing is
// changed.
void cGameWorldCollections::hideShadows(cActorMesh* actor) {
    cRenderNodeModel* model = actor ? actor->getRenderNode() : nullptr;
    if (!model) return;
    const std::vector<int> meshes = model->getSubMeshIDs(model->getHandle(), true);
    if (meshes.empty() || !model->getMeshName(meshes[0])) return;
    const std::string shadow = std::string(model->getMeshName(meshes[0])) + "_shadow";
    scenekit::hideMeshes(model, [&shadow](const char* name) { return shadow == name; });
}

// The first sub-mesh of each name counts. With n = 3 the box takes the material of
// "collection_box_3". The dynamic_cast turns a null node or another kind of node into an early
// return.
void cGameWorldCollections::changeBoxPic(cRenderNode* node, int32_t n) {
    cRenderNodeModel* model = dynamic_cast<cRenderNodeModel*>(node);
    if (!model) return;
    char wanted[64];
    std::snprintf(wanted, sizeof wanted, "collection_box_%d", n);
    int box = -1, source = -1;
    for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
        const char* name = model->getMeshName(mesh);
        if (!name) continue;
        if (box < 0 && std::strcmp(name, "collection_box") == 0) box = mesh;
        if (source < 0 && std::strcmp(name, wanted) == 0) source = mesh;
    }
    if (box < 0 || source < 0) return;
    model->setMeshMaterial(box, cRenderResMaterial(model->getMeshMaterialID(source)));
}

void cGameWorldCollections::createBoxes() {
    cCollections* collections = cCollections::getSingleton();
    cGameData* data = cGameData::getSingleton();
    if (!collections) return;
    static const char* const kHidden[] = {"brake", "speed_lines_car", "special", nullptr};
    const quat boxTurn = quat(vec3(0.0f, 1.0f, 0.0f), 3.14159265f) * quat(vec3(1.0f, 0.0f, 0.0f), 1.5707963f);
    for (int i = 0; i < collections->getNumCollections(); ++i) {
        cCollection* collection = collections->getCollectionByIndex(i);
        if (!collection) continue;
        sColl record;
        record.collectionID = collection->mID;
        record.baseX = -kSpacing * i;
        const vec3 position(record.baseX, 0.0f, 0.0f);
        cActorMesh* box = new cActorMesh();
        box->setRenderModelFilename(collection->mBoxMesh.c_str());
        box->setPosition(position);
        box->setOrientation(boxTurn);
        if (addActor(box)) {
            record.box = box;
            if (cRenderNodeModel* model = box->getRenderNode()) {
                cRenderResMaterial material("", 0);
                // The "time" uniform carries the collection's mSub here, a number set once, not a
                // running clock.
                material.setUniform("time", static_cast<float>(collection->mSub), 0.0f, 0.0f, 0.0f, true);
                model->setMaterial(material);
                const bool complete = collection->isCollectionCompleted();
                for (int mesh : model->getSubMeshIDs(model->getHandle(), true)) {
                    const char* name = model->getMeshName(mesh);
                    if (name && std::strstr(name, "ribbon")) model->setMeshFlags(mesh, complete ? 0 : 15, true);
                }
            }
        }
        for (int32_t id : collection->getCarsInCollections()) {
            cVehicleData* vehicle = data ? data->getVehicleByID(id) : nullptr;
            if (!vehicle) continue;
            cActorMesh* car = new cActorMesh();
            // A locked car differs in its model alone: the grey one still gets this vehicle's box
            // offset and scale.
            car->setRenderModelFilename(collections->isCarUnlocked(id) ? vehicle->getChassisMesh().c_str() : kGreyCar);
            car->setPosition(carPosition(position, vehicle));
            car->setOrientation(quat(vec3(0.0f, 1.0f, 0.0f), 1.2217305f));
            if (!addActor(car)) continue;
            car->setScale(vehicle->mBoxScale);
            hideShadows(car);
            scenekit::hideMeshesContaining(car->getRenderNode(), kHidden);
            // cars and carIDs share an index, by which updateBoxes finds a car's vehicle, so both
            // grow together and only after addActor has succeeded.
            record.cars.push_back(car);
            record.carIDs.push_back(id);
        }
        mBoxes.push_back(record);
    }
}

void cGameWorldCollections::update(float dt) {
    cGameWorld::update(dt);
    scenekit::updateCamera(mCamera, mBackground, kEye, kTarget);
    updateBoxes(dt);
    if (mTouchID >= 0) mHoldTime += dt;
}

void cGameWorldCollections::updateBoxes(float dt) {
    const float k = scenekit::windowScale();
    const int n = static_cast<int>(mBoxes.size());
    if (mTouchID < 0) {
        const float d = std::fabs(mTargetOffset - mScrollOffset);
        // Covers 8 times the remaining distance per second, but at least 0.2, so the row slows
        // down near the target and still arrives. With k = 1, d = 1 and dt = 0.01 the step is
        // 0.08. min and max keep it from passing the target.
        if (d > 0.02f * k) {
            const float step = dt * std::max(0.2f, 8.0f * d) * k;
            mScrollOffset = mTargetOffset > mScrollOffset ? std::min(mTargetOffset, mScrollOffset + step)
                                                          : std::max(mTargetOffset, mScrollOffset - step);
        }
    } else {
        // Smoothed finger speed: a steady 5 reads 2, 3.2 and 3.92 in successive frames, so one
        // jerky frame counts for little. A frame with a dt of 0 is left out, as it would divide by
        // zero.
        if (dt > 0.0f) mDragSpeed += 0.4f * ((mLatestX - mPreviousX) / dt * k * 0.005f - mDragSpeed);
        mPreviousX = mLatestX;
    }
    // The row can be pulled 1.5 before the first box and 2 past the last; after the release the
    // glide to mTargetOffset brings it back.
    mScrollOffset = std::min(kSpacing * (n - 1) + 2.0f, std::max(-1.5f, mScrollOffset));
    cGameData* data = cGameData::getSingleton();
    int32_t current = -1;
    for (int i = 0; i < n; ++i) {
        sColl& record = mBoxes[i];
        const float x = record.baseX + mScrollOffset;
        const vec3 position(x, 0.0f, 0.0f);
        if (record.box) {
            const vec3 p = record.box->getPosition();
            record.box->setPosition(vec3(x, p.y, p.z));
        }
        for (size_t c = 0; c < record.cars.size(); ++c) {
            cVehicleData* vehicle = data ? data->getVehicleByID(record.carIDs[c]) : nullptr;
            if (vehicle) record.cars[c]->setPosition(carPosition(position, vehicle));
        }
        // Two boxes can lie in this range and the later one wins, which puts the change halfway
        // between them. At offset 1 the first two boxes are at 1 and -3, so 0 is current; at
        // offset 3 they are at 3 and -1, so 1 is.
        if (x > -2.0f && x < 4.0f) current = i;
    }
    mCurrentIndex = current >= 0 ? current : 0;
}

bool cGameWorldCollections::eventHandler(cWidget*, sGuiEvent& event) {
    const float w = scenekit::windowWidth();
    const int n = static_cast<int>(mBoxes.size());
    switch (event.type) {
        case eGuiEventType::TouchBegin: {
            if (mTouchID >= 0) break;
            const sGuiVec2 p = event.getTouchPosition();
            mTouchID = event.getTouchSlot();
            mLastTouch[0] = mTouchDown[0] = p.x;
            mLastTouch[1] = mTouchDown[1] = p.y;
            mPreviousX = mLatestX = p.x;
            mDragSpeed = 0.0f;
            mHoldTime = 0.0f;
            mStartIndex = mCurrentIndex;
            break;
        }
        case eGuiEventType::TouchMove: {
            if (mTouchID < 0 || event.getTouchSlot() != mTouchID) break;
            const sGuiVec2 p = event.getTouchPosition();
            mLatestX = p.x;
            mScrollOffset += (mLastTouch[0] - p.x) * (960.0f / w) * 0.005f;
            mLastTouch[0] = p.x;
            mLastTouch[1] = p.y;
            break;
        }
        case eGuiEventType::TouchEnd:
        case eGuiEventType::TouchCancel: {
            if (mTouchID < 0 || event.getTouchSlot() != mTouchID) break;
            const sGuiVec2 p = event.getTouchPosition();
            mTouchID = -1;
            mLatestX = p.x;
            const float dx = p.x - mTouchDown[0], dy = p.y - mTouchDown[1];
            if (mHoldTime < 0.5f && std::sqrt(dx * dx + dy * dy) < 25.0f) mPickFlag = 1;
            // Counted from the box that was current at touch down, since mCurrentIndex changes
            // during the drag; one swipe therefore moves at most one box. The neighbour is taken
            // past 2 units, half of kSpacing, or above a speed of 2. A finger moving right has a
            // positive speed and leads to the previous box.
            const int e = mStartIndex;
            int next = e;
            if (mScrollOffset < kSpacing * e - 2.0f || mDragSpeed > 2.0f) next = std::max(0, e - 1);
            if (mScrollOffset > kSpacing * e + 2.0f || mDragSpeed < -2.0f) next = std::min(n - 1, e + 1);
            mTargetOffset = kSpacing * std::max(0, next);
            break;
        }
        case eGuiEventType::KeyDown:
        case eGuiEventType::JoyButtonDown: {
            const bool key = event.type == eGuiEventType::KeyDown;
            // Key events carry their code in value 1, controller events in value 2. Steps count
            // from the box in the middle, so a second press early in the glide sets the same
            // target again.
            const int32_t code = key ? event.getInt(1) : event.getInt(2);
            if ((key && code == 292) || (!key && code == 4))
                mTargetOffset = kSpacing * std::max(0, std::min(n - 1, mCurrentIndex + 1));
            if ((key && code == 291) || (!key && code == 3)) mTargetOffset = kSpacing * std::max(0, mCurrentIndex - 1);
            if ((key && code == 278) || (!key && code == 1)) mPickFlag = 1;
            break;
        }
        default:
            break;
    }
    return true;
}
