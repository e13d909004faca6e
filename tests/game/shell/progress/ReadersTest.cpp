// Every XML reader of the game data on a malformed file: the name and the
// parser's message are logged and the list stays as it was. Also the data
// version file and the reload of a changed data file.
#include "Core/files/FileManager.h"
#include "ProgressFixture.h"
#include "game/shell/progress/SoundData.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace progresstest;

namespace {

// Feeds small JSON and XML texts to the game data readers and checks both the return value and the
// list left behind. The first test runs six readers through one table of lambdas, each with its
// own log capture. The DataFiles fixture supplies a directory and a file manager for the version
// file, whose number decides which vehicles a later read admits. The last test writes files under
// their game names and calls the reload handler directly.
TEST(DataReaders, AMalformedFileLogsItsNameAndTheParsersMessage) {
    cGameData data;
    cThemeData themes;
    cCollections collections;
    cSoundData bank;
    const std::string sounds = "<Soundbank><Sound alias=\"a\" file=\"a.wav\" volume=\"1\"/></Soundbank>";
    ASSERT_TRUE(bank.initWithMemory(sounds.data(), static_cast<unsigned>(sounds.size()), "s.xml"));
    // One entry per list, in the order vehicles, traffic, themes, collections. Starting with a
    // filled list lets the test tell a list that was kept from one that was cleared.
    const std::string good[] = {
        "<Vehicles><Vehicle id=\"4\"/></Vehicles>", "<Traffic><Car name=\"a\"/></Traffic>",
        "<Themes><Theme id=\"1\"/></Themes>", "<Collections><Collection id=\"1\"/></Collections>"};
    ASSERT_TRUE(data.readVehicles(good[0].data(), static_cast<unsigned>(good[0].size()), "v.xml"));
    ASSERT_TRUE(data.readTraffic(good[1].data(), static_cast<unsigned>(good[1].size()), "t.xml"));
    ASSERT_TRUE(themes.initWithMemory(good[2].data(), static_cast<unsigned>(good[2].size()), "th.xml"));
    ASSERT_TRUE(collections.initWithMemory(good[3].data(), static_cast<unsigned>(good[3].size()), "c.xml"));
    // Item is not closed, so the parser meets the end tag of List while Item is still open and
    // reports the mismatch.
    const std::string broken = "<List><Item a=\"1\"></List>";
    // Each row has the reader call, a way to count its list and the count expected afterwards. The
    // lambdas capture by reference, so the objects and the broken text have to outlive the loop.
    // Segments were not loaded beforehand, so that row expects 0.
    const struct {
        const char* name;
        std::function<bool()> read;
        std::function<size_t()> count;
        size_t before;
    } cases[] = {
        {"vehicles/vehicles.xml", [&] { return data.readVehicles(broken.data(), unsigned(broken.size()), "vehicles/vehicles.xml"); },
         [&] { return data.getVehicles().size(); }, 1},
        {"models/traffic.xml", [&] { return data.readTraffic(broken.data(), unsigned(broken.size()), "models/traffic.xml"); },
         [&] { return data.getTrafficVehicles().size(); }, 1},
        {"tracks/themes.xml", [&] { return themes.initWithMemory(broken.data(), unsigned(broken.size()), "tracks/themes.xml"); },
         [&] { return size_t(themes.getNumThemes()); }, 1},
        {"etc/collections.xml",
         [&] { return collections.initWithMemory(broken.data(), unsigned(broken.size()), "etc/collections.xml"); },
         [&] { return size_t(collections.getNumCollections()); }, 1},
        {"tracks/x/levels.xml", [&] { return data.readLevels(broken.data(), unsigned(broken.size()), "tracks/x/levels.xml"); },
         [&] { return data.getSegments().size(); }, 0},
        {"sounds/soundbank.xml", [&] { return bank.initWithMemory(broken.data(), unsigned(broken.size()), "sounds/soundbank.xml"); },
         [&] { return bank.getSounds().size(); }, 1},
    };
    for (const auto& c : cases) {
        // A new capture for each row, so the count of one message below belongs to this read
        // alone.
        testsupport::LogCapture log;
        EXPECT_FALSE(c.read()) << c.name;
        EXPECT_EQ(log.count(std::string(c.name) + ": Start-end tags mismatch"), 1u) << log.dump();
        EXPECT_EQ(c.count(), c.before) << c.name;
    }
}

// Gives each test a directory named after the process id and a file manager to read from it. The
// manager is released before the directory is deleted.
class DataFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = "progress-files-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        files.reset(new Orvo::cFileManager());
    }
    void TearDown() override {
        files.reset();
        std::filesystem::remove_all(dir);
    }
    // Returns the path relative to the working directory. The temporary stream closes before the
    // return, so the file can be read at once, and writing the same name again replaces the old
    // text.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string dir;
    std::unique_ptr<Orvo::cFileManager> files;
};

