// The game's timed actions, their edge cases as one table: each case builds
// its action on a fresh widget, steps it on a fixed clock and reports what went
// wrong (empty when nothing did).
#include "game/shell/kit/GameActions.h"

#include "gui/actions/GuiPropertyActions.h"
#include "gui/particles/Particle2D.h"
#include "gui/widgets/Label.h"
#include "tests/game/shell/kit/KitFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// An inner action that records the progress it is driven with.
class cProbe : public cGuiFiniteTimeAction {
public:
    // The probe writes into a vector it does not own, so that vector must be alive for every
    // update. In the cases below it is a local of the lambda, which means the action must not be
    // driven again once the lambda has returned.
    explicit cProbe(float duration, std::vector<float>* seen) : cGuiFiniteTimeAction(duration), mSeen(seen) {}
    // The flag shows whether the wrapping ease passes its own start on to the action inside it.
    void start() override {
        cGuiFiniteTimeAction::start();
        started = true;
    }
    // Each call appends one entry, so the index in the vector is the order of the updates.
    void update(float t) override { mSeen->push_back(t); }
    bool started = false;

private:
    std::vector<float>* mSeen;
};

// Gives an empty string when the two values differ by no more than eps, otherwise a message ending
// in "; " so that results can be joined with + or +=. A NaN fails the comparison and is therefore
// reported.
std::string near(const char* what, float got, float want, float eps = 1e-5f) {
    if (std::fabs(got - want) <= eps) return "";
    std::ostringstream s;
    s << what << ": " << got << " instead of " << want << "; ";
    return s.str();
}

class GameActionsTest : public kittest::KitFixture {};

