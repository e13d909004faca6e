// Game controllers: how many are connected, and the id and type of each, asked
// of the Java class com/utils/GameControllerInput. Without that class (or when
// its getInstance answers null) there is no shared dispatcher.
#pragma once

#include "Core/Event.h"

class ControllerDispatcher {
public:
    // Made once by the director's init, never destroyed.
    ControllerDispatcher();
    ControllerDispatcher(const ControllerDispatcher&) = delete;
    ControllerDispatcher& operator=(const ControllerDispatcher&) = delete;

    // Null when the Java class was missing: callers check.
    static ControllerDispatcher* sharedControllerDispatcher();

    int getControllerCount();
    int getControllerID(int index);
    int getControllerType(int index);
    // Axes arrive as events: always 0.
    float getAxisValue(int controller, int axis) { return (void)controller, (void)axis, 0.0f; }
    void startWirelessDiscovery() { mDiscoveryEvent.raiseNow(); }
    Orvo::cEvent<void>& getDiscoveryEvent() { return mDiscoveryEvent; }

private:
    Orvo::cEvent<void> mDiscoveryEvent;
};