TEST_F(DataFiles, TheVersionFileSetsTheDataVersion) {
    const struct {
        const char* text;
        // Keys may be unquoted. A fraction is cut off, so 2.9 gives 2, while a version given as a
        // string, or none at all, gives 0 and the check still succeeds.
        int version;
    } cases[] = {{"{ version: 3 }", 3}, {"{ \"version\": 2.9 }", 2}, {"{ version: \"5\" }", 0}, {"{ other: 1 }", 0}};
    for (const auto& c : cases) {
        // A new object for each text, so no version carries over from the row before.
        cGameData data;
        ASSERT_TRUE(data.checkVersion(write("version.json", c.text).c_str())) << c.text;
        EXPECT_EQ(data.getDataVersion(), c.version) << c.text;
    }
    cGameData data;
    EXPECT_FALSE(data.checkVersion((dir + "/none.json").c_str()));
    // A file that can't be read leaves the initial version 1 in place, unlike a readable file
    // without a version, which sets 0.
    EXPECT_EQ(data.getDataVersion(), 1);
    // A higher version admits the vehicles that ask for it.
    ASSERT_TRUE(data.checkVersion(write("version.json", "{ version: 2 }").c_str()));
    // With data version 2, the vehicle that asks for 2 is admitted and the one that asks for 3 is
    // left out, so the limit is inclusive. The version has to be set before this read, since the
    // list is already filtered when the read returns.
    const std::string v = "<Vehicles><Vehicle id=\"1\"><minversion v=\"2\"/></Vehicle><Vehicle id=\"2\"><minversion v=\"3\"/></Vehicle></Vehicles>";
    ASSERT_TRUE(data.readVehicles(v.data(), static_cast<unsigned>(v.size()), "v.xml"));
    ASSERT_EQ(data.getNumVehicles(), 1);
    EXPECT_EQ(data.getVehicleByIndex(0)->mID, 1);
}

}  // namespace

namespace {

// The file watcher's reload: the two lists' files load again in place of the
// old lists; other names change nothing. (The watcher reports nothing on this
// platform; the handler is called as it would call it.)
TEST(DataReload, AChangedVehiclesOrTrafficFileReplacesItsList) {
    // The handler loads the files by their game names, below the working directory.
    std::filesystem::create_directories("vehicles");
    std::filesystem::create_directories("models");
    // The counts differ from those loaded from memory below: two vehicles replace one, and one
    // traffic car replaces two. Appending instead of replacing would give three in either list.
    std::ofstream("vehicles/vehicles.xml") << "<Vehicles><Vehicle id=\"8\"/><Vehicle id=\"9\"/></Vehicles>";
    std::ofstream("models/traffic.xml") << "<Traffic><Car name=\"x\"/></Traffic>";
    Orvo::cFileManager files;
    cGameData data;
    const std::string v = "<Vehicles><Vehicle id=\"1\"/></Vehicles>";
    const std::string t = "<Traffic><Car name=\"a\"/><Car name=\"b\"/></Traffic>";
    ASSERT_TRUE(data.readVehicles(v.data(), static_cast<unsigned>(v.size()), "v.xml"));
    ASSERT_TRUE(data.readTraffic(t.data(), static_cast<unsigned>(t.size()), "t.xml"));
    // The name belongs to neither list, so the vehicles loaded from memory stay.
    EXPECT_FALSE(data.reloadResource("etc/collections.xml"));
    EXPECT_EQ(data.getNumVehicles(), 1);
    // The handler returns false here too, although the list is reloaded. The result does not tell
    // whether anything changed, so the test looks at the lists.
    EXPECT_FALSE(data.reloadResource("vehicles/vehicles.xml"));
    ASSERT_EQ(data.getNumVehicles(), 2);
    EXPECT_EQ(data.getVehicleByIndex(0)->mID, 8);
    // Reloading the vehicles leaves the two traffic cars alone.
    EXPECT_EQ(data.getTrafficVehicles().size(), 2u);
    data.reloadResource("models/traffic.xml");
    ASSERT_EQ(data.getTrafficVehicles().size(), 1u);
    EXPECT_EQ(data.getTrafficVehicles()[0]->mName, "x");
    // Removes the whole directories from the working directory, so the test must not run where
    // real game data lies under these names.
    std::filesystem::remove_all("vehicles");
    std::filesystem::remove_all("models");
}

}  // namespace
