// Level files: hand-built fixtures pin what the writer cannot check for itself
// (another header id, version 2 without property pairs, template fall-backs,
// the stored quaternion, node ids, broken links, counts larger than their
// chunk), and editor levels go through save and load unchanged.
#include "LevelFixture.h"

#include "Core/world/Actor.h"
#include "game/shell/level/Node.h"
#include "support/LogCapture.h"

#include <cmath>
#include <limits>

using namespace Orvo;
using leveltest::LevelBytes;

namespace {

// The four chunks these tests write by hand: node records, links, groups and the skydome offset.
// The header chunk comes from LevelBytes itself, so it needs no id here.
const unsigned kNODE = makeChunkId('N', 'O', 'D', 'E');
const unsigned kLINK = makeChunkId('L', 'I', 'N', 'K');
const unsigned kGRUP = makeChunkId('G', 'R', 'U', 'P');
const unsigned kSKYD = makeChunkId('S', 'K', 'Y', 'D');

// Stands for the gameplay's trigger class: registered under its name.
class cFakeTrigger : public cActor {
public:
    cClassInfo* getClass() const override { return mClassInfo; }
    static cObject* newInstance() { return new cFakeTrigger(); }
    // Null until ActorNodesMakeTheirActorOnce registers the class, so getClass() on an object made
    // earlier would return null.
    static cClassInfo* mClassInfo;
};
cClassInfo* cFakeTrigger::mClassInfo = nullptr;

class LevelFile : public leveltest::LevelProject {
protected:
    // Loads from a local copy of the bytes that is gone when this returns. The tests read names,
    // properties and positions afterwards, so whatever the level keeps has to be copied out during
    // the load.
    bool load(cLevel& level, LevelBytes& b) {
        std::vector<unsigned char> bytes = b.bytes();
        return level.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size()));
    }
    // Writes one chunk with a single float, which getSkydomeOffsetZ() gives back. Put behind the
    // chunk under test, it shows that the reader found the start of the next chunk: a reader left
    // in the wrong place would miss this value.
    static void skyd(LevelBytes& b, float z) {
        b.w.writeChunkBegin(kSKYD);
        b.w.writeFloat(z);
        b.w.writeChunkEnd();
    }
};

TEST_F(LevelFile, AnyFirstChunkIsTheHeaderAndItsFirstWordTheVersion) {
    // Version 2 under another id: the records' count fields are read, their pairs are not.
    LevelBytes b(2, makeChunkId('X', 'Y', 'Z', 'W'));
    b.w.writeChunkBegin(kNODE);
    b.w.writeInt32(2);
    b.w.writeString("coin");
    // The last argument leaves the pair out while its count still says 1. A reader that looked for
    // the pair would eat the start of the next record, so the second record is there to show that
    // the reading stays aligned.
    b.record(1, 2, 3, 0, 0, 0, 1, {{"ID", "7"}}, false);  // count 1, no pair follows
    b.record(4, 5, 6, 0, 0, 0, 1);
    // A record count of 0 ends the list of templates in a NODE chunk. The other fixtures end
    // theirs the same way, apart from those that run into the end of the chunk on purpose.
    b.w.writeInt32(0);
    b.w.writeChunkEnd();
    skyd(b, -12.5f);
    cLevel level(nullptr, false);
    ASSERT_TRUE(load(level, b));
    ASSERT_EQ(level.getNodeCount(), 2u);
    // The x of the second record; it comes out as 4 only if nothing was read for the count of 1 in
    // the first one.
    EXPECT_FLOAT_EQ(level.getNodeAt(1)->getPosition().x, 4.0f);
    EXPECT_TRUE(static_cast<cNode_Actor*>(level.getNodeAt(0))->getProperties().empty());
    EXPECT_FLOAT_EQ(level.getSkydomeOffsetZ(), -12.5f);
}

