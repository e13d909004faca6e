/*
 * Plays sounds through slots, each with a set of variants and one current source. cSoundData reads
 * the sounds from XML, finds them by alias and keeps the slots by id; adopt links a slot to the
 * bank, so that play and a fading stop can put it on the awake list. update walks that list alone,
 * running delays, fades and volume, and drops slots that have gone idle. Load the bank before
 * filling slots by alias, since an unknown alias adds nothing.
 */
#include "game/shell/progress/SoundData.h"

#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundBuffer.h"
#include "Core/audio/SoundSource.h"
#include "game/shell/progress/DataFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

using namespace Orvo;

cSound* cSound::create(const char* file, const char* alias, float volume, float factor) {
    cSound* s = new cSound();
    s->mFile = file ? file : "";
    s->mAlias = alias ? alias : "";
    s->mVolume = volume;
    s->mFactor = factor;
    return s;
}

cSoundInstance* cSoundInstance::create() { return new cSoundInstance(); }

cSoundInstance* cSoundInstance::createWithSound(cSound* sound) {
    cSoundInstance* slot = new cSoundInstance();
    slot->addSound(sound);
    return slot;
}

cSoundInstance::~cSoundInstance() = default;

// Null and repeated sounds are ignored, so a failed alias lookup is harmless here and each variant
// is equally likely to be drawn.
void cSoundInstance::addSound(cSound* sound) {
    if (sound && std::find(mSounds.begin(), mSounds.end(), sound) == mSounds.end()) mSounds.push_back(sound);
}

// With one sound or none the index is 0 and no random number is used up. In turn, three sounds go
// 0, 1, 2, 0.
void cSoundInstance::next(bool random) {
    const int count = static_cast<int>(mSounds.size());
    if (count <= 1) {
        mIndex = 0;
    } else if (random) {
        mIndex = static_cast<int>(lrand48() % count);
    } else {
        mIndex = (mIndex + 1) % count;
    }
}

void cSoundInstance::keepBuffer(cSoundBuffer* buffer) {
    if (buffer && std::find(mBuffers.begin(), mBuffers.end(), buffer) == mBuffers.end()) mBuffers.push_back(buffer);
}

void cSoundInstance::play(bool loop, bool fadeIn, float fadeSpeed) {
    if (mSounds.empty()) return;
    // The variant is drawn on every request, also while the slot still plays:
    // whether a sound has ended depends on the audio device's clock, and the
    // game's random sequence must not.
    next(true);
    cSoundSource* last = mSource.get();
    if (last && last->isPlaying()) return;  // a slot never overlaps itself
    // Kept apart from mIndex, which moves on with every request: update needs the volume of the
    // sound that is really playing.
    mCurrent = mSounds[static_cast<size_t>(mIndex)];
    cAudioEngine* audio = cAudioEngine::getSingleton();
    cSoundBuffer* buffer = audio ? audio->loadBuffer(mCurrent->mFile.c_str()) : nullptr;
    if (!buffer || buffer->getBufferID() == 0) return;
    keepBuffer(buffer);
    cSoundSource* source = audio->playSound(buffer, loop ? static_cast<unsigned>(eSoundFlags::Loop) : 0u);
    mSource = source;
    // play does not apply the sound's own volume; update does, and it reaches this slot only while
    // it is awake.
    wake();
    if (fadeIn) {
        mFadeLevel = 0.0f;
        if (source) source->setVolume(0.0f);
        mFadeSpeed = fadeSpeed;
        mFadingIn = true;
        mFadingOut = false;
    }
}

void cSoundInstance::stop(bool fadeOut, float fadeSpeed) {
    if (!fadeOut) {
        if (cSoundSource* s = mSource.get()) s->stop();
        return;
    }
    if (mFadingOut) return;
    mFadeLevel = 1.0f;
    mFadeSpeed = fadeSpeed;
    mFadingOut = true;
    mFadingIn = false;
    wake();
}

