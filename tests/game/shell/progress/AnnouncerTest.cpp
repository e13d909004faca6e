// The banner queue over the recording renderer, driven on a fixed 0.1 s clock:
// the pace and order of banners, their sound, the banner's animation and
// removal, a queue cleared while a banner is shown, and the strings' room
// that shown announcements leave to the next ones.
#include "game/shell/progress/Announcer.h"

#include "game/shell/progress/SoundData.h"
#include "gui/widgets/DockLayout.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

const float kDt = 0.1f;

struct Banner {
    cDockLayout* layer = nullptr;
    cSprite* sprite = nullptr;
    cLabel* title = nullptr;
    cMultiLabel* text = nullptr;
};

class AnnouncerTest : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        image(cAnnouncer::kBannerImage, 400, 100);
        sounds.reset(new cSoundData());
        announcer.reset(new cAnnouncer());
    }
    void TearDown() override {
        announcer.reset();
        sounds.reset();
        WidgetFixture::TearDown();
    }

    // One frame: the announcer's scheduled update, then the GUI's (actions, removals).
    void step() {
        announcer->update(kDt);
        manager->update(kDt);
        ++steps;
    }
    float now() const { return static_cast<float>(steps) * kDt; }

    // The banner layers in the GUI root, in tree order.
    std::vector<Banner> banners() const {
        std::vector<Banner> out;
        for (const shared_ptr<cWidget>& c : root->getChildren()) {
            auto* layer = dynamic_cast<cDockLayout*>(c.get());
            if (!layer || layer->getZOrder() != cAnnouncer::kLayerZOrder) continue;
            Banner b;
            b.layer = layer;
            if (!layer->getChildren().empty()) b.sprite = dynamic_cast<cSprite*>(layer->getChildren()[0].get());
            if (b.sprite) {
                for (const shared_ptr<cWidget>& l : b.sprite->getChildren()) {
                    if (auto* t = dynamic_cast<cMultiLabel*>(l.get())) b.text = t;
                    if (auto* t = dynamic_cast<cLabel*>(l.get())) b.title = t;
                }
            }
            out.push_back(b);
        }
        return out;
    }
    size_t soundDelays() const {
        cSoundInstance* slot = sounds->getSoundInstance(eSound::MissionDone);
        return slot ? slot->getDelays().size() : 0;
    }

    testsupport::LogCapture log;  // the fonts do not load here
    std::unique_ptr<cSoundData> sounds;
    std::unique_ptr<cAnnouncer> announcer;
    int steps = 0;
};

TEST_F(AnnouncerTest, QueuedBannersComeInOrderAtTheMenuPaceEachWithItsSound) {
    ASSERT_NE(sounds->getSoundInstance(eSound::MissionDone), nullptr);  // the slot is made at once
    announcer->setParams(4, 2);
    struct Case {
        const char* title;
        const char* text;
        bool sound;
        const char* shownTitle;
        const char* shownText;
    };
    const Case cases[] = {
        {"Achievement completed", "Speed demon", true, "ACHIEVEMENT COMPLETED", "SPEED DEMON"},
        {"Word Game Completed!", "", false, "WORD GAME COMPLETED!", ""},  // silent: the same banner
        {"new record", "1234 m", true, "NEW RECORD", "1234 M"},
    };
    for (const Case& c : cases) announcer->addAnnouncement(c.title, c.text, c.sound);

    std::map<std::string, float> shownAt;
    std::map<std::string, size_t> delaysAt;
    size_t mostAtOnce = 0;
    while (now() < 20.0f) {
        step();
        std::vector<Banner> shown = banners();
        mostAtOnce = std::max(mostAtOnce, shown.size());
        for (const Banner& b : shown) {
            ASSERT_TRUE(b.sprite && b.title && b.text);
            const std::string t = b.title->getLocalizedText();
            if (!shownAt.count(t)) {
                shownAt[t] = now();
                delaysAt[t] = soundDelays();
                EXPECT_EQ(b.sprite->getPosition().x, 480.0f) << t;  // slides in from the layer's middle
                EXPECT_EQ(std::string(b.text->getLocalizedText()), std::string(
                    [&] { for (const Case& c : cases) if (t == c.shownTitle) return c.shownText; return "?"; }()));
            }
        }
    }
    ASSERT_EQ(shownAt.size(), 3u) << log.dump();
    EXPECT_TRUE(announcer->getQueue().empty());
    EXPECT_EQ(mostAtOnce, 1u);  // 2 s shown + 2 s grace fit in the 4 s pace
    float last = -100.0f;
    size_t lastDelays = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(shownAt.count(c.shownTitle)) << c.shownTitle;
        EXPECT_GE(shownAt[c.shownTitle] - last, 4.0f - 1e-3f) << c.shownTitle;
        last = shownAt[c.shownTitle];
        EXPECT_EQ(delaysAt[c.shownTitle], lastDelays + (c.sound ? 1 : 0)) << c.shownTitle;
        lastDelays = delaysAt[c.shownTitle];
    }
    for (float d : sounds->getSoundInstance(eSound::MissionDone)->getDelays()) EXPECT_FLOAT_EQ(d, 0.5f);
    EXPECT_TRUE(banners().empty());
}