TEST_F(LevelFile, TemplateNamesFallBackToTheNameAfterTheColonThenToChecker) {
    struct Case {
        const char* name;
        // Name of the template the node must end up with. For "a:b:tree" that is "checker" and not
        // "tree", so the name is not simply cut at its last colon; with one colon, as in
        // "oldproject:tree", the part behind it is looked up.
        const char* expected;
    } cases[] = {{"coin", "coin"},          {"editor:coin", "coin"}, {"a:b:tree", "checker"},
                 {"oldproject:tree", "tree"}, {"no_such", "checker"}, {"x:no_such", "checker"}};
    for (const Case& c : cases) {
        LevelBytes b;
        b.w.writeChunkBegin(kNODE);
        b.w.writeInt32(1);
        b.w.writeString(c.name);
        b.record(0, 0, 0, 0, 0, 0, 1);
        b.w.writeInt32(0);
        b.w.writeChunkEnd();
        cLevel level(nullptr, false);
        ASSERT_TRUE(load(level, b)) << c.name;
        // An unknown name still gives a node. Dropping it would shift the ids of the nodes after
        // it.
        ASSERT_EQ(level.getNodeCount(), 1u) << c.name;
        EXPECT_EQ(level.getNodeAt(0)->getTemplate()->getName(), c.expected) << c.name;
    }
}

