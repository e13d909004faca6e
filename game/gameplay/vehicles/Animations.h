// Model animations played by name. A vehicle lists its animations in a small
// JSON file (relaxed JSON: the root's first member is an array of objects with
// "name", "file" (the animation resource), "length", "speed" (1) and "loop"
// (false)); each listed animation gets the next animation stage of the model.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Orvo {
class cRenderNodeModel;
}

class cAnimation {
public:
    cAnimation(int32_t stage, const char* name, const char* file, float length, float speed, bool loop);

    // While playing: time advances by dt x speed. At the end a looping
    // animation starts over and plays on; any other stops (with "rewind at
    // end" back at 0, applied once more).
    void update(float dt);

    int32_t mStage;
    std::string mName;
    std::string mFile;
    float mTime = 0.0f;
    float mLength;
    float mSpeed;
    bool mLoop;
    bool mPlaying = false;
    bool mApplyOnce = false;
    bool mRewindAtEnd = false;
};

class cActorAnimation {
public:
    cActorAnimation();
    virtual ~cActorAnimation();
    cActorAnimation(const cActorAnimation&) = delete;
    cActorAnimation& operator=(const cActorAnimation&) = delete;

    // Advances the animations that play (or must be applied once) and poses the model.
    virtual void update(float dt);
    // Keeps the model and reads the animations file (when one is set), setting
    // up one stage per animation on the model.
    virtual void create(Orvo::cRenderNodeModel* model);

    void setAnimationsFile(const std::string& file) { mAnimationsFile = file; }
    const std::string& getAnimationsFile() const { return mAnimationsFile; }
    // Reads an animations list without a model: the accepted entries, in stage
    // order. False (logged with `name`) when the text does not parse or has no list.
    static bool readAnimations(const void* data, unsigned size, const char* name,
                               std::vector<std::unique_ptr<cAnimation>>& out);

    void PlayAnimation(const char* name, bool rewindAtEnd);
    // Stops it at time 0; the first frame is shown at the next update.
    void StopAnimation(const char* name);
    void ResetAnimation(const char* name);
    void ResetAllAnimations();
    // True for a name no animation has, or when a non-looping one has reached its end.
    bool isFinishedAnimation(const char* name) const;
    cAnimation* getAnimationByName(const char* name) const;

    size_t getAnimationCount() const { return mAnimations.size(); }
    Orvo::cRenderNodeModel* getAnimatedModel() const { return mModel; }

protected:
    std::vector<std::unique_ptr<cAnimation>> mAnimations;
    std::string mAnimationsFile;
    Orvo::cRenderNodeModel* mModel = nullptr;  // not owned
};
