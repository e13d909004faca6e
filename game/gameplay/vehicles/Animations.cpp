/*
 * Turns a JSON list of clips into animation stages on a render model and runs them by name. create
 * keeps the model, has readAnimations parse the file and binds one resource per stage; update then
 * advances the clips that play and hands their times to the model. The play, stop and reset calls
 * change only a clip's fields, so the model shows the result at the next update. create must come
 * first: without a model update does nothing, and with an empty list no name is found.
 */
#include "game/gameplay/vehicles/Animations.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/File.h"
#include "Core/files/FileManager.h"
#include "Core/files/JsonNode.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"

#include <cstring>

using namespace Orvo;

// ---- cAnimation

cAnimation::cAnimation(int32_t stage, const char* name, const char* file, float length, float speed, bool loop)
    : mStage(stage), mName(name ? name : ""), mFile(file ? file : ""), mLength(length), mSpeed(speed), mLoop(loop) {}

// With length 2 and speed 2, a dt of 0.5 adds 1.0, so the second call reaches 2.0 and ends the
// clip. Without rewind the time stays at or past the length, which is what isFinishedAnimation
// tests.
void cAnimation::update(float dt) {
    if (!mPlaying) return;
    mTime += dt * mSpeed;
    if (mTime < mLength) return;
    if (mLoop) {
        mTime = 0.0f;  // round again
        return;
    }
    if (mRewindAtEnd) {
        mTime = 0.0f;
        mApplyOnce = true;
    }
    mPlaying = false;
}

// ---- cActorAnimation

cActorAnimation::cActorAnimation() = default;

cActorAnimation::~cActorAnimation() = default;

bool cActorAnimation::readAnimations(const void* data, unsigned size, const char* name,
                                     std::vector<std::unique_ptr<cAnimation>>& out) {
    // Emptied before any check, so a failed read leaves no entries of an earlier list.
    out.clear();
    const char* label = name ? name : "";
    if (!data || size == 0) return false;
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root) {
        doc.logError(label, "no document");
        return false;
    }
    json_node list = root.first_child();
    if (list.type() != eJsonType::Array) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: no animation list", label);
        return false;
    }
    // Only accepted entries use up a stage number: if the second of three has no length, the third
    // gets stage 1.
    int32_t stage = 0;
    for (json_node e = list.first_child(); e; e = e.next_sibling()) {
        json_node n = e.child("name");
        json_node f = e.child("file");
        json_node l = e.child("length");
        if (!n || !f || !l) continue;
        json_node speed = e.child("speed");
        json_node loop = e.child("loop");
        out.emplace_back(new cAnimation(stage++, n.value_string(), f.value_string(), l.value_float(),
                                        speed ? speed.value_float() : 1.0f, loop ? loop.value_bool() : false));
    }
    return true;
}

void cActorAnimation::create(cRenderNodeModel* model) {
    mModel = model;
    mAnimations.clear();
    if (mAnimationsFile.empty()) return;
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file = files ? files->load(mAnimationsFile.c_str()) : shared_ptr<cFile>();
    if (!file || !file->isLoaded() || !file->getData() || file->getSize() == 0) {
        cLogger::logInternal(eLogSeverity::AssetError, "File not found:%s", mAnimationsFile.c_str());
        return;
    }
    if (!readAnimations(file->getData(), file->getSize(), mAnimationsFile.c_str(), mAnimations)) return;
    // The list stays filled even without a usable model, so look-ups by name still work; only the
    // stage setup is skipped.
    if (!mModel || mModel->getHandle() == 0) return;
    for (const auto& a : mAnimations) {
        cRenderResAnimation animation(a->mFile.c_str(), 0);
        mModel->setupAnimStage(a->mStage, animation, 0, "", false);
        mModel->setAnimParams(a->mStage, 0.0f, 1.0f);
    }
}

void cActorAnimation::update(float dt) {
    if (!mModel) return;
    for (const auto& a : mAnimations) {
        // mApplyOnce lets a clip that does not play through for one pass: its own update returns
        // at once, its time is sent to the model, and the flag is cleared below.
        if (!a->mPlaying && !a->mApplyOnce) continue;
        a->update(dt);
        mModel->setAnimParams(a->mStage, a->mTime, 1.0f);
        mModel->update(H3DModelUpdateFlags::Animation);
        a->mApplyOnce = false;
    }
}

// The first clip of that name wins. The list owns the result, and the next create destroys it.
cAnimation* cActorAnimation::getAnimationByName(const char* name) const {
    if (!name) return nullptr;
    for (const auto& a : mAnimations) {
        if (a->mName == name) return a.get();
    }
    return nullptr;
}

void cActorAnimation::PlayAnimation(const char* name, bool rewindAtEnd) {
    if (cAnimation* a = getAnimationByName(name)) {
        // The time is left alone, so a clip stopped partway by its own end or never reset goes on
        // from where it stands; call ResetAnimation to begin at 0.
        a->mRewindAtEnd = rewindAtEnd;
        a->mPlaying = true;
    }
}

void cActorAnimation::StopAnimation(const char* name) {
    if (cAnimation* a = getAnimationByName(name)) {
        a->mPlaying = false;
        a->mTime = 0.0f;
        a->mApplyOnce = true;
    }
}

void cActorAnimation::ResetAnimation(const char* name) {
    if (cAnimation* a = getAnimationByName(name)) {
        a->mTime = 0.0f;
        a->mApplyOnce = true;
    }
}

void cActorAnimation::ResetAllAnimations() {
    for (const auto& a : mAnimations) {
        a->mTime = 0.0f;
        a->mApplyOnce = true;
    }
}

bool cActorAnimation::isFinishedAnimation(const char* name) const {
    const cAnimation* a = getAnimationByName(name);
    // An unknown name counts as finished, so a caller waiting for a clip the model lacks is not
    // held up.
    if (!a) return true;
    return a->mTime >= a->mLength && !a->mLoop;
}
