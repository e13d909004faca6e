// Test access to the game's test library (libgametest.so) loaded into the
// in-process JVM by System.loadLibrary, as on a phone: its natives are called
// through the Java classes that declare them, so the VM binds them by name.
#pragma once

#include "support/Jvm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

namespace gamelib {

const char* const kRenderer = "org/orvo/shell/ShellRenderer";
const char* const kGameTest = "org/orvo/host/GameTest";
const char* const kStandIns = "org/orvo/standins/StandIns";
const char* const kControllers = "com/utils/GameControllerInput";

// Loads libgametest.so once for the process (JNI_OnLoad runs here).
void load();

// Shell natives, called as the Java side calls them.
void nativeInit(int width, int height);
void nativeRender();
void nativeOnPause();
void nativeOnResume();

// Test natives.
std::vector<int> takeEvents();
std::string appState();
// The value of one key of appState().
std::string appValue(const std::string& key);
float deltaTime();

// The stand-ins' recorded calls, one per line.
std::string standInCalls();
void clearStandInCalls();

}  // namespace gamelib
