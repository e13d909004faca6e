// What "etc/preload.json" asks a run to keep loaded beside the traffic models:
// the names of the array "general" (".pyro" names are particle effects, the
// others models), of the array named after the theme's environment (models)
// and of "sound_aliases" (sound-bank aliases). The file is data from outside
// the code, so the walker takes nothing on trust: a text that does not parse, a
// root that is not an object, a member that is not an array, entries that are
// not strings, arrays longer than kMaxEntries, empty, over-long, absolute or
// ".." names each give one log line per array and are skipped; whatever is
// left is used. Pure data: no file, renderer or sound access.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class cPreloadList {
public:
    // Entries beyond this many in one array are ignored.
    static constexpr size_t kMaxEntries = 512;
    // Longer names are skipped.
    static constexpr size_t kMaxNameLength = 200;

    // Parses a copy of the bytes. `environment` names the array of environment
    // models (empty or null: none is read); `name` is for the log. False, with a
    // log line and empty lists, when the text does not parse or its root is not
    // an object; a rejected entry does not make it fail.
    bool read(const void* data, size_t size, const char* environment, const char* name);
    void clear();

    // A file name that stays below the data root: not empty, at most
    // kMaxNameLength bytes, no control characters or backslashes, not absolute
    // and without a ".." component.
    static bool isSafeFileName(const char* text, size_t length);

    const std::vector<std::string>& getEffects() const { return mEffects; }
    const std::vector<std::string>& getModels() const { return mModels; }
    const std::vector<std::string>& getEnvironmentModels() const { return mEnvironmentModels; }
    const std::vector<std::string>& getSoundAliases() const { return mSoundAliases; }
    // Entries skipped by the last read (of every array).
    size_t getRejectedCount() const { return mRejected; }

private:
    std::vector<std::string> mEffects;
    std::vector<std::string> mModels;
    std::vector<std::string> mEnvironmentModels;
    std::vector<std::string> mSoundAliases;
    size_t mRejected = 0;
};