TEST_F(GameActionsTest, EdgeCases) {
    struct Case {
        const char* name;
        // The widget is borrowed from the loop at the end of the test. Cases that need a label or
        // an effect ignore it and make their own.
        std::function<std::string(cWidget*)> run;
    };
    const Case cases[] = {
        {"an ease of rate 1 drives its inner action like itself",
         [](cWidget* w) {
             std::vector<float> seen;
             cProbe* probe = new cProbe(1.0f, &seen);
             cGuiEase* ease = new cGuiEase(1.0f, probe);
             w->runAction(ease);
             std::string err;
             if (ease->getDuration() != 1.0f) err += "duration not the inner's; ";
             // Checked before any update: runAction alone has to set the inner action's target and
             // start it.
             if (probe->getTarget() != w || !probe->started) err += "inner not started on the target; ";
             // Progress is passed in directly as a fraction from 0 to 1, so neither the clock nor
             // the duration plays a part in these values.
             for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) ease->update(t);
             // Entry i has to match update i, so this also fails if starting the ease had already
             // driven the probe once.
             for (size_t i = 0; i < 4; ++i) err += near("t", seen[i], std::vector<float>{0, 0.3f, 0.7f, 1}[i]);
             return err;
         }},
        {"an ease of rate 2 squares the progress",
         [](cWidget* w) {
             std::vector<float> seen;
             cGuiEase* ease = new cGuiEase(2.0f, new cProbe(1.0f, &seen));
             w->runAction(ease);
             ease->update(0.5f);
             // Rate 2 is the exponent: 0.5 squared is 0.25.
             return near("t", seen.back(), 0.25f);
         }},
        {"an ease-in-out of rate 2 at 0.25 gives 0.125 and at 0.75 0.875",
         [](cWidget* w) {
             std::vector<float> seen;
             // The curve is two mirrored halves that meet at 0.5. At 0.25 it is half of (2 * 0.25)
             // squared, 0.125; at 0.75 it is 1 minus that same amount, 0.875.
             cGuiEaseInOut* ease = new cGuiEaseInOut(2.0f, new cProbe(2.0f, &seen));
             w->runAction(ease);
             ease->update(0.25f);
             ease->update(0.5f);
             ease->update(0.75f);
             ease->update(1.0f);
             return near("0.25", seen[0], 0.125f) + near("0.5", seen[1], 0.5f) + near("0.75", seen[2], 0.875f) +
                    near("1", seen[3], 1.0f);
         }},
        {"a shake always ends on its start position",
         [](cWidget* w) {
             std::string err;
             for (int seed = 1; seed <= 5; ++seed) {
                 // Every pass restarts the drand48 family with another seed, which keeps its
                 // numbers repeatable from run to run.
                 srand48(seed);
                 w->setPosition(sGuiVec2(100, 50));
                 cGuiShake* shake = new cGuiShake(0.5f, sGuiVec2(10, 4));
                 w->runAction(shake);
                 bool moved = false, inside = true;
                 // 0.5 s at 1/60 s is about 30 steps, so 40 leaves room for the last one and still
                 // bounds the loop if the shake does not finish.
                 for (int i = 0; i < 40 && w->getActionCount() > 0; ++i) {
                     // one frame of 1/60 s overshoots 0.5 s on its last step
                     if (!shake->step(1.0f / 60.0f)) {
                         // Positions are sampled while step returns false. The finishing step is
                         // left to the exact check after the loop.
                         const sGuiVec2 p = w->getPosition();
                         moved = moved || p.x != 100 || p.y != 50;
                         inside = inside && std::fabs(p.x - 100) <= 10 && std::fabs(p.y - 50) <= 4;
                     } else {
                         break;
                     }
                 }
                 // Clears the shake before the next seed puts the widget back and runs a new one
                 // on it.
                 w->stopAllActions();
                 if (!moved) err += "never moved; ";
                 if (!inside) err += "moved past its amplitude; ";
                 if (!(w->getPosition() == sGuiVec2(100, 50))) err += "not back on the start; ";
             }
             return err;
         }},
        {"a random jitter stays within its shrinking radius and ends exactly on its start value",
         [](cWidget* w) {
             // Both coordinates are exact in binary floating point, and neither is zero, so a
             // jitter that ended on the origin would be caught.
             w->setPosition(sGuiVec2(7.25f, -3.5f));
             cGuiRandomBy* jitter = new cGuiRandomBy(1.0f, cWidget::getPropertyPosition(), 8.0f);
             w->runAction(jitter);
             std::string err;
             for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
                 jitter->update(t);
                 const sGuiVec2 p = w->getPosition();
                 const float d = std::hypot(p.x - 7.25f, p.y + 3.5f);
                 // The radius shrinks linearly from 8: it is 6 at 0.25, 4 at 0.5 and 0.8 at 0.9.
                 // The small addition allows for rounding.
                 if (d > (1 - t) * 8.0f + 1e-4f) err += "outside the radius; ";
             }
             jitter->update(1.0f);
             if (!(w->getPosition() == sGuiVec2(7.25f, -3.5f))) err += "not exactly on the start; ";
             return err;
         }},
        {"a content-size tween whose last step overshoots ends exactly on the target",
         [](cWidget* w) {
             w->setContentSize(sGuiVec2(10, 75));
             cActionSetContentSize* grow = new cActionSetContentSize(0.55f, sGuiVec2(10, 400));
             w->runAction(grow);
             std::string err;
             grow->step(0.2f);
             // After 0.2 s of 0.55 s the height is 75 + 325 * 0.3636, about 193.18. Neighbouring
             // floats of that size are already further apart than the default tolerance, hence the
             // wider one.
             err += near("middle", w->getContentSize().y, 75 + 325 * (0.2f / 0.55f), 1e-3f);
             // The steps add up to 0.9 s, well past 0.55 s, so without clamping the height would
             // run beyond 400.
             if (!grow->step(0.7f)) err += "not finished; ";
             if (!(w->getContentSize() == sGuiVec2(10, 400))) err += "not on the target; ";
             // Built without a duration or a size, this one has to leave the widget at the 10 x
             // 400 reached above.
             cActionSetContentSize* inactive = new cActionSetContentSize();
             w->runAction(inactive);
             inactive->step(1.0f);
             if (!(w->getContentSize() == sGuiVec2(10, 400))) err += "the default one changed the size; ";
             return err;
         }},
        {"a counter from \"5\" to 5 shows 5 throughout, also with no time",
         [](cWidget*) {
             std::string err;
             // The zero duration checks that progress is worked out without dividing by it. With 1
             // s, three steps of 0.4 s also go past the end.
             for (float duration : {1.0f, 0.0f}) {
                 shared_ptr<cLabel> label(new cLabel(cLocalizedString("5", false), static_cast<cFont*>(nullptr)));
                 cGuiCounterLabel* count = new cGuiCounterLabel(duration, 5);
                 label->runAction(count);
                 for (int i = 0; i < 3; ++i) {
                     count->step(0.4f);
                     if (std::string(label->getLocalizedText()) != "5") err += std::string("shows ") + label->getLocalizedText() + "; ";
                 }
                 label->stopAllActions();
             }
             return err;
         }},
        {"a counter counts towards its target either way and ends on it",
         [](cWidget*) {
             std::string err;
             // The runs cover counting up, counting down and crossing zero from a negative start:
             // halfway from -4 to 4 is 0.
             struct { const char* from; int to; const char* half; } runs[] = {{"0", 10, "5"}, {"10", 0, "5"}, {"-4", 4, "0"}};
             for (auto& r : runs) {
                 shared_ptr<cLabel> label(new cLabel(cLocalizedString(r.from, false), static_cast<cFont*>(nullptr)));
                 cGuiCounterLabel* count = new cGuiCounterLabel(1.0f, r.to);
                 label->runAction(count);
                 count->step(0.5f);
                 if (std::string(label->getLocalizedText()) != r.half) err += std::string(r.from) + " half: " + label->getLocalizedText() + "; ";
                 // This brings the total to 1.1 s, so the counter has to stop on its target
                 // instead of counting a tenth further.
                 count->step(0.6f);
                 if (std::atoi(label->getLocalizedText()) != r.to) err += std::string(r.from) + " end: " + label->getLocalizedText() + "; ";
                 label->stopAllActions();
             }
             return err;
         }},
        {"a counter on a widget that is no label finishes at its next step",
         [](cWidget* w) {
             cGuiCounterLabel* count = new cGuiCounterLabel(5.0f, 3);
             w->runAction(count);
             // 0.01 s is far short of the 5 s duration, so a finished result here cannot come from
             // time running out.
             return count->step(0.01f) ? std::string() : std::string("still running; ");
         }},
        {"a particle start on a widget that is no particle effect does nothing and finishes",
         [](cWidget* w) {
             cParticle2dStart* go = new cParticle2dStart();
             w->runAction(go);
             std::string err;
             if (go->getDuration() != 100.0f) err += "duration; ";
             // The first step must still report running and the second finished. Only 0.02 s of
             // the 100 s have passed by then, so the duration is not what ends it.
             if (go->step(0.01f)) err += "finished at its first step; ";
             if (!go->step(0.01f)) err += "not finished at its second; ";
             return err;
         }},
        {"a particle start unpauses a paused effect",
         [](cWidget*) {
             shared_ptr<cParticle2D> effect(new cParticle2D());
             effect->setPaused(true);
             // No step follows, so the effect has to be unpaused as the action starts.
             effect->runAction(new cParticle2dStart());
             return effect->getPaused() ? std::string("still paused; ") : std::string();
         }},
        {"a sound trigger finishes at its first step, also with an empty name",
         [](cWidget* w) {
             cGuiPlaySoundAction* silent = new cGuiPlaySoundAction("", 1.0f, 1.0f);
             w->runAction(silent);
             cGuiPlaySoundAction* named = new cGuiPlaySoundAction(nullptr, 0.5f, 2.0f);
             w->runAction(named);
             std::string err;
             if (!silent->step(0.01f)) err += "empty name not finished; ";
             if (!named->step(0.01f)) err += "null name not finished; ";
             return err;
         }},
    };
    for (const Case& c : cases) {
        // A new widget for each case keeps position, size and leftover actions from reaching the
        // next one. The shared pointer holds it through removeFromParent.
        shared_ptr<cWidget> w(new cWidget());
        root->addChild(w.get(), 0);
        // A failed case is reported under its name and the loop carries on with the others.
        EXPECT_EQ(c.run(w.get()), "") << c.name;
        // Drops actions that a case left running, such as the eases whose probes point at vectors
        // that are gone, before the GUI clock can drive them.
        w->stopAllActions();
        w->removeFromParent();
    }
}

