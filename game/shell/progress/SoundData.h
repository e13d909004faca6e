// The sound bank: the game's sound ids (eSound) map to slots, each holding
// one or more variants found by alias in "sounds/soundbank.xml". A slot
// plays one variant at a time (chosen at random), keeps its buffers loaded,
// fades in and out and plays delayed; update applies fades, delays and the
// variants' volumes. The audio itself is the engine's audio engine. A
// missing bank leaves every slot empty and silent. Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "Core/SmartPtr.h"

#include <map>
#include <string>
#include <vector>

namespace Orvo {
class cSoundBuffer;
class cSoundSource;
}  // namespace Orvo

struct eSound {
    enum Enum {
        PassByFast = 2,
        Explode = 3,
        CoinPickup = 4,
        Honk = 7,
        TrainHorn = 8,
        Hit = 9,
        Multiplier = 10,
        LetterPick = 11,
        PlaneFlyBy = 12,
        Jump = 13,
        Suspension = 14,
        DailyBonus = 15,
        CoinWin = 16,
        MissionDone = 18,
        PrizeBox = 19,
        Bark = 20,
        Meow = 21,
        TankShot = 22,
        Roar = 23,
        PoliceSiren = 24,
        MedievalHonk = 25,
        TruckPickup = 26,
        Preload = 27,
    };
};

// One variant: a sound file with its volume.
class cSound {
public:
    static cSound* create(const char* file, const char* alias, float volume, float factor);

    std::string mAlias;
    std::string mFile;
    float mVolume = 0.0f;
    float mFactor = 1.0f;  // not read by the game
};

class cSoundData;

// One slot.
class cSoundInstance {
public:
    // Plays waiting at once on one slot: room for this many is made with the slot.
    static constexpr size_t kDelayRoom = 4;

    cSoundInstance() { mDelays.reserve(kDelayRoom); }
    static cSoundInstance* create();
    static cSoundInstance* createWithSound(cSound* sound);
    ~cSoundInstance();

    // Nothing while the last source still plays; otherwise a random variant.
    void play(bool loop, bool fadeIn, float fadeSpeed);
    void stop(bool fadeOut, float fadeSpeed);
    void update(float dt);
    // Loads every variant's buffer.
    void cache();
    // Unloads every kept buffer.
    void release();
    void done();
    void addSound(cSound* sound);
    // The next variant index: random, or the following one.
    void next(bool random);
    // A play `seconds` from now (at an update).
    void addDelay(float seconds) {
        mDelays.push_back(seconds);
        wake();
    }
    // Whether an update has anything to do: a play waiting, a fade, or a playing
    // source to give its volume. The bank updates only such slots.
    bool needsUpdate() const;

    const std::vector<cSound*>& getSounds() const { return mSounds; }
    Orvo::cSoundSource* getSource() const { return mSource.get(); }
    const std::vector<Orvo::cSoundBuffer*>& getBuffers() const { return mBuffers; }
    const std::vector<float>& getDelays() const { return mDelays; }
    float getFadeLevel() const { return mFadeLevel; }
    bool isFadingIn() const { return mFadingIn; }
    bool isFadingOut() const { return mFadingOut; }
    cSound* getCurrentSound() const { return mCurrent; }

private:
    friend class cSoundData;
    void keepBuffer(Orvo::cSoundBuffer* buffer);
    // Puts the slot on its bank's list of slots to update.
    void wake();

    std::vector<cSound*> mSounds;  // borrowed from the bank
    Orvo::weak_ptr<Orvo::cSoundSource> mSource;
    std::vector<Orvo::cSoundBuffer*> mBuffers;  // the audio engine's cache holds them
    std::vector<float> mDelays;
    float mFadeLevel = 1.0f;
    bool mFadingIn = false;
    bool mFadingOut = false;
    float mFadeSpeed = 1.0f;
    cSound* mCurrent = nullptr;
    int mIndex = 0;
    cSoundData* mBank = nullptr;  // the bank that holds the slot, if any
    int mId = 0;                  // its id there
    bool mAwake = false;          // on the bank's list of slots to update
};

class cSoundData : public cSingleton<cSoundData> {
public:
    cSoundData();
    ~cSoundData();

    // Reads the bank file through the file manager; false when it is missing
    // or has no root element.
    bool initWithFile(const char* path);
    bool initWithMemory(const void* data, unsigned size, const char* name);
    bool isLoaded() const { return mLoaded; }

    cSound* getSoundByAlias(const char* alias) const;
    cSoundInstance* getSoundInstance(eSound::Enum id) const;
    cSoundInstance* createSoundInstance(eSound::Enum id);
    // The slot of `id` with the sound of each alias of the null-terminated list added.
    cSoundInstance* createSoundInstanceWithSoundsByAlias(eSound::Enum id, const char* alias, ...);
    void addSoundToInstanceByAlias(eSound::Enum id, const char* alias);
    void addSoundInstance(eSound::Enum id, cSoundInstance* slot);
    void update(float dt);
    void done();

    const std::vector<cSound*>& getSounds() const { return mSounds; }

private:
    friend class cSoundInstance;
    void adopt(int id, cSoundInstance* slot);
    void wake(cSoundInstance* slot);

    bool mLoaded = false;
    std::map<int, cSoundInstance*> mSlots;  // owned
    // The slots with something to do at an update, in id order (the order of the
    // slots' random draws); woken by a play, a delay or a fade, dropped by the update
    // that finds them idle. Room for every slot is made as slots are added.
    std::vector<cSoundInstance*> mAwake;
    std::vector<cSoundInstance*> mWokenInUpdate;  // woken while the list is walked
    bool mUpdating = false;
    std::vector<cSound*> mSounds;           // owned, in file order
};
