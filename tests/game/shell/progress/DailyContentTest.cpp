// The generated content of the word game, the daily reward and the tutorial:
// the word list reads through the word game with a model for every letter of
// every word, and the images and effect the three name exist and decode (the
// gift boxes are checked with the screens' pictures).
#include "game/shell/progress/WordGame.h"
#include "kits/pyro/PyroFileFormat.h"
#include "support/LogCapture.h"
#include "tools/content/ProgressContent2.h"

#include <gtest/gtest.h>

#include <stb_image.h>

using namespace orvocontent;

TEST(DailyContent, TheWordListReadsWithAModelForEveryLetter) {
    testsupport::LogCapture log;
    FileMap files;
    addDailyContent(files);
    const std::string& json = files["etc/wordgame.json"];
    cWordGame game;
    ASSERT_TRUE(game.initWithMemory(json.data(), static_cast<unsigned>(json.size()), "etc/wordgame.json"))
        << log.dump();
    EXPECT_GE(game.getWords().size(), 5u);
    EXPECT_TRUE(files.count(game.getDefaultLetterMesh()));
    EXPECT_TRUE(files.count(game.getPhysicsFile()));
    for (const std::string& word : game.getWords()) {
        for (char c : word) {
            const std::string mesh = game.getMeshForLetter(std::string(1, c).c_str());
            EXPECT_TRUE(files.count(mesh)) << word << " " << c << " " << mesh;
        }
        game.newWord(word.c_str());
        EXPECT_FALSE(game.isFinished()) << word;  // every place has a letter to find
    }
}

TEST(DailyContent, TheNamedImagesAndTheFireworksDecode) {
    FileMap files;
    addDailyContent(files);
    std::vector<std::string> images = {"images/HUD/HUD_tag_word_game.png", "images/general/background.png",
                                       "images/general/dark.png", "images/general/dark_gradient.png",
                                       "images/pointer_hand.png"};
    // (The gift boxes of the three tiers are pictures of the screens' table, which tools_content_screens_test
    // decodes at their sizes from the whole content set.)
    for (const std::string& name : images) {
        ASSERT_TRUE(files.count(name)) << name;
        const std::string& png = files[name];
        int w = 0, h = 0, n = 0;
        ASSERT_TRUE(stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), static_cast<int>(png.size()),
                                          &w, &h, &n))
            << name;
        EXPECT_GT(w, 0) << name;
    }
    int w = 0, h = 0, n = 0;
    const std::string& dark = files["images/general/dark.png"];
    stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(dark.data()), static_cast<int>(dark.size()), &w, &h, &n);
    EXPECT_EQ(w, 16);  // the overlay scales its pieces from these sizes
    const std::string& gradient = files["images/general/dark_gradient.png"];
    stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(gradient.data()), static_cast<int>(gradient.size()), &w, &h,
                          &n);
    EXPECT_EQ(w, 256);

    const std::string& fx = files["particles/fireworks.pyro"];
    PyroParticles::PyroFile::sFile file;
    std::string error;
    ASSERT_TRUE(PyroParticles::PyroFile::Read(reinterpret_cast<const uint8_t*>(fx.data()), fx.size(), file, error))
        << error;
}
