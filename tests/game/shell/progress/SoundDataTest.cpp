// The sound bank on OpenAL's null device: one sound per slot at a time,
// delayed plays, fades, variant volumes and a missing bank.
#include "Core/audio/AudioEngine.h"
#include "Core/audio/SoundSource.h"
#include "Core/files/FileManager.h"
#include "game/shell/progress/SoundData.h"
#include "support/LogCapture.h"
#include "tools/content/GameDataContent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace Orvo;

namespace {

// Plays short generated WAV files through a sound bank and follows each slot by its source,
// volume, delays and fade level. The fixture builds the file manager, the audio engine and the
// bank in that order and releases them in reverse. A slot holds one or more variants found by
// alias, and play() starts one of them. Delays and fades move on with bank->update(), so the tests
// pass in exact time steps instead of waiting.
class SoundBank : public ::testing::Test {
protected:
    void SetUp() override {
        dir = "progress-sounds-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        for (const char* name : {"a", "b"}) {
            std::ofstream(dir + "/" + name + ".wav", std::ios::binary) << orvocontent::synthWav(440, 440, 1.0f, 1);
        }
        files.reset(new cFileManager());
        audio.reset(new cAudioEngine());
        // A silent engine would make the checks on sources pointless, so the test stops here.
        ASSERT_FALSE(audio->isSilent());
        bank.reset(new cSoundData());
        // "one" and "mute" share a file but not a volume, since "mute" gives none and ends up at
        // 0. "gone" names a file that isn't written, and the bank still loads.
        const std::string xml = "<Soundbank><Sound alias=\"one\" file=\"" + dir + "/a.wav\" volume=\"0.8\"/>"
                                "<Sound alias=\"two\" file=\"" + dir + "/b.wav\" volume=\"0.4\"/>"
                                "<Sound alias=\"mute\" file=\"" + dir + "/a.wav\"/>"
                                "<Sound alias=\"gone\" file=\"" + dir + "/none.wav\" volume=\"1\"/></Soundbank>";
        ASSERT_TRUE(bank->initWithMemory(xml.data(), static_cast<unsigned>(xml.size()), "soundbank.xml"));
    }
    void TearDown() override {
        bank.reset();
        audio.reset();
        files.reset();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    std::unique_ptr<cFileManager> files;
    std::unique_ptr<cAudioEngine> audio;
    std::unique_ptr<cSoundData> bank;
};

TEST_F(SoundBank, ASlotPlaysOneSoundAtATimeFromItsVariants) {
    ASSERT_TRUE(bank->isLoaded());
    // The alias list has variable length and ends at the nullptr, which must not be left out.
    cSoundInstance* slot = bank->createSoundInstanceWithSoundsByAlias(eSound::Hit, "one", "two", "nothing", "one", nullptr);
    ASSERT_EQ(slot, bank->getSoundInstance(eSound::Hit));
    EXPECT_EQ(slot->getSounds().size(), 2u);  // the unknown alias and the repeat add nothing
    EXPECT_EQ(bank->getSoundInstance(eSound::Jump), nullptr);
    bank->addSoundToInstanceByAlias(eSound::Hit, "mute");
    EXPECT_EQ(slot->getSounds().size(), 3u);
    slot->cache();
    EXPECT_EQ(slot->getBuffers().size(), 2u);  // "one" and "mute" share a file
    slot->play(false, false, 1);
    cSoundSource* first = slot->getSource();
    ASSERT_NE(first, nullptr);
    // The slot's source is still playing, so this call starts nothing: the source stays the same
    // and the engine tracks one.
    slot->play(false, false, 1);
    EXPECT_EQ(slot->getSource(), first);
    EXPECT_EQ(audio->getTrackedSourceCount(), 1u);
    // Once it stops, the slot plays again.
    first->stop();
    slot->play(false, false, 1);
    EXPECT_NE(slot->getSource(), nullptr);
    // The stopped source is still counted beside the new one, as nothing has updated the engine in
    // between.
    EXPECT_EQ(audio->getTrackedSourceCount(), 2u);
}

TEST_F(SoundBank, ADelayedPlayComesOnceAfterItsTime) {
    cSoundInstance* slot = bank->createSoundInstanceWithSoundsByAlias(eSound::MissionDone, "one", nullptr);
    slot->addDelay(0.5f);
    // 0.3 of the 0.5 seconds have passed, so nothing plays yet; the second step reaches 0.6 and
    // starts the sound.
    bank->update(0.3f);
    EXPECT_EQ(slot->getSource(), nullptr);
    bank->update(0.3f);
    ASSERT_NE(slot->getSource(), nullptr);
    EXPECT_TRUE(slot->getDelays().empty());
    cSoundSource* played = slot->getSource();
    played->stop();
    // Two more seconds pass after the sound was stopped. A delay that was not used up would start
    // a new source, yet the slot keeps the old one and the count stays at one.
    for (int i = 0; i < 10; ++i) bank->update(0.2f);
    EXPECT_EQ(slot->getSource(), played);
    EXPECT_EQ(audio->getTrackedSourceCount(), 1u);
    // During an update the playing variant takes its own volume.
    cSoundInstance* mute = bank->createSoundInstanceWithSoundsByAlias(eSound::Honk, "mute", nullptr);
    mute->play(false, false, 1);
    // A variant with volume 0 still gets a source; it is played, not skipped.
    ASSERT_NE(mute->getSource(), nullptr);
    bank->update(0.01f);
    EXPECT_FLOAT_EQ(mute->getSource()->getVolume(), 0.0f);
    cSoundInstance* loud = bank->createSoundInstanceWithSoundsByAlias(eSound::Jump, "two", nullptr);
    loud->play(false, false, 1);
    bank->update(0.01f);
    EXPECT_FLOAT_EQ(loud->getSource()->getVolume(), 0.4f);
}

TEST_F(SoundBank, FadesRiseToTheVariantsVolumeAndAFadeOutStopsAtZero) {
    cSoundInstance* slot = bank->createSoundInstanceWithSoundsByAlias(eSound::PoliceSiren, "one", nullptr);
    // The last argument is the fade speed in levels per second. The level starts at 0, so the
    // source is silent before the first update.
    slot->play(true, true, 2.0f);
    cSoundSource* source = slot->getSource();
    ASSERT_NE(source, nullptr);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.0f);
    // 0.25 s at speed 2 gives level 0.5, and 0.5 of the variant's volume 0.8 is 0.4.
    bank->update(0.25f);
    EXPECT_FLOAT_EQ(slot->getFadeLevel(), 0.5f);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.4f);
    // The level would reach 1.5 but ends at 1, which finishes the fade at the variant's full
    // volume of 0.8.
    bank->update(0.5f);
    EXPECT_FALSE(slot->isFadingIn());
    EXPECT_FLOAT_EQ(source->getVolume(), 0.8f);
    slot->stop(true, 4.0f);
    // 0.125 s at speed 4 takes 0.5 off the level, so the volume is back at 0.4 and the source
    // still plays.
    bank->update(0.125f);
    EXPECT_FLOAT_EQ(source->getVolume(), 0.4f);
    EXPECT_TRUE(source->isPlaying());
    // This step would take off 0.8 with 0.5 left. The level stops at 0, and reaching it stops the
    // source.
    bank->update(0.2f);
    EXPECT_FLOAT_EQ(slot->getFadeLevel(), 0.0f);
    EXPECT_FALSE(slot->isFadingOut());
    EXPECT_FALSE(source->isPlaying());
}

