/*
 * Keeps the engine options as plain members and converts each to and from the single float type
 * that callers pass. The log's message limit is the exception: its reads and writes go on to
 * Modules::log(). Most writes just store the rounded or boolean value, but a new shadow map size
 * is checked against a fixed list and may rebuild the renderer's target through shadowTargetFunc.
 * An option number that no case matches sets the module error state.
 */
#include "renderer/ModulesConfig.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/device/RenderDevice.h"

#include <cmath>
#include <limits>

namespace Heron3D {

EngineConfig::ShadowTargetFunc EngineConfig::shadowTargetFunc = nullptr;

// Level 4 lets all four kinds of log message through. The shadow size has to be one that
// setShadowMapSize accepts, and 1024 is.
EngineConfig::EngineConfig()
    : maxLogLevel(4),
      trilinearFiltering(true),
      maxAnisotropy(1),
      sRGBLinearization(false),
      loadTextures(true),
      fastAnimation(true),
      shadowMapSize(1024),
      sampleCount(0),
      wireframeMode(false),
      debugViewMode(false),
      dumpFailedShaders(false),
      gatherTimeStats(true),
      skipMipLevels(0),
      noShadowCompare(false) {}

namespace {

int nearestInt(float value) {
    // The negated test also catches NaN, since every comparison with NaN is false; casting NaN or
    // an oversized float to int would be undefined. NaN then fails value > 0 and gives the
    // smallest int, while 3e9 gives the largest.
    if (!(std::fabs(value) < 2.0e9f))
        return value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    // So 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<int>(std::nearbyint(value));  // ties to even in the default rounding mode
}

float asFloat(bool value) { return value ? 1.0f : 0.0f; }

}  // namespace

float EngineConfig::getOption(EngineOptions::List param) {
    switch (param) {
        case EngineOptions::MaxLogLevel:
            return static_cast<float>(maxLogLevel);
        case EngineOptions::MaxNumMessages:
            return static_cast<float>(Modules::log().getMaxNumMessages());
        case EngineOptions::TrilinearFiltering:
            return asFloat(trilinearFiltering);
        case EngineOptions::MaxAnisotropy:
            return static_cast<float>(maxAnisotropy);
        case EngineOptions::SRGBLinearization:
            return asFloat(sRGBLinearization);
        case EngineOptions::LoadTextures:
            return asFloat(loadTextures);
        case EngineOptions::FastAnimation:
            return asFloat(fastAnimation);
        case EngineOptions::ShadowMapSize:
            return static_cast<float>(shadowMapSize);
        case EngineOptions::SampleCount:
            return static_cast<float>(sampleCount);
        case EngineOptions::WireframeMode:
            return asFloat(wireframeMode);
        case EngineOptions::DebugViewMode:
            return asFloat(debugViewMode);
        case EngineOptions::DumpFailedShaders:
            return asFloat(dumpFailedShaders);
        case EngineOptions::GatherTimeStats:
            return asFloat(gatherTimeStats);
        case EngineOptions::SkipMipLevels:
            return static_cast<float>(skipMipLevels);
        case EngineOptions::NoShadowCompare:
            return asFloat(noShadowCompare);
    }
    // The switch has no default, so only a number without a case gets here.
    Modules::setError("Invalid param for h3dGetOption");
    return std::numeric_limits<float>::quiet_NaN();
}

bool EngineConfig::setOption(EngineOptions::List param, float value) {
    // Both readings are made before the option is known, and they can differ: 0.4 is 0 as an
    // integer but true as a boolean.
    const int intValue = nearestInt(value);
    const bool boolValue = value != 0.0f;
    switch (param) {
        case EngineOptions::MaxLogLevel:
            maxLogLevel = intValue;
            return true;
        case EngineOptions::MaxNumMessages:
            // A negative limit becomes 0 before the cast, which would otherwise turn -1 into
            // 4294967295.
            Modules::log().setMaxNumMessages(intValue > 0 ? static_cast<uint32_t>(intValue) : 0u);
            return true;
        case EngineOptions::TrilinearFiltering:
            trilinearFiltering = boolValue;
            return true;
        case EngineOptions::MaxAnisotropy:
            maxAnisotropy = intValue;
            return true;
        case EngineOptions::SRGBLinearization:
            sRGBLinearization = boolValue;
            return true;
        case EngineOptions::LoadTextures:
            loadTextures = boolValue;
            return true;
        case EngineOptions::FastAnimation:
            fastAnimation = boolValue;
            return true;
        case EngineOptions::ShadowMapSize:
            // A valid option can still return false here, when the size is refused or the target
            // cannot be made.
            return setShadowMapSize(intValue);
        case EngineOptions::SampleCount:
            sampleCount = intValue;
            return true;
        case EngineOptions::WireframeMode:
            wireframeMode = boolValue;
            return true;
        case EngineOptions::DebugViewMode:
            debugViewMode = boolValue;
            return true;
        case EngineOptions::DumpFailedShaders:
            dumpFailedShaders = boolValue;
            return true;
        case EngineOptions::GatherTimeStats:
            gatherTimeStats = boolValue;
            return true;
        case EngineOptions::SkipMipLevels:
            skipMipLevels = intValue;
            return true;
        case EngineOptions::NoShadowCompare:
            noShadowCompare = boolValue;
            return true;
    }
    Modules::setError("Invalid param for h3dSetOption");
    return false;
}

bool EngineConfig::setShadowMapSize(int size) {
    // An unchanged size succeeds at once and leaves the existing target alone.
    if (size == shadowMapSize) return true;
    if (size != 128 && size != 256 && size != 512 && size != 1024 && size != 2048) return false;

    // The null test has to come first, because getCaps() needs a device.
    if (gRDI == nullptr || !gRDI->getCaps().depthTexSupported) {
        if (gRDI != nullptr) {
            Modules::log().writeWarning("Failed to create shadow map: depth textures not supported");
            shadowMapSize = size;
            return false;
        }
        // No device yet: the renderer makes its target from this size when it starts.
        shadowMapSize = size;
        return true;
    }
    if (shadowTargetFunc == nullptr) {
        shadowMapSize = size;
        return true;
    }
    // The new size is stored only after the target exists, so shadowMapSize still holds the old
    // one for the way back. If going from 1024 to 2048 fails, the function is called again with
    // 1024 and the option still reads 1024.
    if (!shadowTargetFunc(size)) {
        Modules::log().writeWarning("Failed to create shadow map");
        shadowTargetFunc(shadowMapSize);
        return false;
    }
    shadowMapSize = size;
    return true;
}

}  // namespace Heron3D
