// The renderer's fifteen engine options (option 2, the log's message limit,
// lives in the engine log).
#pragma once

namespace Heron3D {

// The C API's H3DOptions numbers (api/Heron3DNumbers.cpp checks them).
struct EngineOptions {
    enum List {
        MaxLogLevel = 1,
        MaxNumMessages = 2,
        TrilinearFiltering = 3,
        MaxAnisotropy = 4,
        SRGBLinearization = 5,
        LoadTextures = 6,
        FastAnimation = 7,
        ShadowMapSize = 8,
        SampleCount = 9,
        WireframeMode = 10,
        DebugViewMode = 11,
        DumpFailedShaders = 12,
        GatherTimeStats = 13,
        SkipMipLevels = 14,
        NoShadowCompare = 15,
    };
};

class EngineConfig {
public:
    // Re-creates the renderer's shadow render target at size x size; true on
    // success. The renderer installs it while it exists; without it there is
    // no shadow target to rebuild and a new size is only stored.
    typedef bool (*ShadowTargetFunc)(int size);
    static ShadowTargetFunc shadowTargetFunc;

    EngineConfig();

    // The stored value as a float (booleans 1 or 0); NaN and an error for
    // numbers outside 1 to 15.
    float getOption(EngineOptions::List param);
    // Integers store the nearest integer (halves to even), booleans value != 0.
    bool setOption(EngineOptions::List param, float value);

    int maxLogLevel;
    bool trilinearFiltering;
    int maxAnisotropy;
    bool sRGBLinearization;
    bool loadTextures;
    bool fastAnimation;
    int shadowMapSize;
    int sampleCount;
    bool wireframeMode;
    bool debugViewMode;
    bool dumpFailedShaders;
    bool gatherTimeStats;
    int skipMipLevels;
    bool noShadowCompare;

private:
    bool setShadowMapSize(int size);
};

}  // namespace Heron3D
