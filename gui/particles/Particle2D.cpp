/*
 * Plays particle effects inside the GUI as widgets. A cParticle2DFile has the kit read an effect
 * file from memory, through cParticleFileIO, and hands out emitters by name; a cParticle2D owns at
 * most one such emitter. The widget's update() advances the emitter and draw() renders it. The GUI
 * manager's particle library has to exist before a file is loaded, else the file stays empty and
 * its widgets have no emitter, which update() and draw() pass over.
 */
#include "gui/particles/Particle2D.h"

#include "Core/diagnostics/Logger.h"
#include "gui/GuiManager.h"
#include "gui/GuiRenderer.h"
#include "gui/GuiShader.h"
#include "gui/particles/GraphicsOGL.h"
#include "gui/resources/Image.h"

#include <algorithm>
#include <cstring>

namespace Orvo {

// ---------------------------------------------------------------------------
// cParticleFileIO

int32_t cParticleFileIO::Read(void* destination, int32_t count) {
    if (count <= 0 || !destination || !mData) return 0;
    // Near the end the count is cut short: with 10 bytes, position 8 and a request for 4, 2 bytes
    // are copied, and the next call returns 0.
    const int32_t n = std::min(count, mSize - mPosition);
    if (n <= 0) return 0;
    std::memcpy(destination, mData + mPosition, static_cast<size_t>(n));
    mPosition += n;
    return n;
}

int32_t cParticleFileIO::Write(const void* source, int32_t count) {
    if (count <= 0 || !source || !mData) return 0;
    // Overwrites the loaded bytes in place and never grows them; what does not fit is dropped.
    const int32_t n = std::min(count, mSize - mPosition);
    if (n <= 0) return 0;
    std::memcpy(mData + mPosition, source, static_cast<size_t>(n));
    mPosition += n;
    return n;
}

int32_t cParticleFileIO::Seek(int32_t offset, int32_t origin) {
    int64_t p = 0;
    switch (origin) {
    case 0: p = offset; break;
    case 1: p = static_cast<int64_t>(mPosition) + offset; break;
    // Here the offset counts back from the end: 4 in a file of 10 bytes gives position 6.
    case 2: p = static_cast<int64_t>(mSize) - offset; break;
    default: return 0;
    }
    // Never before the data nor past its end.
    mPosition = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(p, mSize)));
    return 0;
}

// ---------------------------------------------------------------------------
// cParticle2DFile

cParticle2DFile::~cParticle2DFile() { unload(); }

bool cParticle2DFile::load(void* data, unsigned size) {
    cGuiManager* gui = cGuiManager::getSingleton();
    PyroParticles::IPyroParticleLibrary* library = gui ? gui->getParticleLibrary() : nullptr;
    if (library && data && size <= 0x7fffffffu) {
        cParticleFileIO reader(data, static_cast<int32_t>(size));
        mFile = library->LoadPyroFile(&reader);
        // The kit logs the one line of a file it cannot read: the resource stays loaded and empty.
        if (mFile) mFile->CreateTextures();
    }
    mLoaded = true;
    return true;
}

bool cParticle2DFile::unload() {
    if (!mLoaded) return false;
    if (mFile) {
        mFile->DestroyTextures();
        delete mFile;
        mFile = nullptr;
    }
    mLoaded = false;
    return true;
}

bool cParticle2DFile::reuploadDeviceResources() {
    if (mFile) {
        // Order matters: a CTexture_OGL that was invalidated has name 0 and deletes nothing in GL,
        // where its old name may by now belong to another texture.
        mFile->InvalidateTextures();
        mFile->DestroyTextures();
        mFile->CreateTextures();
    }
    return true;
}

int cParticle2DFile::getFileEmitterCount() const { return mFile ? mFile->GetFileEmitters() : 0; }

const char* cParticle2DFile::getFileEmitterName(int i) const {
    if (!mFile || i < 0 || i >= mFile->GetFileEmitters()) return nullptr;
    PyroParticles::IPyroParticleEmitterPrototype* p = mFile->GetFileEmitter(i);
    return p ? p->GetName() : nullptr;
}

// A null name picks the file's first emitter. Null comes back without a file or when there is no
// first emitter to pick; the caller deletes what it gets, as ~cParticle2D does.
PyroParticles::IPyroParticleEmitter* cParticle2DFile::createEmitter(const char* name) const {
    if (!mFile) return nullptr;
    if (!name) name = getFileEmitterName(0);
    return name ? mFile->CreateEmitter(name) : nullptr;
}

