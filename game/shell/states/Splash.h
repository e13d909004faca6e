// The boot state "splash": waits for the data package, shows the first splash
// picture, measures the GPU's fill rate once per installation (24 full-screen
// overlays over 29 frames) to choose the level of detail, creates the game's
// data and progress singletons, registers the run's actor classes, sets the
// global GUI defaults and the service wrappers, shows the second picture and
// changes to "menu" 4.5 s after the creation. Takes no input. Main thread only.
#pragma once

#include "Core/loop/StateManager.h"

#include <cstdint>

namespace Orvo {
class cButton;
class cWidget;
}  // namespace Orvo

class cGSSplash : public Orvo::IBaseState {
public:
    static constexpr int kBenchmarkFrames = 30;  // frame-time slots; slot 0 stays 0
    static constexpr int kOverlayCount = 24;
    static const int32_t kFirstImageTag = 1;
    static const int32_t kBackdropTag = 999;
    static const char* const kFillRateKey;  // "ScreenFillPerSec"

    cGSSplash() = default;
    ~cGSSplash() override;

    void onEnter(const char* previous, const char* parameter) override;
    void update(float dt) override;
    void onExit(const char* next) override;
    void onOverride(const char*) override {}
    void onResume(const char*) override {}

    void ShowSplash();
    void onSplash1End(float dt);
    void onSplash2End(float dt);
    void preCacheResources();
    void OnButtonPressedGlobal(Orvo::cButton* button);

    // The fill rate of a benchmark's frame times: 480 over the sum of sorted
    // slots 5 to 24; a sum of 0 (frames that took no time) gives 0, never an
    // infinite rate, so the low level of detail is chosen.
    static float fillRateOf(const float (&frameTimes)[kBenchmarkFrames]);
    // The level of detail for a stored fill rate: 1 above 1000, else 0.
    static int detailFor(float fillRate) { return fillRate > 1000.0f ? 1 : 0; }

    Orvo::cWidget* getSplashLayout() const { return mSplashLayout; }
    int32_t getUpdateCounter() const { return mUpdateCounter; }
    bool isSplashShown() const { return mSplashShown != 0; }
    // True once the creation step ran (tests and the state log read it).
    bool hasCreatedSingletons() const { return mCreated; }
    // The benchmark's frame times as last measured.
    static const float* getFrameTimes();
    static bool isBenchmarkShown();

private:
    void runBenchmarkStep(float dt);
    void createSingletons();

    Orvo::cWidget* mSplashLayout = nullptr;
    int32_t mUpdateCounter = 0;
    uint8_t mSplashShown = 0;
    bool mCreated = false;
};