// Decides whether a slot stays on the awake list, so whatever update has to work on must be
// covered here.
bool cSoundInstance::needsUpdate() const {
    if (!mDelays.empty() || mFadingIn || mFadingOut) return true;
    cSoundSource* source = mSource.get();
    return source && source->isPlaying();
}

void cSoundInstance::wake() {
    if (mBank && !mAwake) mBank->wake(this);
}

// Delays come first, then the fades, then the volume, so a sound started by a delay gets its
// volume in the same call. A fade moves by dt times its speed: at speed 2 it takes about half a
// second.
void cSoundInstance::update(float dt) {
    int due = 0;
    for (size_t i = 0; i < mDelays.size();) {
        mDelays[i] -= dt;
        // A delay that lands exactly on 0 waits for the next update. After an erase the index
        // stays, as the next entry has moved into its place.
        if (mDelays[i] < 0.0f) {
            mDelays.erase(mDelays.begin() + static_cast<std::ptrdiff_t>(i));
            ++due;
        } else {
            ++i;
        }
    }
    for (int i = 0; i < due; ++i) play(false, false, 1.0f);
    if (mFadingIn) {
        mFadeLevel += dt * mFadeSpeed;
        if (mFadeLevel >= 1.0f) {
            mFadeLevel = 1.0f;
            mFadingIn = false;
        }
    }
    if (mFadingOut) {
        mFadeLevel -= dt * mFadeSpeed;
        if (mFadeLevel <= 0.0f) {
            mFadeLevel = 0.0f;
            mFadingOut = false;
            if (cSoundSource* s = mSource.get()) s->stop();
        }
    }
    cSoundSource* source = mSource.get();
    // A fade level of 0.5 on a sound of volume 0.8 gives 0.4.
    if (source && source->isPlaying() && mCurrent) source->setVolume(mFadeLevel * mCurrent->mVolume);
}

void cSoundInstance::cache() {
    cAudioEngine* audio = cAudioEngine::getSingleton();
    if (!audio) return;
    for (cSound* s : mSounds) keepBuffer(audio->loadBuffer(s->mFile.c_str()));
}

void cSoundInstance::release() {
    for (cSoundBuffer* b : mBuffers) b->unload();
    mBuffers.clear();
}

void cSoundInstance::done() {
    release();
    // Only the pointers are dropped; the sounds belong to cSoundData, which deletes them.
    mSounds.clear();
    mCurrent = nullptr;
    if (cSoundSource* s = mSource.get()) s->stop();
}

cSoundData::cSoundData() : cSingleton<cSoundData>(this) {}

cSoundData::~cSoundData() { done(); }

bool cSoundData::initWithFile(const char* path) {
    shared_ptr<cFile> file = datafile::load(path);
    return file && initWithMemory(file->getData(), file->getSize(), path);
}

bool cSoundData::initWithMemory(const void* data, unsigned size, const char* name) {
    pugi::xml_document doc;
    if (!datafile::parse(doc, data, size, name)) return false;
    pugi::xml_node root = doc.child("Soundbank");
    if (!root) return false;
    mLoaded = true;
    // The first entry has to be named Sound, but after it every sibling element is taken whatever
    // its name. A missing volume reads as 0, and new sounds are appended to those already loaded.
    for (pugi::xml_node e = root.child("Sound"); e; e = e.next_sibling()) {
        if (e.type() != pugi::node_element) continue;
        mSounds.push_back(cSound::create(e.attribute("file").as_string(), e.attribute("alias").as_string(),
                                         e.attribute("volume").as_float(), 1.0f));
    }
    return true;
}

cSound* cSoundData::getSoundByAlias(const char* alias) const {
    if (!alias) return nullptr;
    // When two sounds share an alias, the one loaded first is found.
    for (cSound* s : mSounds) {
        if (s->mAlias == alias) return s;
    }
    return nullptr;
}

