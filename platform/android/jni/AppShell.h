// The application base classes the shell drives: the interface, and the
// Android application that registers itself as the process's shared one.
#pragma once

#include <string>

class AppShellBase {
public:
    virtual ~AppShellBase() = default;
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() = 0;
    virtual void applicationWillEnterForeground() = 0;
    virtual bool step(float dt) = 0;
    virtual void setAnimationInterval(double seconds) = 0;
    virtual int getCurrentLanguage() = 0;
    virtual int getTargetPlatform() = 0;
};

class AppShell : public AppShellBase {
public:
    AppShell();
    ~AppShell() override;
    AppShell(const AppShell&) = delete;
    AppShell& operator=(const AppShell&) = delete;

    // The registered application; null before the first surface creation.
    static AppShell* sharedApplication();
    // applicationDidFinishLaunching: -1 when it returned true, 0 otherwise.
    int run();
    // Passes the interval to the Java renderer, which paces its frames by it.
    void setAnimationInterval(double seconds) override;
    int getCurrentLanguage() override;
    // 3: Android.
    int getTargetPlatform() override { return 3; }

    // The language number of a language code ("en" 0, "zh" 1, ...; unknown codes 0).
    static int languageOfCode(const std::string& code);
};
