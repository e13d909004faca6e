// The game data's readers (vehicles, traffic, levels lists) and its random
// draws of traffic cars and road segments, seeded with srand48.
#include "Core/files/FileManager.h"
#include "game/shell/level/Level.h"
#include "game/shell/progress/GameData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

namespace {

// Feeds XML text from memory to the readers of cGameData and checks the lists they fill, then
// draws from those lists many times. This helper takes the reader as a member pointer, so one call
// form serves vehicles, traffic and levels; the name it passes is the one that shows up in log
// messages. The draw tests call srand48 first, which makes their sequences repeatable and their
// tolerances dependable. Only the segment tests need real files on disk, because a segment entry
// points to a level file.
bool readText(cGameData& data, bool (cGameData::*reader)(const void*, unsigned, const char*), const std::string& text,
              const char* name = "test.xml") {
    return (data.*reader)(text.data(), static_cast<unsigned>(text.size()), name);
}

TEST(GameData, VehiclesReadTheirElementsWithTheSoundTypeCarriedOver) {
    cGameData data;
    ASSERT_TRUE(readText(data, &cGameData::readVehicles, R"(<Vehicles>
  <Vehicle id="0" collection="1" name="Truck" soundtype="truck">
    <Mesh file="models/cars/truck.h3d"/><Phy file="models/cars/truck.xml"/><Animations file="vehicles/truck.json"/>
    <Wheel radius="0.45"/><CollectionBoxOffset x="0.5" y="-1" z="2" scale="0.8" special="no"/>
    <Extras><Extra type="9"/></Extras>
    <Anims><RotatingMesh name="fan" axis="2" speed="6.5"/><Other/><RotatingMesh name="radar" axis="1" speed="-1"/></Anims>
  </Vehicle>
  <Vehicle id="1" name="Plain"><Mesh file="m1"/><Phy file="p1"/></Vehicle>
  <Vehicle id="2" name="Future"><minversion v="2"/><Mesh file="m2"/></Vehicle>
  <Vehicle id="3" name="Jet" soundtype="jet"/>
  <Vehicle id="4" name="Odd" soundtype="hovercraft"/>
  <Vehicle id="5" name="Now"><minversion v="1"/></Vehicle>
</Vehicles>)"));
    // Six elements but five vehicles: id 2 asks for minversion 2 and is dropped, while id 5 asks
    // for 1 and stays.
    ASSERT_EQ(data.getNumVehicles(), 5);
    const cVehicleData* truck = data.getVehicleByID(0);
    EXPECT_EQ(truck->getChassisMesh(), "models/cars/truck.h3d");
    EXPECT_EQ(truck->getPhysics(), "models/cars/truck.xml");
    EXPECT_EQ(truck->mAnimations, "vehicles/truck.json");
    EXPECT_EQ(truck->getName(), "Truck");
    EXPECT_EQ(truck->mCollection, 1);
    EXPECT_FLOAT_EQ(truck->mWheelRadius, 0.45f);
    EXPECT_FLOAT_EQ(truck->mBoxOffset[1], -1.0f);
    EXPECT_FLOAT_EQ(truck->mBoxScale, 0.8f);
    // The attribute says "no" and still counts: its presence makes the vehicle special, not its
    // value.
    EXPECT_TRUE(truck->mSpecial);
    // The Other element between the two meshes is passed over without ending the list.
    ASSERT_EQ(truck->mRotatingMeshes.size(), 2u);
    EXPECT_EQ(truck->mRotatingMeshes[1].name, "radar");
    EXPECT_EQ(truck->mRotatingMeshes[0].axis, 2);
    EXPECT_FLOAT_EQ(truck->mRotatingMeshes[0].speed, 6.5f);
    // One extra ability whatever the Extras element says.
    ASSERT_EQ(truck->mExtraAbilities.size(), 1u);
    const sExtraAbility a = truck->getExtraAbility(0);
    EXPECT_EQ(a.type, ePlayerVehicleExtraAbility::Boost);
    EXPECT_FLOAT_EQ(a.duration, 0.5f);
    EXPECT_FLOAT_EQ(a.cooldown, 1.5f);
    EXPECT_FALSE(a.passive);
    // An index past the last ability gives a value of type None, so callers can ask without
    // checking the count.
    EXPECT_EQ(truck->getExtraAbility(1).type, ePlayerVehicleExtraAbility::None);

    const cVehicleData* plain = data.getVehicleByIndex(1);
    // From here on the defaults show, for a vehicle that gives only a name, a mesh and a physics
    // file.
    EXPECT_EQ(plain->mAnimations, "");
    EXPECT_FLOAT_EQ(plain->mWheelRadius, 0.2f);
    EXPECT_FLOAT_EQ(plain->mBoxScale, 1.0f);
    EXPECT_FALSE(plain->mSpecial);
    EXPECT_EQ(plain->mCollection, 0);
    EXPECT_EQ(data.getVehicleByID(2), nullptr);  // minversion 2 is left out
    EXPECT_NE(data.getVehicleByID(5), nullptr);
    EXPECT_EQ(data.getVehicleByName("Jet"), data.getVehicleByIndex(2));
    // Ids and indexes part after the dropped vehicle: ids 0, 1, 3, 4, 5 sit at indexes 0 to 4, so
    // id 4 is found at 3.
    EXPECT_EQ(data.getIndexForVehicleID(4), 3);
    EXPECT_EQ(data.getIndexForVehicleID(2), -1);
    EXPECT_EQ(data.getVehicleByIndex(5), nullptr);
    EXPECT_EQ(data.getVehicleByIndex(-1), nullptr);
    // A vehicle without a known sound type keeps the previous element's.
    const struct {
        // The truck sets 1 and the plain vehicle inherits it. The jet sets 3, which the unknown
        // "hovercraft" and the last vehicle keep, so the order of elements in the file matters.
        int id, soundType;
    } sounds[] = {{0, 1}, {1, 1}, {3, 3}, {4, 3}, {5, 3}};
    for (const auto& s : sounds) EXPECT_EQ(data.getVehicleByID(s.id)->mSoundType, s.soundType) << s.id;
    // Wheels are not read; an unset index gives wheel 0.
    sWheelTransform w;
    w.values[2] = 7;
    // Storing a wheel at 3 leaves 4 unset. Asking for 12 also gives an unset wheel and not an
    // error.
    data.getVehicleByID(1)->setWheel(3, w);
    EXPECT_FLOAT_EQ(data.getVehicleByID(1)->getWheelTransform(3).values[2], 7.0f);
    EXPECT_FALSE(data.getVehicleByID(1)->getWheelTransform(4).set);
    EXPECT_FALSE(data.getVehicleByID(1)->getWheelTransform(12).set);
}

TEST(GameData, BrokenOrMissingFilesLogAndLeaveTheListsAlone) {
    cGameData data;
    ASSERT_TRUE(readText(data, &cGameData::readTraffic, R"(<Traffic><Car name="a" mesh="m" phy="p"/><Car name="b" rare=""/></Traffic>)"));
    ASSERT_EQ(data.getTrafficVehicles().size(), 2u);
    EXPECT_FALSE(data.getTrafficVehicles()[0]->mRare);
    // As with special vehicles, an empty rare attribute is enough to make a car rare.
    EXPECT_TRUE(data.getTrafficVehicles()[1]->mRare);
    EXPECT_EQ(data.getTrafficVehicles()[1]->mMesh, "");
    // Capturing starts after the good read, so what it holds comes from the failing reads below.
    testsupport::LogCapture log;
    EXPECT_FALSE(readText(data, &cGameData::readTraffic, "<Traffic><Car name=\"c\"></Traffic>", "models/broken.xml"));
    EXPECT_TRUE(log.contains("models/broken.xml")) << log.dump();
    EXPECT_TRUE(log.contains("Start-end tags mismatch")) << log.dump();
    // Well-formed XML, but without the Traffic element. That is a failure too, and the two cars
    // read earlier stay.
    EXPECT_FALSE(readText(data, &cGameData::readTraffic, "<Cars/>"));  // no list element
    EXPECT_EQ(data.getTrafficVehicles().size(), 2u);
    // No test code hands this on; it has to be alive for the load from a path below.
    Orvo::cFileManager files;
    EXPECT_FALSE(data.loadVehicles("vehicles/not-there.xml"));
    EXPECT_TRUE(log.contains("File not found:vehicles/not-there.xml")) << log.dump();
    EXPECT_EQ(data.getNumVehicles(), 0);
    EXPECT_TRUE(data.loadTracks("levels/levels.json"));
}

// Twelve ordinary cars and one rare one.
std::string trafficOf(int ordinary, int rare) {
    std::string xml = "<Traffic>";
    for (int i = 0; i < ordinary; ++i) xml += "<Car name=\"car" + std::to_string(i) + "\"/>";
    // Only these carry the rare attribute. Names are numbered within each kind, so they stay
    // distinct when draws are compared or counted by name.
    for (int i = 0; i < rare; ++i) xml += "<Car name=\"rare" + std::to_string(i) + "\" rare=\"1\"/>";
    return xml + "</Traffic>";
}

TEST(GameData, TrafficDrawsAreRareOneInTwentyAndAvoidTheLastTen) {
    cGameData data;
    // With twelve ordinary cars at least two are outside any window of ten, so an ordinary car has
    // no excuse to repeat. The single rare car does.
    ASSERT_TRUE(readText(data, &cGameData::readTraffic, trafficOf(12, 1)));
    srand48(1234);
    const int kDraws = 10000;
    std::vector<const cTrafficVehicleData*> picks;
    int rare = 0;
    for (int i = 0; i < kDraws; ++i) {
        const cTrafficVehicleData* p = data.getRandomTrafficVehicle();
        // Both kinds have cars here, so each draw must give one.
        ASSERT_NE(p, nullptr) << i;
        rare += p->mRare ? 1 : 0;
        // A repeat of the last ten only when every car of its kind is among them.
        const size_t from = picks.size() > 10 ? picks.size() - 10 : 0;
        std::set<const cTrafficVehicleData*> recent(picks.begin() + static_cast<std::ptrdiff_t>(from), picks.end());
        if (recent.count(p)) {
            for (const cTrafficVehicleData* t : data.getTrafficVehicles()) {
                if (t->mRare == p->mRare) {
                    // A repeat is accepted only if each car of the same kind is in the window,
                    // which means the draw had nothing fresh to choose.
                    ASSERT_TRUE(recent.count(t)) << "draw " << i << " repeated " << p->mName;
                }
            }
        }
        picks.push_back(p);
        ASSERT_LE(data.getRecentTraffic().size(), 10u);
    }
    // About 500 rare cars are expected in 10000 draws. The tolerance allows 100 either way, over
    // four standard deviations, so it catches a wrong rate and not bad luck.
    EXPECT_NEAR(rare / double(kDraws), 0.05, 0.01);
    // One seed, one sequence.
    cGameData again;
    // A second object is needed, since the first still remembers its recent cars and would draw
    // differently from the same seed. Names are compared because the two own different car
    // objects.
    ASSERT_TRUE(readText(again, &cGameData::readTraffic, trafficOf(12, 1)));
    srand48(1234);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(again.getRandomTrafficVehicle()->mName, picks[static_cast<size_t>(i)]->mName) << i;
    }
}

TEST(GameData, AKindLeftWithoutCandidatesDrawsAmongAllItsCars) {
    // Three ordinary cars fill the recent list after three draws; traffic must go on.
    const struct {
        int ordinary, rare;
        // The kind is drawn before the car. With no rare cars, the one draw in twenty that asks
        // for one gives null; with only rare cars, the other nineteen do.
        double nullShare;  // draws of a kind that has no car
    } cases[] = {{3, 0, 0.05}, {12, 0, 0.05}, {0, 2, 0.95}, {3, 1, 0.0}};
    for (const auto& c : cases) {
        cGameData data;
        ASSERT_TRUE(readText(data, &cGameData::readTraffic, trafficOf(c.ordinary, c.rare)));
        srand48(99);
        int nulls = 0;
        std::map<std::string, int> seen;
        for (int i = 0; i < 4000; ++i) {
            const cTrafficVehicleData* p = data.getRandomTrafficVehicle();
            if (!p) ++nulls;
            else ++seen[p->mName];
        }
        EXPECT_NEAR(nulls / 4000.0, c.nullShare, 0.015) << c.ordinary << "+" << c.rare;
        // Each car must turn up at least once, so the fallback does not get stuck on one of them.
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.ordinary + c.rare)) << c.ordinary << "+" << c.rare;
    }
    cGameData none;
    EXPECT_EQ(none.getRandomTrafficVehicle(), nullptr);
}

