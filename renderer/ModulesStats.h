// The renderer's statistics (counters, CPU timers, GPU timers) and the
// device capability query.
#pragma once

#include "renderer/ModulesLog.h"

#include <cstdint>

namespace Heron3D {

class GPUTimer;

struct EngineStats {
    enum List {
        TriCount = 100,
        BatchCount = 101,
        LightPassCount = 102,
        FrameTime = 103,
        AnimationTime = 104,
        GeoUpdateTime = 105,
        ForwardLightsGPUTime = 106,
        DefLightsGPUTime = 107,
        ShadowsGPUTime = 108,
        TextureVMem = 109,
        GeometryVMem = 110,
        SceneCollectTime = 111,
    };
};

class StatManager {
public:
    StatManager();
    ~StatManager();
    StatManager(const StatManager&) = delete;
    StatManager& operator=(const StatManager&) = delete;

    // NaN and the error "Invalid param for h3dGetStat" for unknown numbers.
    float getStat(int param, bool reset);
    // Counters 100 to 102 add the nearest integer, 103 adds the value.
    void incStat(int param, float value);
    Timer* getTimer(int param);
    GPUTimer* getGPUTimer(int param);

private:
    uint32_t _statTriCount = 0;
    uint32_t _statBatchCount = 0;
    uint32_t _statLightPassCount = 0;
    Timer _frameTimer;
    Timer _animTimer;
    Timer _geoUpdateTimer;
    Timer _sceneCollectTimer;
    float _frameTime = 0.0f;
    GPUTimer* _fwdLightsGPUTimer;
    GPUTimer* _defLightsGPUTimer;
    GPUTimer* _shadowsGPUTimer;
};

class CapsManager {
public:
    // Numbers 1 to 12 of the device's capability record; 0 for any other
    // number or without a device.
    static int getCap(int param);
};

}  // namespace Heron3D
