// A game state that only counts how often it was entered: a stand-in for a
// screen (the menu, the shop, ...) that a test expects to be led to.
#pragma once

#include "Core/loop/StateManager.h"

namespace testsupport {

class cCountingState : public Orvo::IBaseState {
public:
    void onEnter(const char*, const char*) override { ++entered; }
    void update(float) override {}
    void onExit(const char*) override {}
    void onOverride(const char*) override {}
    void onResume(const char*) override {}
    int entered = 0;
};

}  // namespace testsupport
