// A library on a recording device with one effect file loaded, for the tests.
#pragma once

#include "tests/kits/pyro/PyroTestSupport.h"
#include "tests/kits/pyro/PyroWriter.h"

#include <gtest/gtest.h>

#include <memory>

namespace pyrotest {

struct sRig {
    explicit sRig(const pf::sFile& f, uint32_t indexQuads = 2048, bool rgba = true, uint32_t flags = 0)
        : device(indexQuads, rgba) {
        library.reset(PyroParticles::CreateParticleLibrary(PyroParticles::kVersion, flags));
        EXPECT_TRUE(library);
        EXPECT_EQ(0, library->Init(&device, nullptr));
        cMemoryFileIO io(WritePyro(f));
        file.reset(library->LoadPyroFile(&io));
        EXPECT_TRUE(file);
        if (file) file->CreateTextures();
    }
    std::unique_ptr<PyroParticles::IPyroParticleEmitter> emitter(const char* name) {
        std::unique_ptr<PyroParticles::IPyroParticleEmitter> e(file ? file->CreateEmitter(name) : nullptr);
        EXPECT_TRUE(e) << name;
        if (e) e->SetRandomSeed(1234);
        return e;
    }

    cRecordingDevice device;
    std::unique_ptr<PyroParticles::IPyroParticleLibrary> library;
    std::unique_ptr<PyroParticles::IPyroFile> file;
};

// Steps an emitter as the hosts do: time += dt, Move, Prepare at (x, y, z).
struct sClock {
    float time = 0;
    void run(PyroParticles::IPyroParticleEmitter& e, float dt, int steps, float x = 0, float y = 0, float z = 0,
             bool emitting = true) {
        for (int i = 0; i < steps; ++i) {
            time += dt;
            e.Move(time, dt);
            e.Prepare(time, dt, x, y, z, emitting);
        }
    }
};

}  // namespace pyrotest