// Only slots with something to do are updated, yet every slot's plays come as before:
// delays given before the slot joined the bank, a fade on a slot that never played, and
// the variant draws of slots due in one update taken in slot order, whatever order they woke in.
TEST_F(SoundBank, UpdatesReachEverySlotWithSomethingToDoInSlotOrder) {
    cSoundInstance* early = cSoundInstance::create();
    early->addSound(bank->getSoundByAlias("one"));
    // The delay is given while the bank does not yet know the slot, so addSoundInstance has to
    // notice the waiting delay for the update to reach it.
    early->addDelay(0.1f);
    bank->addSoundInstance(eSound::Jump, early);
    cSoundInstance* faded = bank->createSoundInstanceWithSoundsByAlias(eSound::Roar, "one", nullptr);
    // There is no source to fade, but the level still runs down: 0.2 s at speed 10 covers the
    // whole range, so the fade is over after one update.
    faded->stop(true, 10.0f);
    bank->update(0.2f);
    EXPECT_NE(early->getSource(), nullptr);
    EXPECT_TRUE(early->getDelays().empty());
    EXPECT_FALSE(faded->isFadingOut());
    EXPECT_FLOAT_EQ(faded->getFadeLevel(), 0.0f);

    // A seed whose first two draws pick different variants of two.
    long seed = 1;
    // Two equal draws would give both slots the same variant, and a swapped order would go
    // unnoticed. The search therefore wants a seed whose draws differ.
    for (; seed < 100; ++seed) {
        srand48(seed);
        const long first = lrand48() % 2;
        if (first != lrand48() % 2) break;
    }
    // Reaching 100 would mean that the loop ended without finding such a seed.
    ASSERT_LT(seed, 100);
    srand48(seed);
    // Replays the two draws in order: the first belongs to the lower slot, the second to the
    // higher. With draws 0 and 1, Hit gets "one" and PrizeBox gets "two".
    const long lowPick = lrand48() % 2, highPick = lrand48() % 2;
    // The higher slot is created and given its delay first, so waking order is the opposite of
    // slot order.
    cSoundInstance* high = bank->createSoundInstanceWithSoundsByAlias(eSound::PrizeBox, "one", "two", nullptr);
    cSoundInstance* low = bank->createSoundInstanceWithSoundsByAlias(eSound::Hit, "one", "two", nullptr);
    // The expected picks rest on this order of the enum values, so a reordered enum fails here
    // with a clear cause.
    ASSERT_LT(static_cast<int>(eSound::Hit), static_cast<int>(eSound::PrizeBox));
    high->addDelay(0.05f);
    low->addDelay(0.05f);
    // Seeded again right before the update, so its first two draws are the ones computed above.
    // Any other draw in between would shift the picks.
    srand48(seed);
    // Both delays of 0.05 run out within this one step, so the two slots draw in the same update.
    bank->update(0.1f);
    ASSERT_NE(low->getCurrentSound(), nullptr);
    ASSERT_NE(high->getCurrentSound(), nullptr);
    EXPECT_EQ(low->getCurrentSound(), low->getSounds()[static_cast<size_t>(lowPick)]);
    EXPECT_EQ(high->getCurrentSound(), high->getSounds()[static_cast<size_t>(highPick)]);
}

