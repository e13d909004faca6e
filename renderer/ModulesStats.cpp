/*
 * Gathers the renderer's figures under one set of numbers and answers queries about the device's
 * abilities. Counters and the frame time grow through incStat, while the CPU and GPU timers are
 * handed out by pointer for other code to run. getStat reads them all as floats and can start them
 * again from zero. Memory figures and capabilities are not stored here but asked of gRDI, and both
 * read as 0 while there is no device.
 */
#include "renderer/ModulesStats.h"

#include "renderer/Modules.h"
#include "renderer/api/Heron3D.h"
#include "renderer/device/RenderDevice.h"

#include <cmath>
#include <limits>

namespace Heron3D {

StatManager::StatManager()
    : _fwdLightsGPUTimer(new GPUTimer()), _defLightsGPUTimer(new GPUTimer()), _shadowsGPUTimer(new GPUTimer()) {}

StatManager::~StatManager() {
    delete _fwdLightsGPUTimer;
    delete _defLightsGPUTimer;
    delete _shadowsGPUTimer;
}

namespace {

float toMegabytes(const RenderDevice* device, bool textures) {
    if (device == nullptr) return 0.0f;
    const int64_t bytes = textures ? device->getTextureMemBytes() : device->getBufferMemBytes();
    // The shift drops any part of a kilobyte before the division: 1573376 bytes become 1536 KB and
    // then 1.5 MB.
    return static_cast<float>(bytes >> 10) / 1024.0f;
}

float readGPUTimer(GPUTimer* timer, bool reset) {
    // Read before the reset, so the caller gets the time gathered up to now.
    const float time = timer->getTimeMS();
    if (reset) timer->reset();
    return time;
}

}  // namespace

// With reset set, the caller receives the old value and the statistic then starts again from zero.
// The two memory figures ignore reset, as they report the device's current use. Counters are exact
// as floats only up to 16777216.
float StatManager::getStat(int param, bool reset) {
    float value;
    switch (param) {
        case EngineStats::TriCount:
            value = static_cast<float>(_statTriCount);
            if (reset) _statTriCount = 0;
            return value;
        case EngineStats::BatchCount:
            value = static_cast<float>(_statBatchCount);
            if (reset) _statBatchCount = 0;
            return value;
        case EngineStats::LightPassCount:
            value = static_cast<float>(_statLightPassCount);
            if (reset) _statLightPassCount = 0;
            return value;
        case EngineStats::FrameTime:
            // This is the sum added through incStat, not the reading of _frameTimer, which
            // getTimer hands out under the same number.
            value = _frameTime;
            if (reset) _frameTime = 0.0f;
            return value;
        case EngineStats::AnimationTime:
            // The timer may be running: the read includes the time up to now, and a reset leaves
            // it running from zero.
            value = _animTimer.getElapsedTimeMS();
            if (reset) _animTimer.reset();
            return value;
        case EngineStats::GeoUpdateTime:
            value = _geoUpdateTimer.getElapsedTimeMS();
            if (reset) _geoUpdateTimer.reset();
            return value;
        case EngineStats::ForwardLightsGPUTime:
            return readGPUTimer(_fwdLightsGPUTimer, reset);
        case EngineStats::DefLightsGPUTime:
            return readGPUTimer(_defLightsGPUTimer, reset);
        case EngineStats::ShadowsGPUTime:
            return readGPUTimer(_shadowsGPUTimer, reset);
        case EngineStats::TextureVMem:
            return toMegabytes(gRDI, true);
        case EngineStats::GeometryVMem:
            return toMegabytes(gRDI, false);
        case EngineStats::SceneCollectTime:
            value = _sceneCollectTimer.getElapsedTimeMS();
            if (reset) _sceneCollectTimer.reset();
            return value;
        default:
            Modules::setError("Invalid param for h3dGetStat");
            return std::numeric_limits<float>::quiet_NaN();
    }
}

void StatManager::incStat(int param, float value) {
    switch (param) {
        case EngineStats::TriCount:
            // lrint rounds halves to even by default, so 2.5 adds 2. A negative value works
            // through unsigned wrap-around: -1 becomes 4294967295, and adding that to 5 gives 4.
            _statTriCount += static_cast<uint32_t>(std::lrint(value));
            break;
        case EngineStats::BatchCount:
            _statBatchCount += static_cast<uint32_t>(std::lrint(value));
            break;
        case EngineStats::LightPassCount:
            _statLightPassCount += static_cast<uint32_t>(std::lrint(value));
            break;
        case EngineStats::FrameTime:
            _frameTime += value;
            break;
        // Timer and memory numbers cannot be added to; they are ignored without setting an error.
        default:
            break;
    }
}

// The pointers lead into this object and are valid only as long as it lives. Numbers without a CPU
// timer give null, so a caller with a variable number must test the result.
Timer* StatManager::getTimer(int param) {
    switch (param) {
        case EngineStats::FrameTime:
            return &_frameTimer;
        case EngineStats::AnimationTime:
            return &_animTimer;
        case EngineStats::GeoUpdateTime:
            return &_geoUpdateTimer;
        case EngineStats::SceneCollectTime:
            return &_sceneCollectTimer;
        default:
            return nullptr;
    }
}

// The timers stay owned by this object, whose destructor deletes them, so callers must not. Other
// numbers give null.
GPUTimer* StatManager::getGPUTimer(int param) {
    switch (param) {
        case EngineStats::ForwardLightsGPUTime:
            return _fwdLightsGPUTimer;
        case EngineStats::DefLightsGPUTime:
            return _defLightsGPUTimer;
        case EngineStats::ShadowsGPUTime:
            return _shadowsGPUTimer;
        default:
            return nullptr;
    }
}

// Flags come back as 1 or 0, and MaxColorBuffers is the one real count. A 0 therefore does not
// tell an unsupported feature from a missing device or an unknown number.
int CapsManager::getCap(int param) {
    if (gRDI == nullptr) return 0;
    const RenderDeviceCaps& caps = gRDI->getCaps();
    switch (param) {
        case H3DDeviceCaps::DXTSupported:
            return caps.dxtSupported ? 1 : 0;
        case H3DDeviceCaps::PVRTCSupported:
            return caps.pvrtcSupported ? 1 : 0;
        case H3DDeviceCaps::ETC1Supported:
            return caps.etc1Supported ? 1 : 0;
        case H3DDeviceCaps::FloatTexSupported:
            return caps.floatTexSupported ? 1 : 0;
        case H3DDeviceCaps::DepthTexSupported:
            return caps.depthTexSupported ? 1 : 0;
        case H3DDeviceCaps::ShadowCompareSupported:
            return caps.shadowCompareSupported ? 1 : 0;
        case H3DDeviceCaps::Tex3DSupported:
            return caps.tex3DSupported ? 1 : 0;
        case H3DDeviceCaps::NPOTSupported:
            return caps.npotSupported ? 1 : 0;
        case H3DDeviceCaps::RTMultisampleSupported:
            return caps.rtMultisampleSupported ? 1 : 0;
        case H3DDeviceCaps::MaxColorBuffers:
            return static_cast<int>(caps.maxColorBuffers);
        case H3DDeviceCaps::OcclusionQuerySupported:
            return caps.occlusionQuerySupported ? 1 : 0;
        case H3DDeviceCaps::TimerQuerySupported:
            return caps.timerQuerySupported ? 1 : 0;
        default:
            return 0;
    }
}

}  // namespace Heron3D
