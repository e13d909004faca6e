// The run world's environment, pre-caching and effects: the theme's
// environment preset and the camera's culling planes, everything a run keeps
// loaded so that it never waits on a file, the speed lines and the sparks at
// the side barrier, the road marker of a new best and the (unused) warning table.
#include "game/gameplay/world/GameWorldVrenn.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundBuffer.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "game/gameplay/actors/CrossTraffic.h"
#include "game/gameplay/vehicles/ActorPlayerCar.h"
#include "game/gameplay/world/PreloadList.h"
#include "game/shell/level/EnvironmentParams.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/Leaderboards.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "game/shell/progress/WordGame.h"
#include "gui/resources/Font.h"
#include "gui/widgets/WidgetSupport.h"
#include "renderer/render_layer/RenderCamera.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderNodePyro.h"

#include <algorithm>
#include <cmath>

using namespace Orvo;

namespace {

const char* const kSpeedLinesModel = "models/effects/speed_lines_side.h3d";
const char* const kSparksModel = "models/effects/sparks.h3d";
const char* const kCarSpeedLinesModel = "models/effects/speed_lines_car.h3d";
const char* const kNewBestModel = "models/etc/new_best.h3d";
const char* const kParticleShader = "pyro_particle.shader";
const char* const kParticleMaterial = "particle.material";
const char* const kPreloadImages[] = {
    "images/HUD/HUD_crash_time.png",
    "images/results_pause_menu/revive_panel.png",
    "images/results_pause_menu/button_skip.png",
    "images/results_pause_menu/button_revive.png",
    // beside the four above, what the HUD shows later in a run: the mission and
    // record banners, the word game's tag
    "images/HUD/HUD_mission_completed.png",
    "images/HUD/HUD_tag_word_game.png",
};
// The bonus labels' font.
const char* const kPreloadFonts[] = {"fonts/font_big.fnt"};
// The sounds the run plays by file name rather than through the sound bank.
const char* const kPreloadSoundFiles[] = {
    "sounds/nearmiss.wav",          "sounds/pickup/coinpick1.wav", "sounds/pickup/coinpick2.wav",
    "sounds/pickup/coinpick3.wav",  "sounds/heli.wav",             "sounds/impact/hit0.wav",
    "sounds/impact/hit1.wav",       "sounds/impact/hit2.wav",      "sounds/impact/hit3.wav",
};

const float kHalfPi = 1.5707964f;
// The car scrapes the barrier from here outwards, steering into it.
const float kSparkEdge = 2.5f;
// Compared with mTilt, which runs from -1 to 1, so a slight lean does not count as steering into
// the barrier.
const float kSparkTilt = 0.05f;
const float kSparkSoundLateralSpeed = 1.0f;
const float kSparkShakeSpeed = 13.9f;
const float kSparkShake = 0.02f;
const float kSparkShakeDecay = 0.7f;
const float kNewBestTime = 5.0f;
const float kWarningTableAhead = 5.0f;

// Loads the file and its geometry at once instead of on first use. A failed load still returns a
// model, so callers that build a node from it check isLoaded first.
cRenderResModel loadedModel(const char* file) {
    cRenderResModel model(file, 0);
    model.loadWithGeometry();
    return model;
}

// The physics description beside a model ("dir/name.h3d" -> "dir/name.xml"),
// into the physics cache when there is one: the first actor of the model would
// read it otherwise.
void cachePhysicsBeside(const std::string& model) {
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    const size_t dot = model.rfind('.');
    const size_t slash = model.rfind('/');
    // A dot before the last slash belongs to a directory name, not to an extension: "a.b/car" has
    // its dot at 1 and its slash at 3 and is skipped.
    if (!meshes || dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
    meshes->loadMesh((model.substr(0, dot) + ".xml").c_str(), 1.0f);
}

// A hidden model node with a fresh material of its own; null (logged) when the model does not load.
cRenderNodeModel* effectNode(cRenderWorld* world, const char* file, cRenderResMaterial& material) {
    // The caller owns the returned node. The material argument is written only on success, and the
    // node starts hidden until setShown turns it on.
    const cRenderResModel model = loadedModel(file);
    if (!model.isLoaded()) {
        cLogger::logInternal(eLogSeverity::AssetError, "cGameWorldVrenn: effect model %s did not load", file);
        return nullptr;
    }
    cRenderNodeModel* node = new cRenderNodeModel(world, model);
    // A zero handle means the renderer made no node. Deleting the wrapper here leaves callers with
    // either a usable node or null.
    if (node->getHandle() == 0) {
        delete node;
        return nullptr;
    }
    material = cRenderResMaterial("", 0);
    node->setMaterial(material);
    node->setNodeFlags(cActorVehicle::kHidden, true);
    return node;
}

void setShown(cRenderNode* node, bool shown) {
    // Null is accepted because an effect whose model did not load has no node.
    if (node) node->setNodeFlags(shown ? cActorVehicle::kShown : cActorVehicle::kHidden, true);
}

}  // namespace

std::string cGameWorldVrenn::msPreloadFile = "etc/preload.json";

// ---- environment

std::string cGameWorldVrenn::getSelectedEnvironment() {
    const cUserData* user = cUserData::getSingleton();
    const cThemeData* themes = cThemeData::getSingleton();
    const cTheme* theme = user && themes ? themes->getThemeByID(user->mSelectedTheme) : nullptr;
    // Without user data, theme data or a matching theme the name is empty, and setupEnv then
    // leaves the scene as it is.
    return theme ? theme->mEnvironment : std::string();
}

void cGameWorldVrenn::setupEnv() {
    const std::string name = getSelectedEnvironment();
    cResourceProject* project = cResourceProject::getSingleton();
    const sEnvironmentParams* params =
        project && !name.empty() ? project->getEnvironmentParams(name.c_str()) : nullptr;
    if (!params) return;
    cRenderNodeLight* sun = params->setup(getRenderWorld());
    if (!sun) return;
    const float* absolute = nullptr;
    sun->getTransformMatrices(nullptr, &absolute);
    // The pointer stays null when no matrix is given, and the old culling offsets are then kept.
    // Elements 8 to 10 are the third column of the column-major matrix.
    if (absolute) {
        // The sun's direction widens the frustum on the sides its shadows fall to.
        const float dx = absolute[8], dy = absolute[9], dz = absolute[10];
        for (float& offset : mCullingOffsets) offset = 0.0f;
        // Only the side the direction points to gets an offset. With dx 0.6 plane 0 moves by 3 and
        // plane 1 by 0; with dx -0.6 it is the other way round.
        mCullingOffsets[0] = std::max(0.0f, dx) * 5.0f;
        mCullingOffsets[1] = std::max(0.0f, -dx) * 5.0f;
        mCullingOffsets[3] = std::max(0.0f, -dy);
        mCullingOffsets[4] = std::max(0.0f, -dz) * 5.0f;
        // The offsets are members, so they are recorded even when there is no camera to receive
        // them now.
        if (mCamera) {
            for (int plane : {0, 1, 3, 4}) mCamera->setFrustumPlaneOffset(plane, mCullingOffsets[plane]);
        }
    }
    // The materials keep the sun's settings; the light node itself is not wanted.
    delete sun;
}

void cGameWorldVrenn::shakeOffset(const float direction[3], float amount, float out[3]) {
    out[0] = out[1] = out[2] = 0.0f;
    const float length =
        std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
    // A direction too short to normalise leaves the zero offset set above. Written as a negation,
    // the test also catches a length that is not a number. Otherwise the direction (3, 0, 4) with
    // amount 0.5 has length 5 and gives (0.3, 0, 0.4).
    if (!(length >= 1e-6f)) return;
    for (int i = 0; i < 3; ++i) out[i] = direction[i] / length * amount;
}

// ---- particle nodes of the actors

cRenderNodePyro* cGameWorldVrenn::takeParticleNode(cGameWorld* world, const char* effect, const char* material) {
    cRenderWorld* render = world ? world->getRenderWorld() : nullptr;
    const cRenderResPyro effectRes(effect, 0);
    const cRenderResMaterial materialRes(material, 0);
    // A null world or a world of another kind casts to null, and the node is then created directly
    // instead of coming from the run's pool. Either way it should go back through
    // giveParticleNode, which knows both cases.
    cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(world);
    if (run && run->mParticleNodes) return run->mParticleNodes->take(render, effectRes, "New Emitter", materialRes);
    return new cRenderNodePyro(render, effectRes, "New Emitter", materialRes);
}

void cGameWorldVrenn::giveParticleNode(cGameWorld* world, cRenderNodePyro* node) {
    if (!node) return;  // (an actor's world may be gone by then: not looked at without a node)
    cGameWorldVrenn* run = dynamic_cast<cGameWorldVrenn*>(world);
    // The pool takes back only nodes that belong to this run's render world; a node from elsewhere
    // would be handed out again in the wrong world. All others are deleted, so the caller must not
    // use the node after this call.
    if (run && run->mParticleNodes && node->getWorld() == run->getRenderWorld()) {
        run->mParticleNodes->give(node);
    } else {
        delete node;
    }
}

size_t cGameWorldVrenn::getKeptParticleNodeCount() const {
    return mParticleNodes ? mParticleNodes->getKeptCount() : 0;
}

// ---- pre-caching

void cGameWorldVrenn::preCacheAll() {
    // The pickups, the plane's sound, the traffic and the letters' physics do not depend on the
    // preload list, so they come first and are still prepared when the list is missing or cannot
    // be read.
    preFillPickups();
    cActorPlane::preCacheSound();
    if (const cGameData* data = cGameData::getSingleton()) {
        cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
        for (const cTrafficVehicleData* traffic : data->getTrafficVehicles()) {
            // The stored handle keeps the model loaded until clearCache; a local one would be gone
            // at the end of the loop.
            mPreloadCache.push_back(loadedModel(traffic->mMesh.c_str()));
            // Its physics description too: the first car of a kind would read it otherwise.
            if (meshes && !traffic->mPhysics.empty() && traffic->mPhysics != "none") {
                meshes->loadMesh(traffic->mPhysics.c_str(), 1.0f);
            }
        }
    }
    // Every letter's body comes from one description at the letters' scale.
    const cWordGame* letters = cWordGame::getSingleton();
    cPhysicsMeshManager* meshes = cPhysicsMeshManager::getSingleton();
    if (letters && meshes && !letters->getPhysicsFile().empty()) {
        meshes->loadMesh(letters->getPhysicsFile().c_str(), kLetterScale);
    }
    cFileManager* files = cFileManager::getSingleton();
    const shared_ptr<cFile> file = files ? files->load(msPreloadFile.c_str()) : shared_ptr<cFile>();
    // Everything after this point is driven by the list or comes with it, so a missing or failed
    // file ends the pre-caching here with just a log line.
    if (!file || file->getStatus() != eFileStatus::Loaded || !file->getData()) {
        cLogger::logInternal(eLogSeverity::ImportantInfo, "cGameWorldVrenn: no %s: only the traffic models are preloaded",
                             msPreloadFile.c_str());
        return;
    }
    cPreloadList list;
    const std::string environment = getSelectedEnvironment();
    if (!list.read(file->getData(), file->getSize(), environment.c_str(), msPreloadFile.c_str())) return;

    // The renderer's loader reads these in its own time; the environment's and the letters' models now.
    for (const std::string& name : list.getEffects()) mPreloadCache.push_back(cRenderResPyro(name.c_str(), 0));
    for (const std::string& name : list.getModels()) {
        mPreloadCache.push_back(cRenderResModel(name.c_str(), 0));
        cachePhysicsBeside(name);
    }
    for (const std::string& name : list.getEnvironmentModels()) {
        mPreloadCache.push_back(loadedModel(name.c_str()));
        cachePhysicsBeside(name);
    }
    if (const cWordGame* words = cWordGame::getSingleton()) {
        const std::string& word = words->getCurrentWord();
        // The word is walked one byte at a time and each byte is looked up as a letter. Characters
        // without a mesh are skipped, and a repeated letter simply adds another handle to the same
        // file.
        for (size_t i = 0; i < word.size(); ++i) {
            const std::string mesh = words->getMeshForLetter(word.substr(i, 1).c_str());
            if (!mesh.empty()) mPreloadCache.push_back(loadedModel(mesh.c_str()));
        }
    }
    if (cSoundData* sounds = cSoundData::getSingleton()) {
        if (cSoundInstance* slot = sounds->createSoundInstance(eSound::Preload)) {
            for (const std::string& alias : list.getSoundAliases()) {
                sounds->addSoundToInstanceByAlias(eSound::Preload, alias.c_str());
            }
            // The slot is cached after the loop, once all aliases of the list have been added to
            // it.
            slot->cache();
        }
    }
    cRenderResShader shader(kParticleShader, 0);
    shader.preloadCombination(0);
    mPreloadCache.push_back(shader);
    // The material every particle node of the run draws with: it would be read
    // again each time the last node using it went.
    cRenderResMaterial particles(kParticleMaterial, 0);
    // The material is read now, before its handle is stored, so the first particle node does not
    // wait for the file.
    particles.loadFromFile();
    mPreloadCache.push_back(particles);
    for (const char* image : kPreloadImages) {
        // An image that does not load is left out, and the pre-caching goes on with the next one.
        if (cImage* loaded = widgetsupport::loadImage(image)) mPreloadImages.push_back(shared_ptr<cImage>(loaded));
    }
    for (const char* font : kPreloadFonts) {
        if (cFont* loaded = widgetsupport::loadFont(font)) mPreloadHeld.push_back(shared_ptr<cSmartPtrBase>(loaded));
    }
    if (cAudioEngine* audio = cAudioEngine::getSingleton()) {
        for (const char* sound : kPreloadSoundFiles) {
            // Fonts and sound buffers share one list through their common base class; the list
            // only holds references so that they stay loaded.
            if (cSoundBuffer* buffer = audio->loadBuffer(sound)) mPreloadHeld.push_back(shared_ptr<cSmartPtrBase>(buffer));
        }
    }
}

// Drops the models, effects, shader and material handles. The images, fonts and sound buffers are
// held in other lists and stay.
void cGameWorldVrenn::clearCache() { mPreloadCache.clear(); }

// ---- speed lines and sparks

void cGameWorldVrenn::createSpeedLines() {
    // Nodes from an earlier call are deleted first, as the assignments below would otherwise lose
    // them.
    deleteSpeedLines();
    mSpeedLineNode = effectNode(getRenderWorld(), kSpeedLinesModel, mSpeedLineMaterial);
    mSparkNode = effectNode(getRenderWorld(), kSparksModel, mSparkMaterial);
    // The car's own lines are a part of its model; their file stays loaded for the run.
    mCarSpeedLinesModel = loadedModel(kCarSpeedLinesModel);
}

void cGameWorldVrenn::deleteSpeedLines() {
    delete mSpeedLineNode;
    mSpeedLineNode = nullptr;
    delete mSparkNode;
    mSparkNode = nullptr;
    // New nodes start hidden, so the shown flag has to go back to 0 with them. If it stayed at 1,
    // the next sparks would look already shown and the new node would never be turned on.
    mSparksShown = 0;
}

void cGameWorldVrenn::updateSpeedLines(float dt) {
    // Paused and counting down, everything here stands still, including the shader time, so the
    // effects resume where they stopped.
    if (mRunState == eRunState::Paused || mRunState == eRunState::CountDown) return;
    const bool crashed = mRunState == eRunState::Crashed;
    const bool speeding = mSpeedingTime > 0.0f;
    if (speeding) {
        // The intensity moves by the frame time, so a full fade takes one second each way. After
        // 0.4 seconds of speeding it is 0.4, and it needs another 0.4 seconds to go out.
        mSpeedLineIntensity = std::min(1.0f, mSpeedLineIntensity + dt);
    } else {
        mSpeedLineIntensity = std::max(0.0f, mSpeedLineIntensity - dt);
    }
    // A crash cuts the lines at once instead of fading them, and the zero also leads to the hiding
    // branch below.
    if (crashed) mSpeedLineIntensity = 0.0f;

    cActorPlayerCar* car = mPlayerCar;
    // The run goes towards negative z, so the node keeps level with the player at minus the
    // travelled distance.
    if (mSpeedLineNode) mSpeedLineNode->setTransform(0.0f, 0.0f, -mPlayerDistance, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // Showing is immediate, but hiding waits until the intensity has reached zero, so the lines
    // stay visible while they fade.
    if (speeding && !crashed) {
        setShown(mSpeedLineNode, true);
        if (car) car->setSpeedLinesOn(true);
    } else if (mSpeedLineIntensity <= 0.0f) {
        setShown(mSpeedLineNode, false);
        if (car) car->setSpeedLinesOn(false);
    }
    // This comes after the branches above because it has to override them: a carried car shows no
    // lines of its own even while speeding.
    if (car && car->isCarried()) car->setSpeedLinesOn(false);

    // Sparks: the car pressed against the barrier while steering into it.
    bool sparks = false;
    if (car && !car->isDead()) {
        const float x = car->getPosition().x;
        // Being at the edge is not enough, the car must also steer outwards. At x 2.6 a tilt of
        // 0.1 gives sparks, while holding left there gives none.
        const bool right = x >= kSparkEdge && (mInputRight != -1 || mTilt > kSparkTilt);
        const bool left = x <= -kSparkEdge && (mInputLeft != -1 || mTilt < -kSparkTilt);
        // The zone query takes the side as a number, 1 for left and 2 for right.
        sparks = (right || left) && !isPlayerInNoSparkZone(x < 0.0f ? 1 : 2);
        if (sparks) {
            if (mSparkNode) {
                const vec3& size = car->getSize();
                const float side = x < 0.0f ? -1.0f : 1.0f;
                const btTransform& t = car->getMatrix();
                // A point in the car's own space carried into the world: half the width to the
                // scraping side, a fifth of the height up and half the length towards negative z,
                // the front. It follows the car's rotation as well as its position.
                const btVector3 corner = t * btVector3(side * 0.5f * size.x, 0.2f * size.y, -0.5f * size.z);
                // The left side's sparks are the right side's mirrored.
                btMatrix3x3 basis = t.getBasis();
                // Multiplying on the right flips the model's own x axis before the car's rotation
                // is applied. On the left of the basis it would mirror along the world's axis
                // instead.
                if (side < 0.0f) basis = basis * btMatrix3x3(-1, 0, 0, 0, 1, 0, 0, 0, 1);
                float m[16];
                btTransform(basis, corner).getOpenGLMatrix(m);
                mSparkNode->setTransformMatrix(m);
            }
            // The sound depends on the sideways speed and the shake on the car's speed, so sparks
            // can show without either of them.
            if (std::fabs(car->getLateralSpeed()) > kSparkSoundLateralSpeed) playSoundSlot(eSound::Hit);
            if (car->getSpeed() > kSparkShakeSpeed) shakeCamera(kSparkShake, kSparkShakeDecay);
        }
    }
    // The node's flags are touched only when the state changes. This stands outside the car check,
    // so a dead or missing car also turns the sparks off.
    if (sparks != (mSparksShown != 0)) {
        setShown(mSparkNode, sparks);
        mSparksShown = sparks ? 1 : 0;
    }

    mSpeedLineTime += dt;
    if (!mSpeedLineMaterial.empty()) {
        // The intensity is written to the three colour channels while alpha stays 1, so the lines
        // fade by brightness: 0.5 draws them at half colour.
        mSpeedLineMaterial.setUniform("diffuseColor", mSpeedLineIntensity, mSpeedLineIntensity, mSpeedLineIntensity,
                                      1.0f, true);
        mSpeedLineMaterial.setUniform("time", mSpeedLineTime, 0.0f, 0.0f, 0.0f, true);
    }
    if (!mSparkMaterial.empty()) mSparkMaterial.setUniform("time", mSpeedLineTime, 0.0f, 0.0f, 0.0f, true);
}

// ---- zone particles

void cGameWorldVrenn::updateZoneParticles() {
    cActorPlayerCar* car = mPlayerCar;
    if (!car) return;
    const sLevelParticleZone* zone = nullptr;
    for (const sLevelParticleZone& z : mParticleZones) {
        // Both ends belong to the zone, so a start of 100 with a length of 50 covers 100 to 150.
        // Where zones overlap, the first in the list wins.
        if (z.start <= mRunDistance && mRunDistance <= z.start + z.length) {
            zone = &z;
            break;
        }
    }
    // Particles need a living car above a tenth of its top speed; with a top speed of 40 that is
    // more than 4. If a condition fails inside the zone, running particles are stopped just as on
    // leaving it.
    if (zone && car->getSpeed() > 0.1f * car->getTopSpeed() && !car->isDead()) {
        car->startZoneParticleEmitting(zone->particle.c_str());
    } else if (car->areZoneParticlesOn()) {
        car->stopZoneParticle();
    }
}

// ---- new-best marker

void cGameWorldVrenn::createNewBest() {
    // The old marker goes first, even in free ride, so a marker from an earlier run does not stay
    // behind in a mode that has none.
    removeNewBest();
    if (mFreeRide) return;
    const cRenderResModel model = loadedModel(kNewBestModel);
    if (!model.isLoaded()) {
        cLogger::logInternal(eLogSeverity::AssetError, "cGameWorldVrenn: %s did not load", kNewBestModel);
        return;
    }
    mNewBestNode = new cRenderNodeModel(getRenderWorld(), model);
    if (mNewBestNode->getHandle() == 0) {
        delete mNewBestNode;
        mNewBestNode = nullptr;
        return;
    }
    // The run goes towards negative z, so z 100 parks the marker behind the start until a record
    // is beaten.
    mNewBestNode->setTransform(-2.5f, 1.0f, 100.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
}

void cGameWorldVrenn::removeNewBest() {
    delete mNewBestNode;
    mNewBestNode = nullptr;
}

void cGameWorldVrenn::updateNewBest(float dt) {
    if (!mNewBestNode) return;
    // The flag lets the marker trigger once. Without a stored record the value is 0 and nothing
    // triggers, and a score equal to the record is not enough.
    if (!mNewBestShown) {
        const cLeaderboards* boards = cLeaderboards::getSingleton();
        const cUserData* user = cUserData::getSingleton();
        const int32_t record = boards ? boards->getRecordForCurrent() : 0;
        if (user && record > 0 && user->mRunScore > record) {
            mNewBestShown = 1;
            mNewBestTimer = kNewBestTime;
        }
    }
    // While the timer runs, the marker is moved along one unit ahead of the player. When it
    // reaches zero the marker stays at its last place and the player drives away from it.
    if (mNewBestTimer > 0.0f) {
        const float z = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
        mNewBestNode->setTransform(-2.5f, 0.1f, z - 1.0f, -kHalfPi, kHalfPi, 0.0f, 1.0f, 1.0f, 1.0f);
        mNewBestTimer = std::max(0.0f, mNewBestTimer - dt);
    }
}

void cGameWorldVrenn::resetNewBest() {
    // A marker still travelling with the player is left alone. Otherwise it is parked at z 100
    // again, while the shown flag stays set, so this call does not let it trigger a second time.
    if (!mNewBestNode || mNewBestTimer > 0.0f) return;
    mNewBestNode->setTransform(0.0f, 0.1f, 100.0f, -kHalfPi, kHalfPi, 0.0f, 1.0f, 1.0f, 1.0f);
}

// ---- warning table

void cGameWorldVrenn::createWarningTable(int) {}

void cGameWorldVrenn::removeWarningTable() {
    delete mWarningTableNode;
    mWarningTableNode = nullptr;
    mWarningTableTimer = 0.0f;
}

void cGameWorldVrenn::updateWarningTable(float dt) {
    if (!mWarningTableNode || mWarningTableTimer <= 0.0f) return;
    const float z = mPlayerCar ? mPlayerCar->getPosition().z : -mPlayerDistance;
    mWarningTableNode->setTransform(0.0f, 0.0f, z - kWarningTableAhead, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 2.0f);
    mWarningTableTimer -= dt;
}