TEST_F(SoundBank, AMissingBankOrFileIsSilent) {
    cSoundInstance* gone = bank->createSoundInstanceWithSoundsByAlias(eSound::Roar, "gone", nullptr);
    testsupport::LogCapture log;
    gone->play(false, false, 1);
    // The alias is known but its file is missing, so the slot stays without a source.
    EXPECT_EQ(gone->getSource(), nullptr);
    cSoundData empty;
    EXPECT_FALSE(empty.initWithFile("sounds/not-there.xml"));
    EXPECT_FALSE(empty.isLoaded());
    EXPECT_TRUE(log.contains("File not found:sounds/not-there.xml")) << log.dump();
    // A bank that failed to load still hands out a slot. It has no sound to play, and both the
    // direct and the delayed play pass without effect.
    cSoundInstance* slot = empty.createSoundInstanceWithSoundsByAlias(eSound::Explode, "explode1", nullptr);
    slot->play(false, false, 1);
    slot->addDelay(0.1f);
    empty.update(0.5f);
    EXPECT_EQ(slot->getSource(), nullptr);
    EXPECT_EQ(audio->getTrackedSourceCount(), 0u);
    // A file without the root element loads nothing either.
    EXPECT_FALSE(empty.initWithMemory("<Sounds/>", 9, "x.xml"));
    EXPECT_FALSE(empty.isLoaded());
}

}  // namespace
