// Feeds arbitrary bytes to the particle kit the way the hosts do: load the effect file, make its
// textures, then play a few frames of each of its first emitters into a device that checks every
// copy and draw range.
#include "kits/pyro/Pyro.h"
#include "tests/kits/pyro/PyroTestSupport.h"

#include <host/log_capture.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The null device, failing the run when the kit copies or draws outside its buffer.
class cCheckingDevice : public pyrotest::cNullDevice {
public:
    int RenderQuads2(PyroParticles::PyroGraphics::IVertexBuffer2* vb, uint32_t first, uint32_t count,
                     uint32_t flags) override {
        if (count == 0 || first + count > 512) abort();
        return cNullDevice::RenderQuads2(vb, first, count, flags);
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    hostlog::setEcho(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    cCheckingDevice device;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library(
        PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, 0));
    if (!library || library->Init(&device, nullptr) != 0) abort();
    pyrotest::cMemoryFileIO io(data, size);
    std::unique_ptr<PyroParticles::IPyroFile> file(library->LoadPyroFile(&io));
    if (!file) return 0;
    file->CreateTextures();
    const int emitters = file->GetFileEmitters();
    for (int i = 0; i < emitters && i < 3; ++i) {
        const char* name = file->GetFileEmitter(i)->GetName();
        std::unique_ptr<PyroParticles::IPyroParticleEmitter> e(file->CreateEmitter(name));
        if (!e) abort();  // the prototype's own name must find it
        const float camera[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        float t = 0;
        for (int frame = 0; frame < 4; ++frame) {
            t += 0.25f;
            e->Move(t, 0.25f);
            e->Prepare(t, 0.25f, float(frame), 0, 0, true);
            if (frame == 2) e->SetCameraMatrix(camera);
            e->Render();
        }
        if (e->GetNumParticles() < 0) abort();
    }
    file->InvalidateTextures();
    file->DestroyTextures();
    return 0;
}
