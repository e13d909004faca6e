// The particle kit: reads ".pyro" effect files, simulates their emitters and
// draws the particles as camera-facing quads through a host graphics device
// (PyroGraphics::IDevice). The 3D renderer and the 2D GUI each own a library
// with their own device. Main thread only; nothing here is thread-safe.
//
// A host's usual round:
//   library = CreateParticleLibrary(kVersion, 0); library->Init(device, nullptr);
//   file = library->LoadPyroFile(&reader); file->CreateTextures();
//   emitter = file->CreateEmitter(name);
//   per frame: emitter->Move(t, dt); emitter->Prepare(t, dt, x, y, z, emitting);
//              [emitter->SetCameraMatrix(axes);] emitter->Render();
//   delete emitter; file->DestroyTextures(); delete file; library->Done(); delete library.
#pragma once

#include "kits/pyro/PyroGraphics.h"

#include <cstdint>

namespace PyroParticles {

// The version word a host must pass to CreateParticleLibrary.
const uint32_t kVersion = 0x1010F;

// The host's reader of an effect file (usually bytes held in memory).
class IPyroFileIO {
public:
    // Copies up to `count` bytes to `destination`; returns how many were copied.
    virtual int32_t Read(void* destination, int32_t count) = 0;
    virtual int32_t Write(const void* source, int32_t count) = 0;
    // origin 0: from the start, 1: from the position, 2: `offset` bytes before the end.
    virtual int32_t Seek(int32_t offset, int32_t origin) = 0;
    virtual int32_t Tell() = 0;
    virtual ~IPyroFileIO() {}
};

// An emitter as stored in a file (a top-level one), owned by the file.
class IPyroParticleEmitterPrototype {
public:
    virtual const char* GetName() const = 0;
    virtual ~IPyroParticleEmitterPrototype() {}
};

// One playing instance of an emitter. Positions are in the kit's units: the
// quads it draws are those units times the scale.
class IPyroParticleEmitter {
public:
    // Kit units to host units; 0 and non-finite values are refused (the
    // previous scale stays), so GetScale never returns 0. Default 1.
    virtual void SetScale(float scale) = 0;
    virtual float GetScale() const = 0;
    // The rows are the host-space images of the kit's x, y and z axes; the
    // effect emits along z. Rows are normalised; a matrix with a zero-length
    // or non-finite row, or whose rows are (nearly) dependent, is refused and
    // the previous one stays. Default (no host call): x to (1, 0, 0), y to
    // (0, 0, 1), z to (0, -1, 0), which is "up" in a 2D space with y down.
    virtual void SetDirectionMatrix(const float rows[3][3]) = 0;
    // Wind in host space (kit units per second); until set, the file's own.
    virtual void SetAirVector(float x, float y, float z) = 0;
    // Multiplies every particle colour (0..1 each). Default (1, 1, 1, 1).
    virtual void SetTintColor(float r, float g, float b, float a) = 0;
    // Advances the emitter's clock by `step` seconds and every live particle
    // with it; `time` is the host's accumulated time (not used for the clock).
    virtual void Move(float time, float step) = 0;
    // Places the emitter at (x, y, z) (kit units) and emits the particles due
    // since the last Prepare, spread along the way from the previous position.
    virtual void Prepare(float time, float step, float x, float y, float z, bool emitting) = 0;
    virtual bool HasParticles() const = 0;
    // True for an emitter without end (no life, or a looping one).
    virtual bool HasInfiniteLife() const = 0;
    virtual int GetNumParticles() const = 0;
    // The viewer's axes: three columns of four floats (right, up, back), as the
    // first twelve floats of a camera's world transform. Without it (2D) the
    // quads face a viewer with x to the right and y pointing down.
    virtual void SetCameraMatrix(const float axes[12]) = 0;
    // Draws the live particles through the library's device.
    virtual void Render() = 0;
    virtual const char* GetName() const = 0;
    virtual bool IsVolumeEmitter() const = 0;
    virtual ~IPyroParticleEmitter() {}
    // Restarts the random generator (tests and replays are deterministic).
    virtual void SetRandomSeed(uint32_t seed) = 0;
    // Makes the emitter what a new one of its prototype is: no particles, its
    // clock at 0, the default scale, direction, wind, tint and viewer axes,
    // and the seed the library's next new emitter would take (which it uses
    // up). The particles' room stays, so this never allocates.
    virtual void Restart() = 0;
};

// A loaded effect file. Emitters made from it keep its data alive after the
// file is deleted; deleting the file destroys its textures, so such emitters
// then draw only their untextured layers.
class IPyroFile {
public:
    // Makes one device texture per shape frame (from the decoded frames kept
    // in memory). Nothing happens when the textures exist already. Returns 0,
    // or -1 when a texture could not be made (the others are made).
    virtual int CreateTextures() = 0;
    virtual int DestroyTextures() = 0;
    // After a context loss: lets every texture forget its GL name.
    virtual int InvalidateTextures() = 0;
    virtual int GetFileEmitters() const = 0;
    // Null for an index outside 0 .. GetFileEmitters() - 1. Prototypes belong
    // to the file and live as long as it does.
    virtual IPyroParticleEmitterPrototype* GetFileEmitter(int index) const = 0;
    // The first top-level emitter of exactly that name (compared as C strings,
    // case-sensitive), or null; sub-emitters inside layers are not found.
    virtual IPyroParticleEmitterPrototype* FindEmitter(const char* name) const = 0;
    // A new instance (owned by the caller) of the emitter of that name, or null.
    virtual IPyroParticleEmitter* CreateEmitter(const char* name) = 0;
    virtual ~IPyroFile() {}
};

// An image loader for shapes whose frames live outside the file; the kit reads
// no such shapes, so hosts pass null.
class IPyroBitmapLoader;

class IPyroParticleLibrary {
public:
    // Creates the kit's vertex buffer (512 quads) through the device. 0 or -1.
    virtual int Init(PyroGraphics::IDevice* device, IPyroBitmapLoader* loader) = 0;
    // Destroys the vertex buffer and the textures of every file of this library;
    // afterwards its files and emitters draw nothing. Called by the destructor.
    // The device must outlive this call (its objects are deleted here).
    virtual void Done() = 0;
    // Reads a whole effect file; null (with a log line) when it is malformed.
    virtual IPyroFile* LoadPyroFile(IPyroFileIO* reader) = 0;
    // The emitters made and restarted so far, which seeds the next one. Setting it back makes
    // the emitters after take the seeds they would have taken without the ones made since
    // (an emitter made ahead of its use, then restarted).
    virtual uint32_t GetEmittersMade() const = 0;
    virtual void SetEmittersMade(uint32_t count) = 0;
    virtual ~IPyroParticleLibrary() {}
};

// `version` must be kVersion. `flags` 0 gives 28-byte vertices (position, W,
// colour, uv); otherwise they are the vertex format (PyroGraphics::eVertexFormat
// bits, position required). Null (logged) for anything else.
IPyroParticleLibrary* CreateParticleLibrary(uint32_t version, uint32_t flags);

// The direction matrix of SetDirectionMatrix for an emitter pointing along
// `direction` (any length): rows f, r, d with d the normalised direction,
// r = normalise(h x d) for the helper axis h = (0, 0, 1), or (0, 1, 0) when d
// is within about 25 degrees of it, and f = r x d. False (and `rows` untouched)
// for a zero or non-finite direction.
bool DirectionMatrixFromVector(const float direction[3], float rows[3][3]);

}  // namespace PyroParticles