// ---------------------------------------------------------------------------
// cParticle2D

cClassInfo* cParticle2D::mClassInfo = nullptr;

cParticle2D::cParticle2D() { init(); }

cParticle2D::cParticle2D(const char* fileName, const char* emitterName) {
    init();
    if (cGuiManager* gui = cGuiManager::getSingleton()) {
        mFile = static_cast<cParticle2DFile*>(gui->loadTypedResource(eGuiResourceType::Particle2D, fileName, true));
    }
    makeEmitter(emitterName);
}

cParticle2D::cParticle2D(cParticle2DFile* file, const char* emitterName) : mFile(file) {
    init();
    makeEmitter(emitterName);
}

cParticle2D::~cParticle2D() {
    delete mEmitter;
    mEmitter = nullptr;
    mFile = nullptr;
}

void cParticle2D::init() {
    setFlagBits(eWidgetFlags::Active, false);
    setMaterial("particle.gmt");
    schedule(fastdelegate::MakeDelegate(this, &cParticle2D::update), 0.0f);
}

void cParticle2D::makeEmitter(const char* name) {
    if (mFile) mEmitter = mFile->createEmitter(name);
}

void cParticle2D::setEmitterScale(float scale) {
    if (mEmitter) mEmitter->SetScale(scale);
}

void cParticle2D::update(float dt) {
    if (!mEmitter || mPaused) return;
    // mTime stands still while paused, so the emitter's clock resumes without a jump.
    mTime += dt;
    mEmitter->Move(mTime, dt);
    mEmitter->Prepare(mTime, dt, mEmitterPosition.x, mEmitterPosition.y, 0, mEmitting);
    mEmitter->SetTintColor(mColor.r, mColor.g, mColor.b, mOpacity);
    if (mEmitter->HasParticles()) {
        // Remembers that something was emitted. An emitter that has not started yet is just as
        // empty as a finished one, and RemoveOnFinish must not take it away.
        mHadParticles = true;
        return;
    }
    // An endless emitter can be empty for a moment without being finished.
    if (mEmitter->HasInfiniteLife()) return;
    if (mRemoveOnFinish && mHadParticles) removeFromParent();  // freed by the deferred deletion
}

void cParticle2D::draw(cGuiRenderer* renderer) {
    if (!mEmitter || !renderer) return;
    renderer->setShader(dynamic_cast<cGuiShader*>(_getMaterialToUse()), true);
    renderer->pushTransform(eGuiTransform::Modelview);
    renderer->mulTransform(eGuiTransform::Modelview, sGuiTransform::scale(1, -1));  // the kit's y points down
    // The kit draws straight through GL, so the flipped matrix has to reach the shader before
    // Render().
    renderer->uploadShaderData();
    cGuiManager* gui = cGuiManager::getSingleton();
    if (gui && gui->getParticleDevice()) {
        cImage* white = gui->getWhiteImage();
        gui->getParticleDevice()->SetWhiteTexture(white ? white->getTextureName() : 0);
    }
    mEmitter->Render();
    // The kit may have set blending and textures behind the renderer's back, so the renderer must
    // not rely on its shader setup as it stood.
    renderer->invalidateShader();
    renderer->popTransform(eGuiTransform::Modelview);
}

cObject* cParticle2D::newInstance() { return new cParticle2D(); }

void cParticle2D::registerClass() {
    if (mClassInfo) return;
    cWidget::registerClass();
    mClassInfo = cClassManager::addClass("cParticle2D", "cWidget", &cParticle2D::newInstance);
    // Null pointers that only give MakeDelegate the class type, const for getters and plain for
    // setters; nothing is called through them here.
    const cParticle2D* const r = nullptr;
    cParticle2D* const w = nullptr;
    mClassInfo->addProperty(new BoolProperty("RemoveOnFinish", 0, "Group:Update;Desc:Particle will be removed on finish",
                                             fastdelegate::MakeDelegate(r, &cParticle2D::getRemoveOnFinish),
                                             fastdelegate::MakeDelegate(w, &cParticle2D::setRemoveOnFinish)));
    mClassInfo->addProperty(new BoolProperty("Paused", 0, "Group:Update;Desc:Particle system is updating",
                                             fastdelegate::MakeDelegate(r, &cParticle2D::getPaused),
                                             fastdelegate::MakeDelegate(w, &cParticle2D::setPaused)));
}

}  // namespace Orvo