class Segments : public ::testing::Test {
protected:
    void SetUp() override {
        dir = "progress-segments-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        // One saved level serves for all three files. The tests care only that each segment's file
        // can be loaded and that a fourth is absent.
        cLevel level(nullptr, true);
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(level.saveToMemory(bytes));
        for (const char* name : {"a", "b", "c"}) {
            std::ofstream(dir + "/" + name + ".lvl", std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        // Made before any list is read, since reading a segment also loads its level file.
        files.reset(new Orvo::cFileManager());
    }
    void TearDown() override {
        // The file manager is let go before the directory it may have read from is deleted.
        files.reset();
        std::filesystem::remove_all(dir);
    }
    std::string list() const {
        // The missing file stands between a and b, so the indexes checked later show that it was
        // skipped without leaving a gap: b is segment 1 and c is segment 2. The Other element must
        // be ignored even though its file exists.
        return "<Levels>\n"
               "  <Segment file=\"" + dir + "/a.lvl\" mindist=\"0\">\n"
               "    <NoSparkZones><Zone start=\"10\" length=\"20\" left=\"\"/><Zone start=\"40\" length=\"5\" left=\"\" right=\"\"/><Zone start=\"50\" length=\"1\"/></NoSparkZones>\n"
               "    <ParticleZones><Zone start=\"5\" length=\"50\" particle=\"particles/dust.pyro\"/></ParticleZones>\n"
               "  </Segment>\n"
               "  <Segment file=\"" + dir + "/missing.lvl\" mindist=\"0\"/>\n"
               "  <Segment file=\"" + dir + "/b.lvl\" mindist=\"500\" maxdist=\"1000\"/>\n"
               "  <Other file=\"" + dir + "/a.lvl\"/>\n"
               "  <Segment file=\"" + dir + "/c.lvl\" mindist=\"2000\"/>\n"
               "</Levels>\n";
    }
    std::string dir;
    std::unique_ptr<Orvo::cFileManager> files;
};

TEST_F(Segments, ComeOnlyInsideTheirWindowWithTheirDeploymentCleared) {
    cGameData data;
    testsupport::LogCapture log;
    ASSERT_TRUE(readText(data, &cGameData::readLevels, list()));
    const std::vector<cLevelSegmentTemplate*>& s = data.getSegments();
    ASSERT_EQ(s.size(), 3u);  // the missing file is skipped
    // The length is not in the list; it comes from the level file itself.
    EXPECT_FLOAT_EQ(s[0]->mLength, 320.0f);
    // Without a maxdist the limit stays 0, which stands for no upper end, as the windows below
    // show.
    EXPECT_FLOAT_EQ(s[0]->mMaxDistance, 0.0f);
    EXPECT_FLOAT_EQ(s[1]->mMinDistance, 500.0f);
    EXPECT_FLOAT_EQ(s[1]->mMaxDistance, 1000.0f);
    ASSERT_EQ(s[0]->mNoSparkZones.size(), 3u);
    // A zone with only the left attribute gives side 1, one with both gives 2, and one with
    // neither gives 0. The attributes are empty, so again presence is what counts.
    EXPECT_EQ(s[0]->mNoSparkZones[0].side, 1);
    EXPECT_EQ(s[0]->mNoSparkZones[1].side, 2);
    EXPECT_EQ(s[0]->mNoSparkZones[2].side, 0);
    EXPECT_FLOAT_EQ(s[0]->mNoSparkZones[0].length, 20.0f);
    ASSERT_EQ(s[0]->mParticleZones.size(), 1u);
    EXPECT_EQ(s[0]->mParticleZones[0].particle, "particles/dust.pyro");
    // Availability windows: a = [0, inf), b = [500, 1000], c = [2000, inf).
    const struct {
        float distance;
        // Both ends belong to the window: b is out at 499.9, in at 500 and 1000, and out again at
        // 1000.5. A distance of -1 lies before all of them.
        std::set<size_t> available;
    } windows[] = {{0, {0}}, {499.9f, {0}}, {500, {0, 1}}, {1000, {0, 1}}, {1000.5f, {0}}, {2000, {0, 2}}, {1e7f, {0, 2}}, {-1, {}}};
    for (const auto& w : windows) {
        std::set<size_t> available;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i]->isAvailable(w.distance)) available.insert(i);
        }
        EXPECT_EQ(available, w.available) << w.distance;
        srand48(7);
        std::set<size_t> drawn;
        for (int k = 0; k < 200; ++k) {
            for (cLevelSegmentTemplate* t : s) {
                // All templates are marked as used up before each draw, so the cleared flags found
                // afterwards can only be the work of that draw.
                t->mDeployed.assign(3, true);
                for (auto& z : t->mNoSparkZones) z.deployed = true;
                for (auto& z : t->mParticleZones) z.deployed = true;
            }
            cLevelSegmentTemplate* pick = data.getRandomLevelSegment(w.distance);
            if (w.available.empty()) {
                // With no segment available the draw gives null, and there is nothing more to
                // check.
                ASSERT_EQ(pick, nullptr);
                continue;
            }
            ASSERT_NE(pick, nullptr);
            // The draw returns a pointer to one of the list's own templates, not a copy, so its
            // place can be found by address.
            const size_t index = static_cast<size_t>(std::find(s.begin(), s.end(), pick) - s.begin());
            drawn.insert(index);
            EXPECT_FALSE(pick->allDeployed());
            for (bool d : pick->mDeployed) EXPECT_FALSE(d);
            for (auto& z : pick->mNoSparkZones) EXPECT_FALSE(z.deployed);
            for (auto& z : pick->mParticleZones) EXPECT_FALSE(z.deployed);
        }
        // Equality works both ways: nothing outside its window was drawn, and 200 draws are plenty
        // for each available segment to appear.
        EXPECT_EQ(drawn, w.available) << w.distance;
    }
    // One seed, one sequence.
    std::vector<cLevelSegmentTemplate*> first, second;
    srand48(42);
    // At 2500 both a and c are available, so there is a real choice for the seed to repeat.
    for (int k = 0; k < 50; ++k) first.push_back(data.getRandomLevelSegment(2500));
    srand48(42);
    for (int k = 0; k < 50; ++k) second.push_back(data.getRandomLevelSegment(2500));
    EXPECT_EQ(first, second);
    // A new list replaces the segments.
    ASSERT_TRUE(readText(data, &cGameData::readLevels, "<Levels/>"));
    EXPECT_TRUE(data.getSegments().empty());
}

}  // namespace