// The file holds x, y and z divided by |x|+|y|+|z|+|w|, after the sign of the whole quaternion was
// turned to make w positive. The fourth part is then 1 minus the absolute values of the three, so
// it needs no room in the file.
TEST_F(LevelFile, OrientationIsStoredOverTheSumOfItsComponentsAndRebuilt) {
    struct Case {
        quat q;
        float stored[3];
    } cases[] = {
        {quat(0, 0.7071f, 0, 0.7071f), {0, 0.5f, 0}},
        {quat(0, -0.7071f, 0, -0.7071f), {0, 0.5f, 0}},  // w < 0: negated as a whole
        {quat(0.5f, 0.5f, -0.5f, -0.5f), {-0.25f, -0.25f, 0.25f}},
        {quat(0, 0, 0, 1), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        cLevel level(nullptr, true);
        // One node of the template "tree" and nothing else: the fixed offset used below holds just
        // for this level. A longer template name or a second template in front would move the
        // orientation.
        cNode* node = level.addNode(idOf("tree"));
        ASSERT_NE(node, nullptr);
        node->setOrientation(c.q, false);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(level.saveToMemory(bytes));
        // LVLH (12 bytes), NODE header (8), count (4), "tree" + NUL padded (8), position (12).
        float stored[3];
        // Byte 44 of the file. The floats are copied out with memcpy because the buffer is plain
        // bytes, and reading them through a float pointer would break the aliasing rules.
        std::memcpy(stored, bytes.data() + 12 + 8 + 4 + 8 + 12, sizeof(stored));
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(stored[k], c.stored[k], 1e-4f) << k;

        cLevel again(nullptr, false);
        ASSERT_TRUE(again.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
        const quat q = again.getNodeAt(0)->getOrientation();
        // The loaded quaternion is compared as rebuilt, without being scaled to length 1: the
        // first case comes back as (0, 0.5, 0, 0.5), whose length is about 0.707. Code that needs
        // a unit quaternion can't take this value as one.
        const float w = 1.0f - std::fabs(c.stored[0]) - std::fabs(c.stored[1]) - std::fabs(c.stored[2]);
        EXPECT_NEAR(q.x, c.stored[0], 1e-4f);
        EXPECT_NEAR(q.y, c.stored[1], 1e-4f);
        EXPECT_NEAR(q.z, c.stored[2], 1e-4f);
        EXPECT_NEAR(q.w, w, 1e-4f);
    }
}

// Four records make three nodes with the ids 1, 2 and 3. The prefab record uses up no id, so a
// node's id can't be worked out from its record number alone once a prefab stands before it.
TEST_F(LevelFile, NodeIdsCountFromOneInTheOrderRecordsMadeNodes) {
    LevelBytes b(4);
    b.w.writeChunkBegin(kNODE);
    b.w.writeInt32(2);
    b.w.writeString("tree");
    b.record(0, 0, 0, 0, 0, 0, 1);
    b.record(0, 0, -1, 0, 0, 0, 1);
    b.w.writeInt32(1);
    b.w.writeString("prefabs:pair");  // a prefab makes no node; its pairs are still read
    // The pair must be read although no node takes it. If it were left in the stream, the next
    // record count would be taken from the text "a" and the coin would be lost.
    b.record(0, 0, 0, 0, 0, 0, 1, {{"a", "b"}});
    b.w.writeInt32(1);
    b.w.writeString("coin");
    b.record(0, 0, -2, 0, 0, 0, 3, {{"ID", "5"}});
    b.w.writeInt32(0);
    b.w.writeChunkEnd();
    cLevel level(nullptr, false);
    ASSERT_TRUE(load(level, b));
    ASSERT_EQ(level.getNodeCount(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(level.getNodeAt(i)->getID(), static_cast<int>(i + 1));
    cNode_Actor* coin = static_cast<cNode_Actor*>(level.getNodeAt(2));
    EXPECT_EQ(coin->getPropertyValue("ID", ""), "5");
    EXPECT_FLOAT_EQ(coin->getScale(), 3.0f);
    // The next free id follows the last one given, 3, and is not moved on by the prefab record.
    EXPECT_EQ(level.getNextNodeID(), 4);

    // Loading again starts over.
    ASSERT_TRUE(load(level, b));
    // The id is 1 again and not 4, so a load resets the counter as well as the nodes.
    EXPECT_EQ(level.getNodeAt(0)->getID(), 1);
}

// Links name records by their place in the NODE data, counted from 0 and including records that
// made no node. Each bad pair is logged and passed over while the good ones before and after it
// still take effect.
TEST_F(LevelFile, BrokenLinksAreLoggedAndSkipped) {
    LevelBytes b;
    b.w.writeChunkBegin(kNODE);
    b.w.writeInt32(1);
    b.w.writeString("tree");
    b.record(0, 0, 0, 0, 0, 0, 1);  // record 0: mesh
    b.w.writeInt32(2);
    b.w.writeString("trigger");
    b.record(0, 0, -5, 0, 0, 0, 1);  // record 1
    b.record(0, 0, -9, 0, 0, 0, 1);  // record 2
    b.w.writeInt32(1);
    b.w.writeString("prefabs:pair");
    b.record(0, 0, 0, 0, 0, 0, 1);  // record 3: no node
    b.w.writeInt32(0);
    b.w.writeChunkEnd();
    b.w.writeChunkBegin(kLINK);
    // In order: {1,2} is good; {0,1} starts at a mesh, a wrong type; {1,3} ends at the prefab
    // record, which has no node; {-1,2} and {1,4} lie outside the records 0 to 3; {2,1} is good
    // again and shows that the reader went on after the errors.
    const int pairs[][2] = {{1, 2}, {0, 1}, {1, 3}, {-1, 2}, {1, 4}, {2, 1}};
    b.w.writeUInt32(6);
    for (const auto& p : pairs) {
        b.w.writeInt32(p[0]);
        b.w.writeInt32(p[1]);
    }
    b.w.writeChunkEnd();
    testsupport::LogCapture log;
    cLevel level(nullptr, false);
    ASSERT_TRUE(load(level, b));
    EXPECT_EQ(log.count("Invalid node type in link"), 1u) << log.dump();
    EXPECT_EQ(log.count("Invalid nodes in link"), 1u) << log.dump();
    EXPECT_EQ(log.count("Invalid node Idx in link"), 2u) << log.dump();
    // Record and node places agree here because the prefab comes last. With the prefab in front,
    // record 1 would be node 0 and this cast would hit another node.
    cNode_Actor* first = static_cast<cNode_Actor*>(level.getNodeAt(1));
    cNode_Actor* second = static_cast<cNode_Actor*>(level.getNodeAt(2));
    // The link is kept as a node id, not as the record number of the file: record 2 became the
    // node with id 3, and record 1 the node with id 2.
    EXPECT_EQ(first->getLinkedNodeIDs(), std::vector<int32_t>({3}));
    EXPECT_EQ(second->getLinkedNodeIDs(), std::vector<int32_t>({2}));
}

// A count read from the file never reaches past its chunk: nothing is read or
// made beyond the bytes there, and the chunks after it still load.
TEST_F(LevelFile, HugeCountsStopAtTheEndOfTheirChunk) {
    struct Case {
        const char* what;
        // A plain function pointer; the lambdas below capture nothing, so they convert to it.
        void (*chunk)(LevelBytes&);
        // Nodes expected afterwards, counting the link and group nodes that an editor level makes
        // from their chunks.
        size_t nodes;
    } cases[] = {
        {"records",
         [](LevelBytes& b) {
             b.w.writeChunkBegin(kNODE);
             // Claims the largest int as record count with two records behind it, and there is no
             // closing 0 either. The end of the chunk has to stop the loop, which leaves the two
             // nodes that are really there.
             b.w.writeInt32(std::numeric_limits<int>::max());
             b.w.writeString("tree");
             b.record(0, 0, 0, 0, 0, 0, 1);
             b.record(0, 0, 0, 0, 0, 0, 1);
             b.w.writeChunkEnd();
         },
         2},
        {"properties",
         [](LevelBytes& b) {
             b.w.writeChunkBegin(kNODE);
             b.w.writeInt32(1);
             b.w.writeString("coin");
             // Position, orientation and scale by hand, three, three and one float. record() would
             // write a pair count that matches its pairs, and this case needs a false one.
             for (int k = 0; k < 7; ++k) b.w.writeFloat(0);
             // The largest 32-bit count with one pair behind it. The node itself was complete
             // before the count, so it stays.
             b.w.writeUInt32(0xffffffffu);
             b.w.writeString("ID");
             b.w.writeString("3");
             b.w.writeChunkEnd();
         },
         1},
        {"links",
         [](LevelBytes& b) {
             b.w.writeChunkBegin(kNODE);
             b.w.writeInt32(1);
             b.w.writeString("trigger");
             b.record(0, 0, 0, 0, 0, 0, 1);
             b.w.writeInt32(0);
             b.w.writeChunkEnd();
             b.w.writeChunkBegin(kLINK);
             b.w.writeUInt32(0xfffffff0u);
             // The one pair that fits joins record 0 to itself. It is not refused, and in an
             // editor level it becomes a link node.
             b.w.writeInt32(0);
             b.w.writeInt32(0);
             b.w.writeChunkEnd();
         },
         2},  // the trigger and one link node
        {"groups",
         [](LevelBytes& b) {
             b.w.writeChunkBegin(kNODE);
             b.w.writeInt32(1);
             b.w.writeString("tree");
             b.record(0, 0, 0, 0, 0, 0, 1);
             b.w.writeInt32(0);
             b.w.writeChunkEnd();
             b.w.writeChunkBegin(kGRUP);
             // Two counts too large, one inside the other: the number of groups here, and the
             // number of members in the first group. Limiting just the outer one would still let
             // the member loop run past the chunk.
             b.w.writeUInt32(0x7fffffffu);
             b.w.writeString("");
             b.w.writeUInt32(0x7fffffffu);  // members
             b.w.writeUInt32(0);
             b.w.writeChunkEnd();
         },
         3},  // the tree and the two groups that fit
    };
    for (const Case& c : cases) {
        LevelBytes b;
        c.chunk(b);
        // Comes straight after the damaged chunk, so the value 7 is found only if the reader goes
        // on from the chunk's stated end and not from where it gave up.
        skyd(b, 7.0f);
        testsupport::LogCapture log;
        // An editor level, since links and groups become nodes there and the expected counts
        // include them.
        cLevel level(nullptr, true);
        ASSERT_TRUE(load(level, b)) << c.what;
        EXPECT_EQ(level.getNodeCount(), c.nodes) << c.what;
        EXPECT_FLOAT_EQ(level.getSkydomeOffsetZ(), 7.0f) << c.what;
        EXPECT_TRUE(log.contains("exceeds its chunk")) << c.what << "\n" << log.dump();
    }
}

TEST_F(LevelFile, MissingEmptyOrHeaderlessFilesLeaveTheLevelAlone) {
    cLevel level(nullptr, false);
    // Added first so that each failed load has something to destroy: a loader that cleared the
    // level before checking its input would fail the count at the end.
    level.addNode(idOf("tree"));
    EXPECT_FALSE(level.loadFromFile((scratch + "/none.lvl").c_str()));
    // The id and two more bytes, which is less than the 8 bytes of a chunk header, so neither the
    // size nor the version can be read.
    const unsigned char shortHeader[6] = {'L', 'V', 'L', 'H', 4, 0};
    EXPECT_FALSE(level.loadFromMemory(shortHeader, sizeof(shortHeader)));
    EXPECT_FALSE(level.loadFromMemory(shortHeader, 0));
    EXPECT_EQ(level.getNodeCount(), 1u);
}

// Saves a level, loads it, saves it again and compares the two files, then checks what came back
// in the editor and what the same bytes give in the game. The nodes are added in an order the file
// does not keep, so the places checked below differ from those used here.
TEST_F(LevelFile, AnEditorLevelSurvivesSaveAndLoad) {
    cLevel level(nullptr, true);
    cNode* tree = level.addNode(idOf("tree"));
    cNode_Actor* trigger = static_cast<cNode_Actor*>(level.addNode(idOf("trigger")));
    cNode_Actor* coin = static_cast<cNode_Actor*>(level.addNode(idOf("coin")));
    cNode* tree2 = level.addNode(idOf("tree"));
    ASSERT_TRUE(tree && trigger && coin && tree2);
    EXPECT_FLOAT_EQ(coin->getScale(), 2.5f);  // the template's default scale
    tree->setPosition(vec3(1, 0, -10), false);
    tree2->setPosition(vec3(-1, 0, -300), false);
    trigger->setProperty("Radius", "4");
    coin->setProperty("ID", "9");
    // Setting a name again replaces its value. The load further down finds "10", and no second
    // pair with "9" gets in its way.
    coin->setProperty("ID", "10");
    level.addNode(new cNode_ScriptLink(nullptr, coin, trigger));  // the trigger becomes the source
    level.addNode(new cNode_Group(nullptr, {tree, tree2}, kNoNodeTemplate));
    level.addNode(new cNode_Group(nullptr, {}, kNoNodeTemplate));  // empty: removed by the save
    level.setSkydomeOffsetZ(-160.0f);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(level.saveToMemory(bytes));
    // Seven nodes were added: four from templates, a link and two groups. Saving changes the level
    // itself, as it drops the empty group, so six are left.
    EXPECT_EQ(level.getNodeCount(), 6u);

    std::vector<unsigned char> again;
    cLevel editor(nullptr, true);
    ASSERT_TRUE(editor.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
    ASSERT_TRUE(editor.saveToMemory(again));
    // Byte for byte the same. This covers order and padding too, so a saver whose output depended
    // on anything the load does not restore would fail here.
    EXPECT_EQ(again, bytes);

    // Records of one template together, in the order of their first node.
    ASSERT_EQ(editor.getNodeCount(), 6u);
    // tree2 was added last of the four but is second now, because its record stands with that of
    // the first tree. Its z of -300 below tells the two trees apart.
    const char* names[] = {"tree", "tree", "trigger", "coin"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(editor.getNodeAt(i)->getTemplate()->getName(), names[i]);
    EXPECT_FLOAT_EQ(editor.getNodeAt(1)->getPosition().z, -300.0f);
    EXPECT_EQ(static_cast<cNode_Actor*>(editor.getNodeAt(3))->getPropertyValue("ID", ""), "10");
    // Groups are read before links.
    cNode_ScriptLink* link = dynamic_cast<cNode_ScriptLink*>(editor.getNodeAt(5));
    ASSERT_NE(link, nullptr);
    // The constructor got the coin first, yet the trigger was saved as the source, and so it comes
    // back.
    EXPECT_EQ(link->getSource(), editor.getNodeAt(2));
    EXPECT_EQ(link->getTarget(), editor.getNodeAt(3));
    cNode_Group* group = dynamic_cast<cNode_Group*>(editor.getNodeAt(4));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->getMembers().size(), 2u);
    EXPECT_FLOAT_EQ(editor.getSkydomeOffsetZ(), -160.0f);

    // Outside the editor the same file gives no group or link nodes: the link is the trigger's node id.
    cLevel game(nullptr, false);
    ASSERT_TRUE(game.loadFromMemory(bytes.data(), static_cast<unsigned>(bytes.size())));
    ASSERT_EQ(game.getNodeCount(), 4u);
    // The trigger is the third node and the coin the fourth, so the coin's id is 4. The link sits
    // on the trigger alone, as a plain number.
    EXPECT_EQ(static_cast<cNode_Actor*>(game.getNodeAt(2))->getLinkedNodeIDs(), std::vector<int32_t>({4}));
}

TEST_F(LevelFile, NodesLeaveTheirLevelAndGroupsForgetThem) {
    cLevel level(nullptr, true);
    cNode* a = level.addNode(idOf("tree"));
    cNode* b = level.addNode(idOf("tree"));
    // Watches the node without owning it. When it turns null after the removal, the level has let
    // go of the node and the group has not kept it alive.
    weak_ptr<cNode> watch(a);
    cNode_Group* group = new cNode_Group(nullptr, {a}, kNoNodeTemplate);
    level.addNode(group);
    EXPECT_FALSE(group->empty());
    level.removeNode(a);
    EXPECT_EQ(watch.get(), nullptr);
    EXPECT_TRUE(group->empty());
    // Filled with 9 beforehand, so that a getWorldBB() which leaves its results untouched for an
    // empty group is noticed.
    vec3 centre, size(9, 9, 9);
    group->getWorldBB(centre, size);
    EXPECT_FLOAT_EQ(size.x + size.y + size.z, 0.0f);
    // Takes the group out of the level. Nothing in the test holds on to it, so the pointer group
    // must not be used after this.
    level.removeEmptyGroups();
    ASSERT_EQ(level.getNodeCount(), 1u);
    EXPECT_EQ(level.getNodeAt(0), b);
    EXPECT_EQ(level.addNode(cResourceProject::kPrefabsFirstID), nullptr);  // a prefab makes no node
}

// Script links: the trigger end becomes the source whichever side it is given
// on; a link between two meshes logs both complaints and still links a to b.
TEST_F(LevelFile, ScriptLinksFindTheirTrigger) {
    cLevel level(nullptr, true);
    cNode* coin = level.addNode(idOf("coin"));
    cNode* trigger = level.addNode(idOf("trigger"));
    cNode* treeA = level.addNode(idOf("tree"));
    cNode* treeB = level.addNode(idOf("tree"));
    trigger->setPosition(vec3(0, 0, -5), false);
    coin->setPosition(vec3(2, 0, -25), false);
    testsupport::LogCapture log;
    // Given as coin, then trigger; the ends are swapped because the source has to be the trigger.
    // Nothing is logged for this link, since one swap makes it valid.
    cNode_ScriptLink* link = new cNode_ScriptLink(&level, coin, trigger);
    level.addNode(link);
    EXPECT_EQ(link->getSource(), trigger);
    EXPECT_EQ(link->getTarget(), coin);
    EXPECT_EQ(log.lines().size(), 0u) << log.dump();
    vec3 centre, size;
    link->getWorldBB(centre, size);
    // The box spans the two end positions, (0, 0, -5) and (2, 0, -25): the middle in z is (-5 -
    // 25) / 2 = -15, and the sizes are 2 in x and 20 in z.
    EXPECT_FLOAT_EQ(centre.z, -15.0f);
    EXPECT_FLOAT_EQ(size.x, 2.0f);
    EXPECT_FLOAT_EQ(size.z, 20.0f);

    cNode_ScriptLink* meshes = new cNode_ScriptLink(nullptr, treeA, treeB);
    level.addNode(meshes);
    EXPECT_TRUE(log.contains("link must be between two actor node. this link will probably do nothing"));
    EXPECT_TRUE(log.contains("one of the two nodes must be class of cActorTrigger. this link will probably do nothing"));
    // With no trigger at either end there is nothing to swap, so the order of the arguments stays.
    EXPECT_EQ(meshes->getSource(), treeA);
    EXPECT_EQ(meshes->getTarget(), treeB);

    // Replacing a node moves the links to the new one; the old one leaves the level.
    cNode* coin2 = cNode::create(idOf("coin"));
    // The new node was made outside any level. It gets the level and the list place of the old
    // one, place 0, and the link follows it; the old pointer coin is not to be used from here on.
    level.replaceNode(coin, coin2);
    EXPECT_EQ(link->getTarget(), coin2);
    EXPECT_EQ(coin2->getLevel(), &level);
    EXPECT_EQ(level.getNodeAt(0), coin2);
    EXPECT_FALSE(link->empty());
    level.removeNode(trigger);
    // Losing one end is enough to make a link empty, although its other end, coin2, is still in
    // the level.
    EXPECT_TRUE(link->empty());

    // A prefab template makes no node, and says nothing about it.
    testsupport::LogCapture quiet;
    EXPECT_EQ(cNode::create(cResourceProject::kPrefabsFirstID), nullptr);
    EXPECT_EQ(quiet.lines().size(), 0u) << quiet.dump();
    EXPECT_EQ(cNode::create(12345u), nullptr);
    // The text says addNode although cNode::create() was called directly. An id that no template
    // has is logged, unlike a prefab's id, which gives null in silence.
    EXPECT_TRUE(quiet.contains("addNode invalid templateID"));
}

TEST_F(LevelFile, ComponentsAreMadeByClassName) {
    LevelBytes b;
    // One chunk each: the first makes a component, the second is refused as a duplicate, the third
    // is a registered class with the wrong base, and the fourth is unknown. None of the refusals
    // fails the load.
    const char* classes[] = {"cLevelComponent", "cLevelComponent", "cActor", "cNoSuchClass"};
    for (const char* c : classes) {
        b.w.writeChunkBegin(makeChunkId('C', 'O', 'M', 'P'));
        b.w.writeString(c);
        b.w.writeChunkEnd();
    }
    testsupport::LogCapture log;
    cLevel level(nullptr, false);
    ASSERT_TRUE(load(level, b));
    ASSERT_EQ(level.getComponents().size(), 1u);
    EXPECT_EQ(level.getComponents()[0]->getLevel(), &level);
    EXPECT_EQ(level.getComponent(cLevelComponent::mClassInfo), level.getComponents()[0]);
    EXPECT_TRUE(log.contains("cLevelComponent is singleton component and the level already has one"));
    EXPECT_TRUE(log.contains("object cActor is not a subclass of cLevelComponent"));
    EXPECT_TRUE(log.contains("invalid component class name:cNoSuchClass"));
}

// Actor nodes in a world without renderer: the actor takes the node's place and
// id and the overrides (template's, then node's); a second create only resets it.
TEST_F(LevelFile, ActorNodesMakeTheirActorOnce) {
    // Declared before the level, so it is destroyed after it. The actors made here are listed in
    // this world, and the level must be taken down while the world still exists.
    cGameWorld world;
    cLevel level(&world, false);
    cNode_Actor* coin = static_cast<cNode_Actor*>(level.addNode(idOf("coin")));
    ASSERT_NE(coin, nullptr);
    coin->setPosition(vec3(0, 1, -20), false);
    // No property has this name. create() logs it and still makes the actor, so one wrong override
    // does not cost the node its actor.
    coin->setProperty("Bogus", "1");
    testsupport::LogCapture log;
    coin->create();
    cActor* actor = coin->getActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->getID(), coin->getID());
    EXPECT_FLOAT_EQ(actor->getPosition().z, -20.0f);
    EXPECT_TRUE(log.contains("Invalid node property name:Bogus"));
    EXPECT_EQ(world.getActors().size(), 1u);
    coin->create();
    EXPECT_EQ(coin->getActor(), actor);
    EXPECT_EQ(world.getActors().size(), 1u);
    cNode_Actor* trigger = static_cast<cNode_Actor*>(level.addNode(idOf("trigger")));
    // The coin's id, and 9, which no node in this level has. Both are handed on below, so the node
    // does not check the ids and the handler must cope with an unknown one.
    trigger->getLinkedNodeIDs() = {coin->getID(), 9};
    trigger->create();
    // Needs the class to be unregistered still, so it has to stay before the addClass() call
    // below. The node keeps no actor, which lets the later create() try again.
    EXPECT_TRUE(log.contains("cNode_Actor::create() unregistered class name: cActorTrigger"));
    EXPECT_EQ(trigger->getActor(), nullptr);

    // Once the class exists, a trigger hands its linked node ids to the gameplay's handler.
    static std::vector<std::pair<cActor*, int32_t>> handed;
    if (!cClassManager::getClassInfo("cActorTrigger")) {
        // The class is registered under the name the template asks for, not under the name of the
        // C++ type. addClass() needs the base by name too, here cActor.
        cFakeTrigger::mClassInfo = cClassManager::addClass("cActorTrigger", "cActor", &cFakeTrigger::newInstance);
    }
    cNode_Actor::msTriggerLinkHandler = [](cActor* a, int32_t id) { handed.push_back(std::make_pair(a, id)); };
    trigger->create();
    // The handler is a static member shared by all nodes, so it is taken back before the checks;
    // an ASSERT that leaves the test early would otherwise leave it set for later tests.
    cNode_Actor::msTriggerLinkHandler = nullptr;
    ASSERT_NE(trigger->getActor(), nullptr);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].first, trigger->getActor());
    EXPECT_EQ(handed[0].second, coin->getID());
    EXPECT_EQ(handed[1].second, 9);
    level.destroy(true);
}

}  // namespace