cSoundInstance* cSoundData::getSoundInstance(eSound::Enum id) const {
    auto it = mSlots.find(id);
    return it == mSlots.end() ? nullptr : it->second;
}

cSoundInstance* cSoundData::createSoundInstance(eSound::Enum id) {
    auto it = mSlots.find(id);
    if (it != mSlots.end()) return it->second;
    cSoundInstance* slot = cSoundInstance::create();
    adopt(id, slot);
    return slot;
}

// The alias list has to end with a null const char*, as the loop has no other way to stop. If the
// id already has a slot, the sounds are added to that one.
cSoundInstance* cSoundData::createSoundInstanceWithSoundsByAlias(eSound::Enum id, const char* alias, ...) {
    cSoundInstance* slot = createSoundInstance(id);
    va_list args;
    va_start(args, alias);
    for (const char* a = alias; a; a = va_arg(args, const char*)) slot->addSound(getSoundByAlias(a));
    va_end(args);
    return slot;
}

void cSoundData::addSoundToInstanceByAlias(eSound::Enum id, const char* alias) {
    if (cSoundInstance* slot = getSoundInstance(id)) slot->addSound(getSoundByAlias(alias));
}

// The bank takes over the slot, and later deletes it, only if the id is free; otherwise the slot
// stays with the caller.
void cSoundData::addSoundInstance(eSound::Enum id, cSoundInstance* slot) {
    if (!slot) return;
    if (mSlots.count(id)) return;
    adopt(id, slot);
}

void cSoundData::adopt(int id, cSoundInstance* slot) {
    mSlots[id] = slot;
    // Room for every slot is made here, so waking one during play need not allocate.
    mAwake.reserve(mSlots.size());
    mWokenInUpdate.reserve(mSlots.size());
    slot->mBank = this;
    slot->mId = id;
    slot->mAwake = false;
    if (slot->needsUpdate()) wake(slot);
}

void cSoundData::wake(cSoundInstance* slot) {
    slot->mAwake = true;
    // Inserting into mAwake now would shift entries under the running walk, so the slot is parked
    // until the walk is over.
    if (mUpdating) {
        mWokenInUpdate.push_back(slot);
        return;
    }
    // Keeps the list sorted by id: with 3 and 9 awake, 5 goes between them.
    auto at = std::upper_bound(mAwake.begin(), mAwake.end(), slot,
                               [](const cSoundInstance* a, const cSoundInstance* b) { return a->mId < b->mId; });
    mAwake.insert(at, slot);
}

void cSoundData::update(float dt) {
    // An idle slot's update changes nothing: only the awake ones are updated, in id order.
    mUpdating = true;
    size_t kept = 0;
    for (size_t i = 0; i < mAwake.size(); ++i) {
        cSoundInstance* slot = mAwake[i];
        slot->update(dt);
        if (slot->needsUpdate()) {
            // Packs the slots that stay towards the front. If 2, 5 and 7 are awake and 5 goes
            // idle, 7 moves to index 1 and the list is cut to two.
            mAwake[kept++] = slot;
        } else {
            slot->mAwake = false;
        }
    }
    mAwake.resize(kept);
    mUpdating = false;
    if (mWokenInUpdate.empty()) return;
    // Woken during the walk (not by their own update): listed for the next one.
    for (cSoundInstance* slot : mWokenInUpdate) {
        if (std::find(mAwake.begin(), mAwake.end(), slot) != mAwake.end()) continue;
        // wake sets the flag again and, with mUpdating now false, inserts the slot at its sorted
        // place.
        slot->mAwake = false;
        wake(slot);
    }
    mWokenInUpdate.clear();
}

void cSoundData::done() {
    // Slots go before the sounds they point to. All lists end up empty, so the destructor may run
    // this again after an explicit call.
    for (auto& s : mSlots) {
        s.second->done();
        delete s.second;
    }
    mSlots.clear();
    mAwake.clear();
    mWokenInUpdate.clear();
    for (cSound* s : mSounds) delete s;
    mSounds.clear();
}
