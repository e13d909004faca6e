// The emitter simulation: its clock and life, emission from its region, the
// particles' motion, and the camera-facing quads it draws. What each file field
// means here is written down in PyroFileFormat.h.
#include "kits/pyro/PyroInternal.h"

#include "Core/diagnostics/Logger.h"

#include <cmath>
#include <cstring>
#include <new>

namespace PyroParticles {
namespace detail {
namespace {

using PyroFile::eEmitterCurve;
using PyroFile::eLayerCurve;

const float kDegrees = 3.14159265358979f / 180.0f;
// A looping life shorter than this is taken as no life at all (it would
// otherwise split a frame into countless cycles).
const float kShortestLoop = 1e-3f;

struct sVec {
    float x, y, z;
};
inline sVec operator+(sVec a, sVec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline sVec operator-(sVec a, sVec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline sVec operator*(sVec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(sVec a, sVec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline sVec Cross(sVec a, sVec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline bool Finite(sVec a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }
// Leaves out untouched when the length is zero, tiny or not finite, so callers test the result
// first. The matrix setters collect their axes in locals and store them once all have passed.
bool Normalised(sVec a, sVec& out) {
    const float length = std::sqrt(Dot(a, a));
    if (!std::isfinite(length) || !(length > 1e-12f)) return false;
    out = a * (1.0f / length);
    return true;
}
inline float NonNegative(float v) { return v > 0 ? v : 0; }  // also maps NaN to 0
// A NaN fails the first comparison and comes out as lo, which keeps ToByte's conversion to an
// integer defined.
inline float Clamp(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Move advances pos, vel, age and angle; the other fields stay as spawn drew them. Positions and
// velocities are already turned into host axes, so a later direction matrix does not turn
// particles in flight, though it does change which way their weight pulls.
struct sParticle {
    sVec pos;             // kit units, host space
    sVec vel;             // kit units per second
    float age, life;      // seconds
    float width, height;  // kit units at birth
    float angle, spin;    // radians, radians per second
    float weight;         // acceleration against the emitter's z
    float air;            // wind take-up per second
    float randomness;     // random acceleration
    uint32_t frame;       // start frame
};

const size_t kReservedParticlesPerLayer = 128;

// Particles stay in order of birth, since spawn appends and Move closes gaps without reordering.
// Render draws them in that order.
struct sLayerState {
    std::vector<sParticle> particles;
    double carry = 0;  // emission owed, in particles
    size_t cap = 0;
};

// One running instance of a file's emitter. Move advances the clock and the living particles,
// Prepare then places the emitter and emits for the time the clock has gained, and Render draws
// the result. Prepare emits nothing unless Move has advanced the clock since the previous Prepare.
class cEmitter : public IPyroParticleEmitter {
public:
    cEmitter(const std::shared_ptr<sFileData>& data, const PyroFile::sEmitter* desc)
        : mData(data), mCore(data->core), mDesc(desc) {
        mFileAir = {desc->air[0], desc->air[1], desc->air[2]};
        mLayers.resize(desc->layers.size());
        for (size_t i = 0; i < mLayers.size(); ++i) {
            const int32_t max = desc->maxParticles;
            // A limit of zero, below zero or at least kMaxParticlesPerLayer becomes
            // kMaxParticlesPerLayer. The limit applies to each layer separately: with 100 and
            // three layers, up to 300 particles can live at once.
            mLayers[i].cap = static_cast<size_t>(max > 0 && max < kMaxParticlesPerLayer ? max : kMaxParticlesPerLayer);
            // Room for what a usual effect holds at once, made with the emitter:
            // the frames after it then emit without allocating.
            mLayers[i].particles.reserve(std::min<size_t>(mLayers[i].cap, kReservedParticlesPerLayer));
        }
        begin();
    }

    // Goes further than removing the particles: begin() also drops the host's scale, tint, wind,
    // direction, viewer axes and seed, so a host that set them has to set them again. Clearing a
    // vector keeps its capacity, so emission does not have to allocate that room anew.
    void Restart() override {
        for (sLayerState& layer : mLayers) {
            layer.particles.clear();
            layer.carry = 0;
        }
        begin();
    }

    void SetScale(float scale) override {
        // Negative scales pass; they mirror the positions and sizes that Render computes.
        if (!std::isfinite(scale) || scale == 0) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError, "Pyro: emitter '%s' refuses scale %g, keeps %g",
                                       GetName(), scale, mScale);
            return;
        }
        mScale = scale;
    }
    float GetScale() const override { return mScale; }

    void SetDirectionMatrix(const float rows[3][3]) override {
        sVec r[3];
        bool ok = rows != nullptr;
        for (int i = 0; i < 3 && ok; ++i) ok = Normalised({rows[i][0], rows[i][1], rows[i][2]}, r[i]);
        // The triple product of unit rows is their volume: 1 or -1 for perpendicular rows, near 0
        // when they lie in one plane. Taking the absolute value lets mirrored frames through.
        if (ok) ok = std::fabs(Dot(Cross(r[0], r[1]), r[2])) > 1e-3f;
        if (!ok) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                       "Pyro: emitter '%s' refuses a degenerate direction matrix", GetName());
            return;
        }
        // Rows are stored at unit length, so the matrix turns the effect but cannot scale it along
        // an axis.
        for (int i = 0; i < 3; ++i) mRows[i][0] = r[i].x, mRows[i][1] = r[i].y, mRows[i][2] = r[i].z;
    }

    void SetAirVector(float x, float y, float z) override {
        const sVec v = {x, y, z};
        if (!Finite(v)) {
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                       "Pyro: emitter '%s' refuses a non-finite air vector", GetName());
            return;
        }
        // Once given, the host's wind replaces the file's, even when it is zero, until Restart. It
        // is used as host-space data and is not turned by the direction matrix.
        mHostAir = v;
        mHasHostAir = true;
    }

    void SetTintColor(float r, float g, float b, float a) override {
        mTint[0] = r, mTint[1] = g, mTint[2] = b, mTint[3] = a;
    }

    void Move(float, float step) override;
    void Prepare(float, float step, float x, float y, float z, bool emitting) override;

    bool HasParticles() const override { return GetNumParticles() > 0; }
    // A life of zero, below zero or NaN means the emitter has no end; the negated comparison is
    // what catches NaN.
    bool HasInfiniteLife() const override { return !(mDesc->life > 0) || mDesc->loop; }
    int GetNumParticles() const override {
        size_t n = 0;
        for (const sLayerState& l : mLayers) n += l.particles.size();
        return static_cast<int>(n);
    }

    void SetCameraMatrix(const float axes[12]) override {
        sVec right, up, back;
        // The axes are read as three groups of four floats, and the fourth of each group is
        // ignored. All three must be usable, or the earlier axes stay as a set.
        if (axes && Normalised({axes[0], axes[1], axes[2]}, right) && Normalised({axes[4], axes[5], axes[6]}, up) &&
            Normalised({axes[8], axes[9], axes[10]}, back)) {
            mRight = right, mUp = up, mBack = back;
            return;
        }
        // Logged once until the next Restart, since a host may pass the same bad matrix each
        // frame.
        if (!mCameraLogged)
            Orvo::cLogger::logInternal(Orvo::eLogSeverity::CodeError,
                                       "Pyro: emitter '%s' keeps its viewer axes: degenerate camera matrix", GetName());
        mCameraLogged = true;
    }

    void Render() override;
    const char* GetName() const override { return mDesc->name.c_str(); }
    bool IsVolumeEmitter() const override { return mDesc->isVolume(); }
    void SetRandomSeed(uint32_t seed) override { mRandom.setSeed(seed); }

private:
    // What a new emitter starts with beside its layers: the default frame,
    // wind, tint, viewer axes and clock, and the library's next seed.
    void begin() {
        // With these rows kit x stays host x, kit y becomes host z, and kit z becomes host -y:
        // toHost(0, 0, 1) is (0, -1, 0).
        const float rows[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
        std::memcpy(mRows, rows, sizeof(rows));
        mScale = 1;
        mHostAir = {0, 0, 0};
        mHasHostAir = false;
        mTint[0] = mTint[1] = mTint[2] = mTint[3] = 1;
        mRight = {1, 0, 0}, mUp = {0, -1, 0}, mBack = {0, 0, -1};
        mCameraLogged = false;
        mClock = 0;
        mEmittedTo = 0;
        mPos = {0, 0, 0};
        mPlaced = false;
        mCursor = 0;
        // The counter lives in the shared core and also moves on at Restart, so a restarted
        // emitter gets a new random sequence. For a repeatable run SetRandomSeed must be called
        // after construction or Restart, not before.
        const uint32_t n = mCore->emittersMade++;
        mRandom.setSeed(0x9E3779B97F4A7C15ull * (n + 1));
    }

    // The emitter frame: rows are the host-space images of the kit's axes.
    sVec toHost(float x, float y, float z) const {
        return {x * mRows[0][0] + y * mRows[1][0] + z * mRows[2][0],
                x * mRows[0][1] + y * mRows[1][1] + z * mRows[2][1],
                x * mRows[0][2] + y * mRows[1][2] + z * mRows[2][2]};
    }
    sVec wind() const { return mHasHostAir ? mHostAir : toHost(mFileAir.x, mFileAir.y, mFileAir.z); }
    // Length of the emitter's cycle; 0 when it has none.
    double cycle() const { return mDesc->life >= kShortestLoop && mDesc->loop ? mDesc->life : 0.0; }
    // Folds the clock into the cycle: with a cycle of 2 s, 5 s becomes 1 s. Without a cycle the
    // time keeps growing, and curves are read at the full clock time.
    double cycleTime(double t) const {
        const double c = cycle();
        return c > 0 ? std::fmod(t, c) : t;
    }
    void emit(double from, double to, sVec fromPos, sVec toPos);
    void emitSpan(double absFrom, double absTo, double cycFrom, double cycTo, double prepFrom, double prepTo,
                  sVec fromPos, sVec toPos);
    void spawn(size_t layer, float t, sVec at, float age);
    sVec regionPoint(float w, float h, float d);
    void flush(uint32_t runStart);

    std::shared_ptr<sFileData> mData;
    std::shared_ptr<sLibraryCore> mCore;
    // A bare pointer: the emitter does not own the description, which must outlive it. mData keeps
    // the loaded file alive for as long as the emitter holds it.
    const PyroFile::sEmitter* mDesc;
    cRandom mRandom;
    std::vector<sLayerState> mLayers;

    float mScale = 1;
    float mRows[3][3];
    sVec mFileAir;
    sVec mHostAir = {0, 0, 0};
    bool mHasHostAir = false;
    float mTint[4] = {1, 1, 1, 1};
    sVec mRight = {1, 0, 0}, mUp = {0, -1, 0}, mBack = {0, 0, -1};
    bool mCameraLogged = false;

    double mClock = 0;      // seconds since the emitter began
    double mEmittedTo = 0;  // the clock up to which emission is done
    sVec mPos = {0, 0, 0};
    bool mPlaced = false;

    uint32_t mCursor = 0;  // quads written to the staging buffer in this Render
};

// Ages and moves the particles by one step. A step that is zero, negative or not finite changes
// nothing, not even the clock, so the next Prepare has nothing to emit.
void cEmitter::Move(float, float step) {
    const float dt = std::isfinite(step) && step > 0 ? step : 0;
    if (dt == 0) return;
    mClock += dt;
    const sVec down = toHost(0, 0, -1);
    const sVec air = wind();
    for (size_t li = 0; li < mLayers.size(); ++li) {
        const PyroFile::sLayer& desc = mDesc->layers[li];
        const PyroFile::sCurve& speedOverLife = desc.curves[eLayerCurve::SpeedOverLife];
        const PyroFile::sCurve& spinOverLife = desc.curves[eLayerCurve::SpinOverLife];
        std::vector<sParticle>& ps = mLayers[li].particles;
        size_t kept = 0;
        for (size_t i = 0; i < ps.size(); ++i) {
            // Survivors are copied down over the dead in the same pass. With particles A, B, C and
            // B dead, C lands in slot 1 and the resize after the loop cuts the list to two.
            sParticle p = ps[i];
            p.age += dt;
            // Dropping a particle here keeps age below life for those that remain, so the fraction
            // f stays below 1 here and in Render.
            if (!(p.age < p.life)) continue;
            const float f = p.age / p.life;
            p.vel = p.vel + down * (p.weight * dt);
            // Closes part of the gap to the wind speed: an air of 2 with a step of 0.1 s takes up
            // 20 percent. The cap at 1 stops a long step from overshooting the wind and swinging
            // back and forth.
            if (p.air > 0) p.vel = p.vel + (air - p.vel) * (p.air * dt < 1 ? p.air * dt : 1.0f);
            if (p.randomness != 0) {
                // Braced initialisers are evaluated left to right, so x, y and z use the random
                // numbers in a fixed order and a seed gives the same motion again.
                const sVec r = {mRandom.unit() * 2 - 1, mRandom.unit() * 2 - 1, mRandom.unit() * 2 - 1};
                p.vel = p.vel + r * (p.randomness * dt);
            }
            // The curve scales the distance covered, not the stored velocity, so its factors do
            // not build up from step to step.
            p.pos = p.pos + p.vel * (speedOverLife.eval(f, 1) * dt);
            p.angle += p.spin * spinOverLife.eval(f, 1) * dt;
            ps[kept++] = p;
        }
        ps.resize(kept);
    }
}

void cEmitter::Prepare(float, float, float x, float y, float z, bool emitting) {
    const sVec pos = {x, y, z};
    // A non-finite position is replaced by the last good one, which is the origin before the first
    // placement.
    const sVec at = Finite(pos) ? pos : mPos;
    // The first placement counts as no movement; otherwise new particles would be strung out from
    // the origin to the real position.
    const sVec from = mPlaced ? mPos : at;
    mPlaced = true;
    // Living attached particles are shifted before emission. New ones are born at the current
    // position already and would be moved twice if this came later.
    const sVec moved = at - from;
    if (moved.x != 0 || moved.y != 0 || moved.z != 0)
        for (size_t li = 0; li < mLayers.size(); ++li)
            if (mDesc->layers[li].attached)
                for (sParticle& p : mLayers[li].particles) p.pos = p.pos + moved;
    if (emitting && !mDesc->isOff() && mClock > mEmittedTo) emit(mEmittedTo, mClock, from, at);
    // Moved on even when nothing was emitted, so time spent switched off is not made up in a burst
    // when emission resumes.
    mEmittedTo = mClock;
    mPos = at;
}

// Emission over the clock interval from .. to, while the emitter went from
// fromPos to toPos: split at the ends of the emitter's cycles.
void cEmitter::emit(double from, double to, sVec fromPos, sVec toPos) {
    const double life = mDesc->life;
    const double c = cycle();
    if (c > 0) {
        // No more than a few cycles per frame: older ones would be gone anyway.
        if (to - from > 4 * c) from = to - 4 * c;
        double a = from;
        while (a < to) {
            const double start = std::floor(a / c) * c;
            // With a cycle of 2, the interval 3.5 .. 4.5 is split into 3.5 .. 4 (cycle time 1.5 ..
            // 2) and 4 .. 4.5 (cycle time 0 .. 0.5). Curves are thus not sampled across the jump
            // back to the start.
            const double b = std::min(to, start + c);
            emitSpan(a, b, a - start, b - start, from, to, fromPos, toPos);
            // Rounding could leave the cycle's end no later than a; without this exit the loop
            // would never advance.
            if (!(b > a)) break;
            a = b;
        }
    } else if (life > 0 && !mDesc->loop) {
        if (from >= life) return;
        // The piece stops at the end of life while the whole interval is still passed for
        // placement. With life 1 and an interval 0.9 .. 1.1, births end halfway along the
        // emitter's path.
        const double b = std::min(to, life);
        emitSpan(from, b, from, b, from, to, fromPos, toPos);
    } else {
        emitSpan(from, to, from, to, from, to, fromPos, toPos);
    }
}

// Emits for one piece of a frame that lies within a single cycle. The abs times are clock times
// and give the ages, the cyc times read the curves, and the prep times are the whole interval over
// which the emitter moved.
void cEmitter::emitSpan(double absFrom, double absTo, double cycFrom, double cycTo, double prepFrom, double prepTo,
                        sVec fromPos, sVec toPos) {
    const double span = absTo - absFrom;
    if (!(span > 0)) return;
    // The rate is sampled once, at the middle of the piece, and held constant over it.
    const float mid = static_cast<float>(0.5 * (cycFrom + cycTo));
    const float rateScale = mDesc->curves[eEmitterCurve::RateScale].eval(mid, 1);
    for (size_t li = 0; li < mLayers.size(); ++li) {
        const PyroFile::sLayer& desc = mDesc->layers[li];
        if (!desc.isOn()) continue;
        sLayerState& state = mLayers[li];
        const double rate = NonNegative(desc.curves[eLayerCurve::Rate].eval(mid, 0) * rateScale);
        state.carry += std::min(rate, 1e7) * span;
        // Whole particles are emitted and the fraction waits. At 50 per second over 0.05 s, 2.5
        // are owed: two come now, and the next such span has 3.0 and emits three. The small
        // addition counts a sum such as 2.9999999 as 3, and the clamp below then keeps the carry
        // from going negative.
        const double owed = std::floor(state.carry + 1e-6);
        state.carry = std::max(0.0, state.carry - owed);
        // Particles that find no room are lost, not postponed: carry has already been reduced by
        // the full amount owed.
        const size_t room = state.cap > state.particles.size() ? state.cap - state.particles.size() : 0;
        const size_t n = static_cast<size_t>(std::min(owed, static_cast<double>(room)));
        for (size_t i = 0; i < n; ++i) {
            // Births sit at the middles of n equal parts: two particles come at 0.25 and 0.75 of
            // the span.
            const double s = (i + 0.5) / static_cast<double>(n);  // spread over the span
            const double born = absFrom + s * span;
            const float u = prepTo > prepFrom ? static_cast<float>((born - prepFrom) / (prepTo - prepFrom)) : 1.0f;
            // Attached particles keep their place relative to the emitter, which is now at toPos.
            const sVec where = desc.attached ? toPos : fromPos + (toPos - fromPos) * u;
            spawn(li, static_cast<float>(cycFrom + s * (cycTo - cycFrom)), where, static_cast<float>(mClock - born));
        }
    }
}

// Returns a point in a box of the given size centred on the origin, in the kit's axes. Volume
// emitters use the three draws as they are; others have one coordinate pushed out to a face.
sVec cEmitter::regionPoint(float w, float h, float d) {
    const float rx = mRandom.unit() - 0.5f, ry = mRandom.unit() - 0.5f, rz = mRandom.unit() - 0.5f;
    sVec p = {rx * w, ry * h, rz * d};
    if (mDesc->isVolume()) return p;
    // On the surface: a face pair chosen by area, then a side.
    const float xy = w * h, xz = w * d, yz = h * d, total = xy + xz + yz;
    if (!(total > 0)) return p;  // a line or a point
    // Choosing by area keeps the density even over the surface. For w = 4, h = 2, d = 1 the areas
    // are 8, 4 and 2: a pick below 8 takes a z face, below 12 a y face, and the rest an x face.
    const float pick = mRandom.unit() * total;
    const float side = mRandom.unit() < 0.5f ? -0.5f : 0.5f;
    if (pick < xy)
        p.z = side * d;
    else if (pick < xy + xz)
        p.y = side * h;
    else
        p.x = side * w;
    return p;
}

// Creates one particle already aged by the time since its birth in the frame. Curves are read at
// the emitter's cycle time t and the results are stored, so later curve values do not affect it.
// The number and order of random draws decide what a seed produces; changing them changes the
// effect.
void cEmitter::spawn(size_t li, float t, sVec at, float age) {
    const PyroFile::sLayer& L = mDesc->layers[li];
    const PyroFile::sCurve* E = mDesc->curves;
    const PyroFile::sCurve* C = L.curves;
    sParticle p;
    p.life = (C[eLayerCurve::Life].eval(t, 0) + mRandom.unit() * C[eLayerCurve::LifeVariation].eval(t, 0)) *
             E[eEmitterCurve::LifeScale].eval(t, 1);
    // A particle that would already be dead is not created. The negated test also drops a NaN
    // life, and it guarantees a life above zero for the division by life elsewhere.
    if (!(p.life > age)) return;
    const sVec region = regionPoint(std::fabs(E[eEmitterCurve::RegionWidth].eval(t, 0)),
                                    std::fabs(E[eEmitterCurve::RegionHeight].eval(t, 0)),
                                    std::fabs(E[eEmitterCurve::RegionDepth].eval(t, 0)));
    const sVec local = {E[eEmitterCurve::OffsetX].eval(t, 0) + region.x,
                        E[eEmitterCurve::OffsetY].eval(t, 0) + region.y,
                        E[eEmitterCurve::OffsetZ].eval(t, 0) + region.z};
    // A direction in the cone of the spread around the emitter's z.
    const float spread = Clamp(C[eLayerCurve::Spread].eval(t, 0) * E[eEmitterCurve::SpreadScale].eval(t, 1), 0, 180);
    // Drawing the cosine evenly, rather than the angle, spreads directions evenly over the cap of
    // the sphere instead of crowding its centre. A spread of 60 degrees draws from 0.5 up to 1;
    // 180 degrees reaches -1 and covers the full sphere.
    const float cosTheta = 1 - mRandom.unit() * (1 - std::cos(spread * kDegrees));
    // Rounding can take the difference slightly below zero, which would make the root NaN.
    const float sinTheta = std::sqrt(NonNegative(1 - cosTheta * cosTheta));
    const float phi = mRandom.unit() * 2 * 3.14159265358979f;
    const float speed =
        (C[eLayerCurve::Speed].eval(t, 0) + mRandom.unit() * C[eLayerCurve::SpeedVariation].eval(t, 0)) *
        E[eEmitterCurve::SpeedScale].eval(t, 1);
    // One draw serves width and height, so they vary together. With 10 plus 4 by 20 plus 8, a draw
    // of 0.5 gives 12 by 24 and keeps the proportions.
    const float size = mRandom.unit();
    const float sizeScale = E[eEmitterCurve::SizeScale].eval(t, 1);
    p.width = (C[eLayerCurve::Width].eval(t, 0) + size * C[eLayerCurve::WidthVariation].eval(t, 0)) * sizeScale;
    p.height = (C[eLayerCurve::Height].eval(t, 0) + size * C[eLayerCurve::HeightVariation].eval(t, 0)) * sizeScale;
    p.angle =
        (C[eLayerCurve::Angle].eval(t, 0) + mRandom.unit() * C[eLayerCurve::AngleVariation].eval(t, 0)) * kDegrees;
    p.spin = (C[eLayerCurve::Spin].eval(t, 0) + mRandom.unit() * C[eLayerCurve::SpinVariation].eval(t, 0)) *
             E[eEmitterCurve::SpinScale].eval(t, 1) * kDegrees;
    p.weight = C[eLayerCurve::Weight].eval(t, 0) * E[eEmitterCurve::WeightScale].eval(t, 1);
    p.air = NonNegative(C[eLayerCurve::AirInfluence].eval(t, 0) * E[eEmitterCurve::AirScale].eval(t, 1));
    p.randomness = C[eLayerCurve::Randomness].eval(t, 0);
    p.frame = 0;
    if (L.randomFrame && L.shape >= 0) {
        const size_t frames = mData->file.shapes[static_cast<size_t>(L.shape)].frames.size();
        if (frames > 0) p.frame = mRandom.next() % static_cast<uint32_t>(frames);
    }
    p.vel = toHost(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta) * speed;
    // Catches up on the motion since birth in a straight line; weight, wind, randomness and the
    // speed curve start to act with the next Move.
    p.pos = at + toHost(local.x, local.y, local.z) + p.vel * age;
    p.age = age;
    mLayers[li].particles.push_back(p);
}

inline uint8_t ToByte(float v) { return static_cast<uint8_t>(Clamp(v, 0, 1) * 255.0f + 0.5f); }

// The usual 28-byte vertex: position, W, colour, uv.
struct sVertex28 {
    float x, y, z, w;
    uint8_t rgba[4];
    float u, v;
};
// Render's direct path steps by this size but begins quads at multiples of vertexSize, so the two
// must agree for kDefault. Padding in the struct would shift the fields.
static_assert(sizeof(sVertex28) == 28, "the kit's usual vertex is 28 bytes");

// Uploads and draws the quads from runStart up to mCursor, which share a texture and blend mode.
// An empty run does nothing, so callers need not check. It does not move runStart; the caller
// does.
void cEmitter::flush(uint32_t runStart) {
    if (mCursor <= runStart) return;
    const uint32_t quadBytes = 4 * mCore->vertexSize;
    mCore->vertexBuffer->CopyBufferSubData(mCore->staging.data() + runStart * quadBytes, runStart * quadBytes,
                                           (mCursor - runStart) * quadBytes, 0);
    mCore->device->RenderQuads2(mCore->vertexBuffer, runStart, mCursor - runStart, 0);
}

void cEmitter::Render() {
    sLibraryCore& core = *mCore;
    // Without a device, a vertex buffer or staging room for kQuadCapacity quads, nothing is drawn
    // and nothing is reported.
    if (!core.device || !core.vertexBuffer || core.staging.size() < kQuadCapacity * 4u * core.vertexSize) return;
    PyroGraphics::IDevice& device = *core.device;
    // Opacity follows the emitter's time, not a particle's age, so it fades all particles
    // together.
    const float opacity = mDesc->curves[eEmitterCurve::Opacity].eval(static_cast<float>(cycleTime(mClock)), 1);
    const float tint[4] = {mTint[0], mTint[1], mTint[2], mTint[3] * opacity};
    const sVec normal = mBack;
    const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t vs = core.vertexSize;
    mCursor = 0;

    for (size_t li = 0; li < mLayers.size(); ++li) {
        const PyroFile::sLayer& L = mDesc->layers[li];
        const std::vector<sParticle>& ps = mLayers[li].particles;
        if (ps.empty() || !L.isOn()) continue;
        // A shape with frames draws only once its textures exist; no shape draws untextured.
        const PyroFile::sShape* shape = L.shape >= 0 ? &mData->file.shapes[static_cast<size_t>(L.shape)] : nullptr;
        const size_t frames = shape ? shape->frames.size() : 0;
        if (frames > 0 && !mData->texturesMade) continue;
        device.SetBlendFunc(L.blendSource, L.blendDest);

        const PyroFile::sCurve& widthOverLife = L.curves[eLayerCurve::WidthOverLife];
        const PyroFile::sCurve& heightOverLife = L.curves[eLayerCurve::HeightOverLife];
        bool inRun = false;
        PyroGraphics::ITexture* runTexture = nullptr;
        uint32_t runStart = mCursor;
        for (const sParticle& p : ps) {
            const float f = p.age / p.life;
            PyroGraphics::ITexture* texture = nullptr;
            if (frames > 0) {
                size_t frame = p.frame;
                if (L.animateFrames) {
                    const float rate = shape->frameRate;
                    const float step = rate > 0 ? p.age * rate : f * static_cast<float>(frames);
                    // The test turns negative and NaN steps into 0, and the cap keeps the
                    // conversion to an integer in range.
                    const size_t advance = step > 0 ? static_cast<size_t>(std::min(step, 1e9f)) : 0;
                    // With 4 frames, start frame 3 and an advance of 2, a looping shape shows
                    // frame 1 and one that does not loop holds frame 3.
                    frame = shape->loop ? (frame + advance) % frames : std::min(frame + advance, frames - 1);
                }
                texture = mData->texture(L.shape, frame);
                if (!texture) continue;  // a frame that could not be decoded
            }
            // A texture change ends the run. inRun is needed because a layer without frames has a
            // null texture, equal to the initial runTexture, and must still have it set on the
            // device in place of the previous layer's.
            if (!inRun || texture != runTexture) {
                flush(runStart);
                device.SetTexture(0, texture);
                runTexture = texture;
                inRun = true;
                runStart = mCursor;
            }
            // Checked before writing, so the quad below stays inside the staging buffer. A full
            // buffer is drawn and refilled from the start, with texture and blend state still in
            // force.
            if (mCursor == kQuadCapacity) {
                flush(runStart);
                mCursor = runStart = 0;
            }
            // The quad: centre and half sizes in host units, turned in the viewer's plane.
            const sVec c = p.pos * mScale;
            const float hw = 0.5f * p.width * widthOverLife.eval(f, 1) * mScale;
            const float hh = 0.5f * p.height * heightOverLife.eval(f, 1) * mScale;
            const float ca = std::cos(p.angle), sa = std::sin(p.angle);
            // At an angle of 90 degrees r points along the viewer's up and u along its left, so
            // the quad turns in the viewer's plane without changing size.
            const sVec r = (mRight * ca + mUp * sa) * hw;
            const sVec u = (mUp * ca - mRight * sa) * hh;
            const sVec corners[4] = {c - r + u, c + r + u, c + r - u, c - r - u};
            float colour[4];
            L.colour.eval(f, colour);
            uint8_t rgba[4] = {ToByte(colour[0] * tint[0]), ToByte(colour[1] * tint[1]), ToByte(colour[2] * tint[2]),
                               ToByte(colour[3] * tint[3])};
            // Colours are built as red, green, blue, alpha; devices that want blue first get the
            // outer two swapped.
            if (!core.rgba) std::swap(rgba[0], rgba[2]);
            uint8_t* v = core.staging.data() + static_cast<size_t>(mCursor) * 4 * vs;
            if (core.format == PyroGraphics::eVertexFormat::kDefault) {
                for (int k = 0; k < 4; ++k, v += sizeof(sVertex28))
                    new (v) sVertex28{corners[k].x, corners[k].y, corners[k].z, 1, {rgba[0], rgba[1], rgba[2], rgba[3]},
                                      uv[k][0],     uv[k][1]};
                ++mCursor;
                continue;
            }
            for (int k = 0; k < 4; ++k, v += vs) {
                const float position[3] = {corners[k].x, corners[k].y, corners[k].z};
                std::memcpy(v, position, 12);
                // A negative offset marks a field the vertex format lacks. Position is taken to be
                // at offset 0, and memcpy is used since the offsets need not suit float alignment.
                if (core.offW >= 0) {
                    const float w = 1;
                    std::memcpy(v + core.offW, &w, 4);
                }
                if (core.offNormal >= 0) {
                    const float n[3] = {normal.x, normal.y, normal.z};
                    std::memcpy(v + core.offNormal, n, 12);
                }
                if (core.offColour >= 0) std::memcpy(v + core.offColour, rgba, 4);
                if (core.offTexCoords >= 0) std::memcpy(v + core.offTexCoords, uv[k], 8);
            }
            ++mCursor;
        }
        flush(runStart);
    }
}

}  // namespace

IPyroParticleEmitter* NewEmitter(const std::shared_ptr<sFileData>& data, const PyroFile::sEmitter* desc) {
    return new cEmitter(data, desc);
}

}  // namespace detail
}  // namespace PyroParticles
