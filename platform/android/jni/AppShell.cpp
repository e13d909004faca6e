/*
 * Keeps the process's current application and passes its frame interval and language queries to
 * Java. Constructing an application registers it, so that must come before sharedApplication is
 * used.
 */
#include "platform/android/jni/AppShell.h"

#include "platform/android/jni/ShellJni.h"

#include <cstring>

namespace {
AppShell* gSharedApplication = nullptr;
}

AppShell::AppShell() { gSharedApplication = this; }

AppShell::~AppShell() {
    // A newer application may have replaced this one, and its registration must survive.
    if (gSharedApplication == this) gSharedApplication = nullptr;
}

AppShell* AppShell::sharedApplication() { return gSharedApplication; }

int AppShell::run() { return applicationDidFinishLaunching() ? -1 : 0; }

void AppShell::setAnimationInterval(double seconds) { setAnimationIntervalJNI(seconds); }

int AppShell::getCurrentLanguage() { return languageOfCode(getCurrentLanguageJNI()); }

int AppShell::languageOfCode(const std::string& code) {
    static const struct {
        const char* code;
        int language;
    } kLanguages[] = {{"zh", 1}, {"en", 0}, {"fr", 2}, {"it", 3}, {"de", 4},  {"es", 5},
                      {"ru", 6}, {"ko", 7}, {"ja", 8}, {"hu", 9}, {"pt", 10}, {"ar", 11}};
    for (const auto& l : kLanguages) {
        // The match is exact, so "pt-BR" falls through to 0, the same number as "en".
        if (code == l.code) return l.language;
    }
    return 0;
}
