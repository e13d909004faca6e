// The game's generated data files: each read by the game's own reader gives
// the generator's table, and every name they give (models, physics, levels
// lists and their segments, environments, pictures, sounds) loads from
// "data.opk" with its reader (models on a GLES2 context, Mesa).
#include "Core/audio/SoundBuffer.h"
#include "Core/files/Config.h"
#include "Core/files/FileManager.h"
#include "Core/physics/PhysicsMeshManager.h"
#include "Core/world/GameWorld.h"
#include "game/shell/level/Level.h"
#include "game/shell/level/ResourceProject.h"
#include "game/shell/progress/CloudSave.h"
#include "game/shell/progress/Collections.h"
#include "game/shell/progress/GameData.h"
#include "game/shell/progress/SoundData.h"
#include "game/shell/progress/ThemeData.h"
#include "game/shell/progress/UserData.h"
#include "host/egl/EglContext.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderResource.h"
#include "renderer/render_layer/RenderRoot.h"
#include "support/LogCapture.h"
#include "tools/content/ContentSet.h"
#include "tools/content/GameDataContent.h"
#include "tools/content/LevelsContent.h"

#include "ContentPackageFixture.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <set>

using namespace Orvo;
using namespace orvocontent;

namespace {

// Looks a file up without adding it to the map. A missing name gives a reference to a static empty
// string, so a file left out of the set reaches its reader as zero bytes and shows up as a failed
// read.
const std::string& fileOf(const FileMap& files, const std::string& name) {
    static const std::string none;
    auto it = files.find(name);
    return it == files.end() ? none : it->second;
}

// Runs one of the cGameData readers, passed as a member pointer, over a file of the in-memory set.
// The name serves twice: as the key in the set and as the name handed to the reader.
bool read(bool (cGameData::*reader)(const void*, unsigned, const char*), cGameData& data, const FileMap& files,
          const char* name) {
    const std::string& text = fileOf(files, name);
    return (data.*reader)(text.data(), static_cast<unsigned>(text.size()), name);
}

// Works on the set in memory, with no package and no GL context. Each part builds the generator's
// table, reads the matching file and compares the two row by row. The order matters once: the
// vehicle table of the first part is used again by the collections part.
TEST(GameDataContent, EachFileReadByItsReaderGivesTheGeneratorsTable) {
    FileMap files;
    std::string error;
    ASSERT_TRUE(buildContentSet(files, error)) << error;
    testsupport::LogCapture log;

    cGameData data;
    ASSERT_TRUE(read(&cGameData::readVehicles, data, files, "vehicles/vehicles.xml"));
    const std::vector<sVehicleTable> vehicles = vehicleTables();
    // An assertion and not an expectation, because the loop below fetches the reader's vehicles by
    // table row and a shorter list would be indexed past its end.
    ASSERT_EQ(data.getNumVehicles(), static_cast<int>(vehicles.size()));
    ASSERT_GE(vehicles.size(), 2u);
    // Kept outside the loop on purpose: a row with no sound type, or with one not in kTypes, is
    // expected to carry the index of the row before it. Rows "truck", null, "jet" give 1, 1, 3,
    // and rows before the first named type give 0.
    int soundType = 0;
    // The position in this array is the number expected in mSoundType, from 0 for "street" to 5
    // for "wheels", so the order must not change.
    const char* kTypes[] = {"street", "truck", "plane", "jet", "ufo", "wheels"};
    for (size_t i = 0; i < vehicles.size(); ++i) {
        const sVehicleTable& t = vehicles[i];
        const cVehicleData* v = data.getVehicleByIndex(static_cast<int>(i));
        EXPECT_EQ(v->mID, t.id);
        EXPECT_EQ(v->getName(), t.name);
        EXPECT_EQ(v->mCollection, t.collection);
        EXPECT_EQ(v->getChassisMesh(), vehicleMeshOf(t));
        EXPECT_EQ(v->getPhysics(), vehiclePhysicsOf(t));
        EXPECT_FLOAT_EQ(v->mWheelRadius, t.wheelRadius);
        for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(v->mBoxOffset[k], t.boxOffset[k]);
        EXPECT_FLOAT_EQ(v->mBoxScale, t.boxScale);
        EXPECT_EQ(v->mSpecial, t.special);
        for (int k = 0; k < 6; ++k) {
            // The null test comes first because building a std::string from a null pointer is
            // undefined.
            if (t.soundType && std::string(t.soundType) == kTypes[k]) soundType = k;
        }
        EXPECT_EQ(v->mSoundType, soundType) << t.name;
    }

    ASSERT_TRUE(read(&cGameData::readTraffic, data, files, "models/traffic.xml"));
    const std::vector<sTrafficTable> traffic = trafficTables();
    ASSERT_EQ(data.getTrafficVehicles().size(), traffic.size());
    int ordinary = 0, rare = 0;
    for (size_t i = 0; i < traffic.size(); ++i) {
        const cTrafficVehicleData* c = data.getTrafficVehicles()[i];
        EXPECT_EQ(c->mName, traffic[i].name);
        EXPECT_EQ(c->mMesh, trafficMeshOf(traffic[i]));
        // The expected physics path is derived from the mesh path, so a traffic model and its
        // physics file must keep to the same naming rule.
        EXPECT_EQ(c->mPhysics, physicsPathOf(trafficMeshOf(traffic[i])));
        EXPECT_EQ(c->mRare, traffic[i].rare);
        (c->mRare ? rare : ordinary) += 1;
    }
    // Lower bounds on the generated mix: the comparisons above would also pass for a table with no
    // rare vehicle or with very few ordinary ones.
    EXPECT_GE(ordinary, 12);
    EXPECT_GE(rare, 1);

    cThemeData themes;
    const std::string& themesText = fileOf(files, "tracks/themes.xml");
    ASSERT_TRUE(themes.initWithMemory(themesText.data(), static_cast<unsigned>(themesText.size()), "tracks/themes.xml"));
    const std::vector<sThemeTable> themeRows = themeTables();
    ASSERT_EQ(themes.getNumThemes(), static_cast<int>(themeRows.size()));
    // Set once a theme is both locked and priced. The row comparisons alone would not notice a
    // table in which no theme has to be bought.
    bool lockedWithPrice = false;
    for (size_t i = 0; i < themeRows.size(); ++i) {
        const sThemeTable& t = themeRows[i];
        const cTheme* theme = themes.getThemeByIndex(static_cast<int>(i));
        EXPECT_EQ(theme->mID, t.id);
        EXPECT_EQ(theme->mName, t.name);
        EXPECT_EQ(theme->mIcon, themeIconOf(t));
        EXPECT_EQ(theme->mLevelsFile, themeLevelsOf(t));
        EXPECT_EQ(theme->mEnvironment, t.env);
        EXPECT_EQ(theme->mLoadingImage, themeLoadingOf(t));
        EXPECT_EQ(theme->mLocked, t.locked);
        // A price in the row of an unlocked theme must not come through: a row with price 500 and
        // locked false is expected to read back as 0.
        EXPECT_EQ(theme->mPrice, t.locked ? t.price : 0);
        EXPECT_EQ(theme->mHasTrain, t.train);
        lockedWithPrice |= theme->mLocked && theme->mPrice > 0;
        // Its environment and levels list are the level content's.
        EXPECT_FALSE(fileOf(files, std::string("tracks/environments/") + t.env + ".env").empty()) << t.env;
        // fileOf gives an empty string for an unknown name, so this one check covers both a list
        // that is absent and one that is empty.
        EXPECT_FALSE(fileOf(files, theme->mLevelsFile).empty()) << theme->mLevelsFile;
    }
    EXPECT_GE(themes.getNumThemes(), 2);
    EXPECT_TRUE(lockedWithPrice);

    cCollections collections;
    const std::string& collectionsText = fileOf(files, "etc/collections.xml");
    ASSERT_TRUE(collections.initWithMemory(collectionsText.data(), static_cast<unsigned>(collectionsText.size()),
                                           "etc/collections.xml"));
    const std::vector<sCollectionTable> collectionRows = collectionTables();
    ASSERT_EQ(collections.getNumCollections(), static_cast<int>(collectionRows.size()));
    size_t cars = 0;
    for (const sCollectionTable& t : collectionRows) {
        const cCollection* c = collections.getCollectionByID(t.id);
        ASSERT_NE(c, nullptr) << t.id;
        EXPECT_EQ(c->mName, t.name);
        EXPECT_EQ(c->mDesc, t.desc);
        EXPECT_EQ(c->mNr, t.nr);
        EXPECT_EQ(c->mSub, t.sub);
        EXPECT_EQ(c->mBoxMesh, kCollectionBox);
        // The table's nr is also the collection's index in the reader, so the numbers in the table
        // must follow the indexes the reader gives out.
        EXPECT_EQ(collections.getCollectionByIndex(t.nr), c);
        // Checked in both directions: a car is in the collection exactly when its vehicle row
        // names that collection, so a car listed in a wrong collection fails too.
        for (const sVehicleTable& v : vehicles) EXPECT_EQ(c->isCarInCollection(v.id), v.collection == t.id);
        cars += c->mCars.size();
    }
    // A vehicle whose collection has no row would leave this sum short, and a listed car without a
    // vehicle row would make it too large. The membership loop above sees neither case.
    EXPECT_EQ(cars, vehicles.size());
    ASSERT_NE(collections.getCollectionOfCar(0), nullptr);
    // Nothing but the file has been read into the collections at this point, so car 0 has to be
    // unlocked without any stored progress.
    EXPECT_TRUE(collections.isCarUnlocked(0));

    cSoundData bank;
    const std::string& bankText = fileOf(files, "sounds/soundbank.xml");
    ASSERT_TRUE(bank.initWithMemory(bankText.data(), static_cast<unsigned>(bankText.size()), "sounds/soundbank.xml"));
    const std::vector<sSoundTable> sounds = soundTables();
    ASSERT_EQ(bank.getSounds().size(), sounds.size());
    for (size_t i = 0; i < sounds.size(); ++i) {
        const cSound* s = bank.getSounds()[i];
        EXPECT_EQ(s->mAlias, sounds[i].alias);
        EXPECT_EQ(s->mFile, sounds[i].file);
        EXPECT_FLOAT_EQ(s->mVolume, sounds[i].volume);
        EXPECT_GT(s->mVolume, 0.0f) << s->mAlias;
    }
    // Aliases that must exist whatever the table holds. The comparison above cannot notice an
    // alias dropped from the generator's table, since it would then be absent from both sides.
    const char* aliases[] = {"passbyfast1", "passbyfast2", "explode1", "explode2", "explode3", "coinpickup1",
                             "coinpickup2", "coinpickup3", "honk", "trainHorn", "hit1", "hit2", "hit3", "hit4",
                             "multiplier", "letterpick", "planeflyby", "jump", "suspension1", "suspension2",
                             "suspension3", "dailybonus", "coinwin", "missiondone", "prizebox", "bark", "bark2",
                             "meow", "tankshot", "roar", "policesiren", "medievalhonk1", "medievalhonk2",
                             "medievalhonk3", "truckpickup"};
    for (const char* a : aliases) EXPECT_NE(bank.getSoundByAlias(a), nullptr) << a;
    EXPECT_EQ(log.count("File not found"), 0u) << log.dump();
}

using GameDataPackage = ContentPackageFixture;

// First gathers the names from all the data files, then loads them kind by kind with the reader
// for that kind. The data files themselves come through the file manager the fixture opened on the
// package, not from memory as in the test above.
TEST_F(GameDataPackage, EveryNameTheDataFilesGiveLoadsFromThePackage) {
    testsupport::LogCapture log;
    cGameData data;
    ASSERT_TRUE(data.loadVehicles("vehicles/vehicles.xml"));
    ASSERT_TRUE(data.loadTraffic("models/traffic.xml"));
    cThemeData themes;
    ASSERT_TRUE(themes.initWithFile("tracks/themes.xml"));
    cCollections collections;
    ASSERT_TRUE(collections.init("etc/collections.xml"));
    cSoundData bank;
    ASSERT_TRUE(bank.initWithFile("sounds/soundbank.xml"));

    // Sets, so that a model, physics file or picture shared by several rows is loaded and checked
    // once.
    std::set<std::string> models, physics, pictures;
    for (const cVehicleData* v : data.getVehicles()) {
        models.insert(v->getChassisMesh());
        physics.insert(v->getPhysics());
    }
    for (const cTrafficVehicleData* t : data.getTrafficVehicles()) {
        models.insert(t->mMesh);
        physics.insert(t->mPhysics);
    }
    for (int i = 0; i < collections.getNumCollections(); ++i) models.insert(collections.getCollectionByIndex(i)->mBoxMesh);
    for (int i = 0; i < themes.getNumThemes(); ++i) {
        const cTheme* t = themes.getThemeByIndex(i);
        pictures.insert(t->mIcon);
        pictures.insert(t->mLoadingImage);
        // The train's model and physics names are only followed for themes that have a train.
        if (t->mHasTrain) {
            models.insert(t->mTrainModel);
            physics.insert(t->mTrainPhysics);
        }
        EXPECT_NE(project->getEnvironmentParams(t->mEnvironment.c_str()), nullptr) << t->mEnvironment;
        // Its levels list: every segment loads, one is there from the start with no end.
        ASSERT_TRUE(data.loadLevels(t->mLevelsFile.c_str())) << t->mLevelsFile;
        size_t listed = 0;
        // Segments are matched by the theme's environment name, so a theme's environment and the
        // theme name in the segment table have to be the same word.
        for (const sSegmentText& s : segmentTexts()) listed += t->mEnvironment == s.theme ? 1 : 0;
        // The same cGameData loads one list after another, so the size only fits if each load
        // replaces the segments of the theme before.
        EXPECT_EQ(data.getSegments().size(), listed) << t->mLevelsFile;
        bool open = false;
        for (const cLevelSegmentTemplate* s : data.getSegments()) {
            EXPECT_GT(s->mLevel->getNodeCount(), 0u);
            // A maximum of zero or less counts as no end. A segment with window 0 to 0 is open,
            // one with 0 to 500 is not.
            open |= s->mMinDistance == 0.0f && s->mMaxDistance <= 0.0f;
        }
        EXPECT_TRUE(open) << t->mLevelsFile;
    }
    cGameWorld world;
    for (const std::string& m : models) {
        cRenderResModel model(m.c_str());
        model.loadWithGeometry();
        // Stops here on a failure, since the next step builds a render node from this model.
        ASSERT_TRUE(model.isLoaded()) << m;
        cRenderNodeModel node(world.getRenderWorld(), model);
        EXPECT_NE(node.getHandle(), 0) << m;
    }
    cPhysicsMeshManager meshes;
    for (const std::string& p : physics) EXPECT_NE(meshes.loadMesh(p.c_str(), 1.0f), nullptr) << p;
    for (const std::string& p : pictures) {
        shared_ptr<cFile> f = files->load(p.c_str());
        ASSERT_GT(f->getSize(), 0u) << p;
        int w = 0, h = 0, n = 0;
        // The last argument asks for four channels whatever the picture holds; n receives the
        // picture's own count, which is not checked.
        unsigned char* px = stbi_load_from_memory(f->getData(), static_cast<int>(f->getSize()), &w, &h, &n, 4);
        EXPECT_NE(px, nullptr) << p;
        EXPECT_GT(w, 0) << p;
        stbi_image_free(px);
    }
    for (const cSound* s : bank.getSounds()) {
        shared_ptr<cFile> f = files->load(s->mFile.c_str());
        ASSERT_GT(f->getSize(), 0u) << s->mFile;
        ALenum format = 0;
        void* samples = nullptr;
        unsigned bytes = 0, rate = 0;
        bool allocated = false;
        // On success decode hands back a pointer, its size in bytes, the format and the rate, and
        // tells through allocated who owns the samples.
        ASSERT_TRUE(cSoundBuffer::decode(f->getData(), f->getSize(), format, samples, bytes, rate, allocated)) << s->mFile;
        EXPECT_GT(bytes, 1000u) << s->mFile;
        EXPECT_EQ(rate, 22050u);
        // Freed only when decode allocated the samples. Otherwise the pointer is not the caller's,
        // and freeing it would corrupt the heap.
        if (allocated) std::free(samples);
    }
    EXPECT_FALSE(log.contains("File not found")) << log.dump();
    EXPECT_FALSE(log.contains("Missing File")) << log.dump();
}

// The game data, themes and collections as the start-up makes them from the package, over a store.
TEST_F(GameDataPackage, TheStartUpsProgressReadsThePackage) {
    // Made before the loadFromConfig calls below. None of them is handed the store, so they have
    // to find it by themselves.
    cConfig config("config.dat", "ProgressKey0123456789");
    cGameData data;
    ASSERT_TRUE(data.loadVehicles("vehicles/vehicles.xml"));
    cUserData user;
    user.loadFromConfig();
    cThemeData themes;
    ASSERT_TRUE(themes.initWithFile("tracks/themes.xml"));
    themes.loadFromConfig();
    cCollections collections;
    ASSERT_TRUE(collections.init("etc/collections.xml"));
    collections.loadFromConfig();
    // The first start's selections name a theme and a car that exist; the theme's segments load.
    ASSERT_NE(themes.getThemeByID(user.mSelectedTheme), nullptr);
    ASSERT_NE(data.getVehicleByID(user.mSelectedCar), nullptr);
    // Takes no argument: the theme comes from the selection in the user data and from the theme
    // list, so both must be loaded before this call.
    data.loadLevelsForSelectedTheme();
    EXPECT_FALSE(data.getSegments().empty());
    // A fixed seed makes the lrand48 draws that follow the same in every run.
    srand48(5);
    EXPECT_NE(data.getRandomLevelSegment(0), nullptr);
    // Deleted while the store and the user data still exist, as those locals go only at the end of
    // the scope. Deleting a null pointer would do nothing.
    delete cCloudSave::getSingleton();
}

}  // namespace
