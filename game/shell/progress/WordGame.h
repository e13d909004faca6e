// The word game: one word a day from "etc/wordgame.json". During runs its
// letters lie on the lanes; each letter picked up fills its first open place
// and a short banner shows the word. The finished word pays 2 coins per
// letter, counts for the word-game missions and the "Completed Word Games"
// board, and is announced. Saved as the progress blob "WordGameData"; a word
// from an earlier day is replaced when the blob is loaded. Main thread only.
#pragma once

#include "Core/Singleton.h"
#include "gui/GuiValues.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Orvo {
class cWidget;
}
class cWordGameRow;

class cLetter {
public:
    static cLetter* create(const char* letter, const char* mesh);
    void init(const char* letter, const char* mesh);

    std::string mLetter = ".";
    std::string mMesh = ".";
};

class cWordGame : public cSingleton<cWordGame> {
public:
    static constexpr const char* kBlobName = "WordGameData";
    static constexpr const char* kFileName = "etc/wordgame.json";
    static const char* const kLabelFont;   // "fonts/font_small_outline.fnt"
    static const char* const kBannerFont;  // "fonts/font_small.fnt"
    static const char* const kTagImage;    // "images/HUD/HUD_tag_word_game.png"
    static constexpr int kBannerZOrder = 2147483647;
    static constexpr float kBannerTime = 2.5f;  // seconds the banner stays

    // Schedules update every 0.1 s on the engine's first queue.
    cWordGame();
    ~cWordGame();
    cWordGame(const cWordGame&) = delete;
    cWordGame& operator=(const cWordGame&) = delete;

    // Reads the letters and words of the file; false (logged) when it is
    // missing or does not parse, and the blob saved before is then kept.
    bool initWithFile(const char* path);
    bool initWithMemory(const void* data, unsigned size, const char* name);

    cLetter* getLetter(const char* text) const;
    std::string getMeshForLetter(const char* text) const;

    // Sets `word` (its start time unchanged), or with null draws one of the
    // words and starts it now; with no words the word stays empty.
    void newWord(const char* word);
    void initIfNeeded();
    bool isFinished() const;
    void foundLetter(const cLetter* letter);
    // A letter of an open place (lrand48), or null.
    cLetter* getRandomLetterFromCurrentWord() const;
    // One character per place: the letter when found, else " " (spaces) or "_".
    std::string getCurrentWordStatus(bool spaces) const;
    void updateFromStatusStr(const char* status);
    // The local time of the word's start day at 00:00:01, and of the day after
    // it (86,400 s later but on the days the clocks change).
    int64_t today() const;
    int64_t tomorrow() const;

    // The word's row of labels (a faint row with the found letters over it).
    Orvo::cWidget* getWordgameLabel(bool animate, float delay, float speed);
    // Shows the word's status again on a row getWordgameLabel made for the
    // current word, with its labels and their actions, as a new row of the same
    // arguments would look and move; false (the row untouched) for any other
    // widget, a row of another word, or a row still in a parent.
    bool refreshWordgameLabel(Orvo::cWidget* row, bool animate, float delay, float speed);
    // The short banner with the word; `completed` pays the word's coins.
    void announce(bool completed);
    void update(float dt);

    void saveToConfig();
    std::vector<unsigned char> writeBlob() const;
    // Only when the blob exists. A word from another local day is replaced by a new one.
    void loadFromConfig();
    void loadFromBlob(const void* data, unsigned size);

    const std::string& getCurrentWord() const { return mCurrentWord; }
    const std::vector<std::string>& getWords() const { return mWords; }
    size_t getNumLetters() const { return mLetters.size(); }
    int64_t getWordStartTime() const { return mWordStartTime; }
    int32_t getLastFoundPlace() const { return mLastFoundPlace; }
    bool isLetterFound() const { return mLetterFound; }
    bool isRewardShown() const { return mRewardShown; }
    float getBannerTimer() const { return mBannerTimer; }
    const std::string& getDefaultLetterMesh() const { return mDefaultLetterMesh; }
    const std::string& getPhysicsFile() const { return mPhysicsFile; }
    bool isFileLoaded() const { return mFileLoaded; }

    Orvo::sGuiVec2 mBannerPosition;

private:
    void clear();
    void payCompletion();
    // The status labels' opacities and fades, and the landing letter, of getWordgameLabel.
    void showStatus(cWordGameRow* row, bool animate, float delay, float speed);

    std::map<std::string, cLetter*> mLetters;  // owned
    std::vector<std::string> mWords;
    std::string mDefaultLetterMesh;
    std::string mPhysicsFile;
    std::string mCurrentWord;
    std::vector<cLetter*> mOpenPlaces;  // per character: the letter still to find, null when found
    int32_t mLastFoundPlace = -1;
    bool mLetterFound = false;
    int64_t mWordStartTime = 0;
    bool mRewardShown = false;
    float mBannerTimer = -1.0f;
    bool mScheduled = false;
    bool mFileLoaded = false;
};
