// A trigger laid out from a segment gets its targets' ids as the laid-out
// actors carry them, with the segment's number in the top byte, also past the
// 128th segment. Its own process: the trigger class stands in for the real
// one when that is not registered, and triggers stay in the world.
#include "RoadFixture.h"

#include "game/shell/level/Level.h"
#include "game/shell/level/Node.h"

#include <vector>

using namespace Orvo;
using roadtest::RoadFixture;

namespace {

class cLinkedTrigger : public cActor {
public:
    cClassInfo* getClass() const override { return msInfo; }
    static cObject* newInstance() { return new cLinkedTrigger(); }
    static cClassInfo* msInfo;
};
cClassInfo* cLinkedTrigger::msInfo = nullptr;

struct sLink {
    cActor* trigger;
    int32_t target;
};
std::vector<sLink> gLinks;
void recordLink(cActor* trigger, int32_t target) { gLinks.push_back({trigger, target}); }

}  // namespace

TEST_F(RoadFixture, TriggerTargetsCarryTheSegmentNumberLikeTheActors) {
    if (!cClassManager::getClassInfo("cActorTrigger")) {
        cLinkedTrigger::msInfo = cClassManager::addClass("cActorTrigger", "cActor", &cLinkedTrigger::newInstance);
    }
    const cNode_Actor::tTriggerLinkHandler saved = cNode_Actor::msTriggerLinkHandler;
    cNode_Actor::msTriggerLinkHandler = &recordLink;
    gLinks.clear();
    // Only the segment with a linked trigger, drawn as numbers 126 to 131.
    for (cLevelSegmentTemplate* s : gameData->getSegments()) {
        if (s->mLevel->getNodeCount() != 7 || !s->mNoSparkZones.empty() || s->mMinDistance > 0) s->mMinDistance = 1e9f;
    }
    world->mSegmentCounter = 125;
    world->createWorld();
    for (float d = 0; world->mSegmentCounter < 131; d += 0.5f) {
        world->placePlayer(d);
        world->updateLevel(1.0f / 60.0f);
    }
    cNode_Actor::msTriggerLinkHandler = saved;
    ASSERT_GE(gLinks.size(), 5u);
    for (const sLink& l : gLinks) {
        const uint32_t trigger = static_cast<uint32_t>(l.trigger->getID());
        const uint32_t target = static_cast<uint32_t>(l.target);
        EXPECT_EQ(target >> 24, trigger >> 24) << "the target is in the trigger's segment";
        EXPECT_EQ(target & 0xffffffu, (trigger & 0xffffffu) + 1) << "the spawn point follows the trigger";
    }
    EXPECT_EQ(static_cast<uint32_t>(gLinks.back().target) >> 24, 130u);
    EXPECT_EQ(static_cast<uint32_t>(gLinks[2].target) >> 24, 128u);
}
