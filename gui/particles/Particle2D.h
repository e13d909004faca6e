// 2D particle effects in the GUI: the resource that holds a loaded ".pyro"
// effect file (shared by every widget that plays it), its in-memory reader,
// and the widget that plays one emitter of it.
#pragma once

#include "gui/Widget.h"
#include "gui/resources/GuiResource.h"
#include "kits/pyro/Pyro.h"

#include <cstdint>

namespace Orvo {

// The kit's reader over bytes in memory; the position stays within [0, size].
class cParticleFileIO : public PyroParticles::IPyroFileIO {
public:
    cParticleFileIO(void* data, int32_t size) : mData(static_cast<uint8_t*>(data)), mSize(size < 0 ? 0 : size) {}
    int32_t Read(void* destination, int32_t count) override;
    int32_t Write(const void* source, int32_t count) override;
    // Origin 0 from the start, 1 from the position, 2 offset bytes before the end;
    // other origins change nothing. Returns 0.
    int32_t Seek(int32_t offset, int32_t origin) override;
    int32_t Tell() override { return mPosition; }

private:
    uint8_t* mData;
    int32_t mSize;
    int32_t mPosition = 0;
};

class cParticle2DFile : public cGuiResource {
public:
    explicit cParticle2DFile(const char* name) : cGuiResource(eGuiResourceType::Particle2D, name) {}
    ~cParticle2DFile() override;

    // Loaded in every case; a file the kit cannot read stays empty (one log line).
    bool load(void* data, unsigned size) override;
    bool unload() override;
    // The textures' GL names died with the context: made anew.
    bool reuploadDeviceResources() override;

    int getFileEmitterCount() const;
    const char* getFileEmitterName(int i) const;
    // A new emitter of that name (the first one for null), or null.
    PyroParticles::IPyroParticleEmitter* createEmitter(const char* name) const;
    PyroParticles::IPyroFile* getEffectFile() const { return mFile; }

private:
    PyroParticles::IPyroFile* mFile = nullptr;
};

class cParticle2D : public cWidget {
public:
    cParticle2D();
    // Loads the file resource (type 5) and makes the emitter (the first for a null name).
    cParticle2D(const char* fileName, const char* emitterName);
    cParticle2D(cParticle2DFile* file, const char* emitterName);
    ~cParticle2D() override;

    cClassInfo* getClass() const override { return mClassInfo; }
    void draw(cGuiRenderer* renderer) override;
    // Scheduled on the GUI manager's queue every update.
    void update(float dt);

    void setRemoveOnFinish(bool v) { mRemoveOnFinish = v; }
    bool getRemoveOnFinish() const { return mRemoveOnFinish; }
    void setPaused(bool v) { mPaused = v; }
    bool getPaused() const { return mPaused; }
    void setEmitting(bool v) { mEmitting = v; }
    void setEmitterPosition(const sGuiVec2& p) { mEmitterPosition = p; }
    void setEmitterScale(float scale);
    PyroParticles::IPyroParticleEmitter* getEmitter() const { return mEmitter; }
    cParticle2DFile* getFile() const { return mFile.get(); }
    bool getHadParticles() const { return mHadParticles; }
    float getTime() const { return mTime; }

    static cObject* newInstance();
    static void registerClass();
    static cClassInfo* mClassInfo;

private:
    void init();
    void makeEmitter(const char* name);

    shared_ptr<cParticle2DFile> mFile;
    PyroParticles::IPyroParticleEmitter* mEmitter = nullptr;
    sGuiVec2 mEmitterPosition;
    bool mRemoveOnFinish = false;
    bool mHadParticles = false;
    float mTime = 0;
    bool mPaused = false;
    bool mEmitting = true;
};

}  // namespace Orvo