TEST_F(AnnouncerTest, ABannerSlidesInStaysFadesAndLeavesTheTree) {
    announcer->setParams(4, 2);
    announcer->addAnnouncement("t", "x", false);
    announcer->announce();
    ASSERT_EQ(banners().size(), 1u);
    const float start = now();
    Banner b = banners()[0];
    shared_ptr<cWidget> keepSprite = b.sprite, keepTitle = b.title, keepText = b.text;
    EXPECT_EQ(b.sprite->getAnchorPoint(), sGuiVec2(0.5f, 1.0f));
    EXPECT_EQ(b.sprite->getPosition(), sGuiVec2(480, 0));  // the middle of the 960-wide layer
    EXPECT_EQ(b.title->getPosition(), sGuiVec2(200, 55));
    EXPECT_EQ(b.text->getPosition(), sGuiVec2(200, 45));
    EXPECT_EQ(b.text->getMaxWidth(), 900.0f);

    // At 1 s the slide is over and nothing has faded.
    while (now() < start + 1.0f - 1e-3f) step();
    EXPECT_EQ(b.sprite->getPosition(), sGuiVec2(480, 100));
    EXPECT_EQ(b.sprite->getOpacity(), 1.0f);
    EXPECT_EQ(b.title->getOpacity(), 1.0f);
    // At 3.1 s sprite and labels have faded out, and the layer is still there.
    while (now() < start + 3.1f - 1e-3f) step();
    EXPECT_EQ(b.sprite->getOpacity(), 0.0f);
    EXPECT_EQ(b.title->getOpacity(), 0.0f);
    EXPECT_EQ(b.text->getOpacity(), 0.0f);
    EXPECT_EQ(banners().size(), 1u);
    // After display time + 2 s the layer has taken itself out.
    while (now() < start + 4.2f) step();
    EXPECT_TRUE(banners().empty());
}

TEST_F(AnnouncerTest, AClearedQueueLetsTheShownBannerFinishAndShowsNoMore) {
    announcer->setParams(4, 2);
    announcer->addAnnouncement("first", "", true);
    announcer->addAnnouncement("second", "", true);
    while (banners().empty() && now() < 5.0f) step();
    ASSERT_EQ(banners().size(), 1u);
    Banner b = banners()[0];
    shared_ptr<cWidget> keepSprite = b.sprite;
    const float start = now();
    step();
    announcer->clearQueue();
    EXPECT_TRUE(announcer->getQueue().empty());
    EXPECT_EQ(announcer->getTimer(), 0.0f);

    bool stillShownAt3s = false;
    while (now() < start + 12.0f) {
        step();
        std::vector<Banner> shown = banners();
        for (const Banner& s : shown) EXPECT_EQ(std::string(s.title->getLocalizedText()), "FIRST");
        if (now() >= start + 3.0f - 1e-3f && now() < start + 3.05f) stillShownAt3s = shown.size() == 1;
    }
    EXPECT_TRUE(stillShownAt3s);
    EXPECT_EQ(keepSprite->getOpacity(), 0.0f);  // its fade ran to the end
    EXPECT_TRUE(banners().empty());
    EXPECT_EQ(soundDelays(), 1u);
}

TEST_F(AnnouncerTest, BeforeTheMenuSetsThePaceEveryUpdateMayShowOne) {
    announcer->addAnnouncement("a", "", false);
    announcer->addAnnouncement("b", "", false);
    EXPECT_TRUE(banners().empty());
    step();
    EXPECT_EQ(banners().size(), 1u);
    step();
    EXPECT_EQ(banners().size(), 2u);
    EXPECT_TRUE(announcer->getQueue().empty());
    step();  // an empty queue shows nothing
    EXPECT_EQ(banners().size(), 2u);
}

// Announcements queued at once, up to kRoom, hold room for kTextRoom
// characters each; once shown they leave those buffers to the next ones,
// while the banners keep showing their own texts.
TEST_F(AnnouncerTest, ShownAnnouncementsLeaveTheirStringsRoomToTheNextOnes) {
    const std::string title = "Achievement completed", name = "a name longer than a short string";
    ASSERT_LE(name.size(), cAnnouncer::kTextRoom);
    for (size_t i = 0; i < cAnnouncer::kRoom; ++i) announcer->addAnnouncement(title, name, false);
    std::set<const char*> buffers;
    for (const sAnnouncement& a : announcer->getQueue()) {
        EXPECT_GE(a.title.capacity(), cAnnouncer::kTextRoom);
        EXPECT_GE(a.text.capacity(), cAnnouncer::kTextRoom);
        buffers.insert(a.title.data());
        buffers.insert(a.text.data());
    }
    EXPECT_EQ(buffers.size(), 2 * cAnnouncer::kRoom);
    while (!announcer->getQueue().empty()) announcer->announce();
    ASSERT_EQ(banners().size(), cAnnouncer::kRoom);

    for (size_t i = 0; i < cAnnouncer::kRoom; ++i) announcer->addAnnouncement("t", "x", true);
    for (const sAnnouncement& a : announcer->getQueue()) {
        EXPECT_EQ(a.title, "t");
        EXPECT_EQ(a.text, "x");
        EXPECT_EQ(buffers.count(a.title.data()), 1u);
        EXPECT_EQ(buffers.count(a.text.data()), 1u);
    }
    for (const Banner& b : banners()) {
        EXPECT_EQ(std::string(b.title->getLocalizedText()), "ACHIEVEMENT COMPLETED");
        EXPECT_EQ(std::string(b.text->getLocalizedText()), "A NAME LONGER THAN A SHORT STRING");
    }
    // A cleared queue leaves its room too.
    announcer->clearQueue();
    announcer->addAnnouncement(title, name, false);
    EXPECT_EQ(buffers.count(announcer->getQueue()[0].title.data()), 1u);
}

}  // namespace
