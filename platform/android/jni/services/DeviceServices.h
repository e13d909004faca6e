// Three services over Java support classes: the device (web links, automatic
// power saving, device id, clipboard, vibration), the store-rating prompt,
// and the platform's share sheet. A missing Java class (or a null
// getInstance) leaves a service inert: its calls do nothing and answer false
// or null. Main thread only; the Java calls are synchronous.
#pragma once

#include "Core/Event.h"
#include "Core/Singleton.h"

#include <string>

class cDeviceAndSystem final : public cSingleton<cDeviceAndSystem> {
public:
    cDeviceAndSystem();
    ~cDeviceAndSystem();

    // Opens the link through Java; `flag` is not used.
    bool openURL(const char* url, bool flag);
    // On while no game controller is connected, so the screen does not dim under a controller.
    void setAutoPowerSave(bool on);
    // Asked of Java until one non-null answer came, then the cached copy; null while Java answers null.
    const char* getDeviceID();
    const char* getDeviceType() const { return "Android"; }
    const char* getOSName() const { return "Android"; }
    bool hasVibrator();
    void vibrate();
    // The clipboard text; a null answer keeps (and returns) the previous text; null when empty.
    const char* getClipboardText();
    // Local notifications do not exist on this platform.
    void addLocalNotification(int, const char*) {}
    void cancelLocalNotifications() {}
    void clearNotificationBadges() {}

    bool hasJavaSide() const;
};

class cAppRater final : public cSingleton<cAppRater> {
public:
    // Keeps the store-page link and tells Java about this launch at once.
    explicit cAppRater(const std::string& storeLink);
    ~cAppRater();

    bool rateNow();
    void userEvent();

    const std::string& getStoreLink() const { return mStoreLink; }
    bool hasJavaSide() const;

private:
    std::string mStoreLink;
};

class cShare final : public cSingleton<cShare> {
public:
    cShare();
    ~cShare();

    bool isAvailable() const { return true; }
    // The three texts go to Java in this order.
    void send(const char* message, const char* imageName, const char* extra);

    bool hasJavaSide() const;

private:
    // An event that nothing raises or subscribes to.
    Orvo::cEvent<void> mShared;
};
