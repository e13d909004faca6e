/*
 * Passes each shell callback to the cApplication singleton and copes with its absence: start-up
 * then reports false, a step reports true, and the background and foreground calls do nothing.
 */
#include "platform/android/jni/natives/MyApplication.h"

#include "game/shell/app/Application.h"

// Deleting a null singleton does nothing, so a shell without a cApplication can be destroyed too.
MyApplication::~MyApplication() { delete cApplication::getSingleton(); }

bool MyApplication::applicationDidFinishLaunching() {
    cApplication* app = cApplication::getSingleton();
    return app ? app->applicationDidFinishLaunching() : false;
}

void MyApplication::applicationDidEnterBackground() {
    if (cApplication* app = cApplication::getSingleton()) app->applicationDidEnterBackground();
}

void MyApplication::applicationWillEnterForeground() {
    if (cApplication* app = cApplication::getSingleton()) app->applicationWillEnterForeground();
}

bool MyApplication::step(float dt) {
    cApplication* app = cApplication::getSingleton();
    return app ? app->step(dt) : true;
}
