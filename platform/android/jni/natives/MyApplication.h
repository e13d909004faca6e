// The game's shell application: forwards the shell's calls to cApplication.
#pragma once

#include "platform/android/jni/AppShell.h"

class MyApplication : public AppShell {
public:
    MyApplication() = default;
    // Destroys the game's application object first (nothing in the system does).
    ~MyApplication() override;

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    bool step(float dt) override;
};