// In a real sequence on the GUI clock: a shake after a delay, then a sound.
TEST_F(GameActionsTest, ActionsRunInTheToolkitsSequencesOnTheGuiClock) {
    shared_ptr<cWidget> w(new cWidget());
    root->addChild(w.get(), 0);
    w->setPosition(sGuiVec2(40, 40));
    // The timed parts take 0.2 + 0.3 + 0.5 = 1.0 s, and the sound comes after them.
    w->runAction(new cGuiSequence(new cGuiDelay(0.2f), new cGuiShake(0.3f, 5.0f),
                                  new cGuiEaseInOut(2.0f, GuiLinearTo(0.5f, cWidget::getPropertyOpacity(), 0.0f)),
                                  new cGuiPlaySoundAction("", 1, 1), static_cast<cGuiFiniteTimeAction*>(nullptr)));
    // At 0.1 s the delay is still running, so a position other than the start would mean the shake
    // began too early.
    stepFor(0.1f);
    EXPECT_EQ(w->getPosition(), sGuiVec2(40, 40));
    // The total is now 1.3 s, past the 1.0 s of the sequence. It should have removed itself from
    // the widget, with the shake back on its start and the fade fully at 0.
    stepFor(1.2f);
    EXPECT_EQ(w->getActionCount(), 0u);
    EXPECT_EQ(w->getPosition(), sGuiVec2(40, 40));
    EXPECT_FLOAT_EQ(w->getOpacity(), 0.0f);
}

}  // namespace
