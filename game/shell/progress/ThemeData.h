// The themes a run can be played on ("tracks/themes.xml"): each with its
// levels list, environment, loading picture and optional train; some start
// locked and are bought with coins. Which are unlocked is saved as the
// progress blob "ThemeUnlocks". Main thread only.
#pragma once

#include "Core/Singleton.h"

#include <cstdint>
#include <string>
#include <vector>

class cTheme {
public:
    static cTheme* create(int32_t id, const char* name, const char* icon, const char* levelsFile);
    explicit cTheme(int32_t id) : mID(id) {}
    void init(const char* name, const char* icon, const char* levelsFile);

    int32_t mID;
    std::string mName = "Unnamed";
    std::string mIcon = "none";
    std::string mLevelsFile = "none";
    std::string mTrainModel = "none";
    std::string mTrainPhysics = "none";
    std::string mEnvironment = "default";
    std::string mLoadingImage;
    bool mHasTrain = false;
    bool mLocked = true;
    int32_t mPrice = 0;
};

class cThemeData : public cSingleton<cThemeData> {
public:
    static constexpr const char* kBlobName = "ThemeUnlocks";

    cThemeData();
    ~cThemeData();

    // Reads the themes file through the file manager and appends its themes;
    // false when the file is missing or does not parse.
    bool initWithFile(const char* path);
    // The same over the file's bytes; `name` is for the log.
    bool initWithMemory(const void* data, unsigned size, const char* name);

    cTheme* getThemeByID(int32_t id) const;
    cTheme* getThemeByIndex(int index) const;
    int getNumThemes() const { return static_cast<int>(mThemes.size()); }

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists: its unlocks, then checkUserData.
    void loadFromConfig();
    // The unlocks of a "ThemeUnlocks" blob (no checkUserData).
    void loadFromBlob(const void* data, unsigned size);
    // Unlocks every theme in the user data's unlocked-theme list.
    void checkUserData();
    void unlockTheme(int32_t id);

private:
    std::vector<cTheme*> mThemes;  // owned, in file order
};
