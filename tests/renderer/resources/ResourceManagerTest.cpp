/*
 * Tests how a ResourceManager hands out handles, shares resources by name, counts references and
 * frees what nobody holds, along with the base Resource behaviour and SmartResPtr counting.
 * FakeResource stands in for real kinds: the fixture registers its factories under three types,
 * tests add resources through the manager, then look at handles, counts and the FakeResource
 * counters. The log and the error flag live in Modules and outlast a single test, so they are
 * emptied before a check that reads them. An API reference comes from adding with a last argument
 * of true, an internal one from a SmartResPtr, and either keeps a resource alive through
 * releaseUnusedResources.
 */
#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cctype>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace Heron3D;

namespace {

// A resource kind for the tests: optionally holds a counted reference to another resource (as a
// material holds its textures), can be cloned, and has one string element (50) of three entries.
class FakeResource : public Resource {
public:
    // Calls initDefault itself, so a newly built object has defaults == 1. A copy made by clone
    // skips this constructor and takes over the source's counters instead.
    FakeResource(int type, const std::string& name, int flags) : Resource(type, name, flags) { initDefault(); }
    // The count is shared by all instances and is not reset between tests, so tests take its value
    // beforehand and compare the difference.
    ~FakeResource() override { ++destroyed; }

    // A factory receives just a name and flags, so each type registered needs its own function
    // with the type fixed inside.
    static Resource* factory(const std::string& name, int flags) { return new FakeResource(kFakeType, name, flags); }
    static Resource* textureFactory(const std::string& name, int flags) {
        return new FakeResource(ResourceTypes::Texture, name, flags);
    }
    static Resource* materialFactory(const std::string& name, int flags) {
        return new FakeResource(ResourceTypes::Material, name, flags);
    }

    // The copy constructor copies held too, so a clone shares the held resource and adds a
    // reference to it. For textures the base version returns null, which the manager must turn
    // into handle 0.
    Resource* clone() override {
        if (_type == ResourceTypes::Texture) return Resource::clone();  // like textures: no copies
        return new FakeResource(*this);
    }
    void initDefault() override { ++defaults; }
    // Dropping held lowers the internal count of the resource it pointed to, which may leave that
    // one unreferenced. The object itself stays alive and can be loaded again.
    void release() override {
        ++released;
        held.reset();
    }
    // Any element other than 50 goes to the base class, which sets the error and returns 0.
    int getElemCount(int elem) override { return elem == 50 ? 3 : Resource::getElemCount(elem); }
    // "beta" and "Beta" differ only in case, so a search that ignored case would stop at index 1
    // when asked for "Beta". A wrong param or an index outside 0 to 2 falls through to the base
    // error.
    const char* getElemParamStr(int elem, int elemIdx, int param) override {
        static const char* names[3] = {"alpha", "beta", "Beta"};
        if (elem == 50 && param == 51 && elemIdx >= 0 && elemIdx < 3) return names[elemIdx];
        return Resource::getElemParamStr(elem, elemIdx, param);
    }

    // Has no definition outside the class, so code that binds a reference to it, such as
    // std::make_pair, is given int(kFakeType), a temporary, instead.
    static const int kFakeType = 42;
    static int destroyed;
    SmartResPtr<Resource> held;
    int defaults = 0;
    int released = 0;
};
int FakeResource::destroyed = 0;

// Global because the callbacks below take no arguments and have nowhere else to record their
// calls. A test using it must clear it first.
std::vector<std::string> gCalls;
void initA() { gCalls.push_back("init 4"); }
void releaseA() { gCalls.push_back("release 4"); }
void releaseB() { gCalls.push_back("release 7"); }

// Takes messages out of the queue until it is empty, so a second call returns only what was logged
// in between. Level 3 with text "Removed resource 't.png'" becomes "3 Removed resource 't.png'".
std::vector<std::string> drainLog() {
    std::vector<std::string> out;
    LogMessage m;
    while (Modules::log().getMessage(m)) out.push_back(std::to_string(m.level) + " " + m.text);
    return out;
}

// Compares whole lines, so the level prefix must match as well as the text.
bool logged(const std::vector<std::string>& lines, const std::string& line) {
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

class ResourceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Discards log lines and a pending error left by an earlier test; reading the error flag
        // is what clears it.
        drainLog();
        Modules::getError();
        rm.registerResType(FakeResource::kFakeType, "Fake", nullptr, nullptr, FakeResource::factory);
        rm.registerResType(ResourceTypes::Texture, "Texture", nullptr, nullptr, FakeResource::textureFactory);
        rm.registerResType(ResourceTypes::Material, "Material", nullptr, nullptr, FakeResource::materialFactory);
    }
    // The cast holds because every factory the fixture registers makes a FakeResource. A handle
    // that does not resolve gives null, so callers dereference only handles they know to be live.
    FakeResource* get(ResHandle h) { return static_cast<FakeResource*>(rm.resolveResHandle(h)); }

    ResourceManager rm;
};

}  // namespace

TEST_F(ResourceManagerTest, HandlesResolveOnlyToLiveSlotsAndFreedSlotsAreReusedLowestFirst) {
    const ResHandle a = rm.addResource(FakeResource::kFakeType, "a", 0, false);
    const ResHandle b = rm.addResource(FakeResource::kFakeType, "b", 0, true);
    const ResHandle c = rm.addResource(FakeResource::kFakeType, "c", 0, false);
    // A handle is the slot index plus one, which leaves 0 free to mean "no resource".
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(c, 3);
    // Covers zero, negatives, the first handle past the end (three slots are in use) and the
    // largest int.
    for (ResHandle h : {0, -1, -100, 4, INT_MAX}) EXPECT_EQ(rm.resolveResHandle(h), nullptr) << h;
    EXPECT_EQ(rm.resolveResHandle(b)->getName(), "b");

    // Type 0 stands for all types here. Only b was added with an API reference, so slots 1 and 3
    // become free.
    rm.releaseUnusedResources(0);  // a and c: nothing references them
    EXPECT_EQ(rm.resolveResHandle(a), nullptr);
    EXPECT_EQ(rm.resolveResHandle(c), nullptr);
    EXPECT_NE(rm.resolveResHandle(b), nullptr);
    EXPECT_EQ(rm.addResource(FakeResource::kFakeType, "d", 0, false), 1);  // lowest free slot
    EXPECT_EQ(rm.addResource(FakeResource::kFakeType, "e", 0, false), 3);
    EXPECT_EQ(rm.addResource(FakeResource::kFakeType, "f", 0, false), 4);  // appended
    EXPECT_EQ(rm.resolveResHandle(1)->getName(), "d");
}

TEST_F(ResourceManagerTest, NamesAreSharedPerTypeIgnoringLetterCase) {
    const ResHandle h = rm.addResource(ResourceTypes::Texture, "Maps/Wheel.PNG", 0, true);
    // Adding a name that exists returns the existing handle and, for a user call, raises its API
    // count from 1 to 2.
    EXPECT_EQ(rm.addResource(ResourceTypes::Texture, "maps/wheel.png", 0, true), h);
    EXPECT_EQ(rm.resolveResHandle(h)->getApiRefCount(), 2u);
    EXPECT_EQ(rm.addResource(ResourceTypes::Texture, "MAPS/WHEEL.PNG", 0, false), h);  // internal: no count
    EXPECT_EQ(rm.resolveResHandle(h)->getApiRefCount(), 2u);
    EXPECT_EQ(rm.findResource(ResourceTypes::Texture, "maps/WHEEL.png"), rm.resolveResHandle(h));
    // A prefix of an existing name is no match.
    EXPECT_EQ(rm.findResource(ResourceTypes::Texture, "maps/wheel.pn"), nullptr);

    // The same name under another type is another resource.
    const ResHandle m = rm.addResource(ResourceTypes::Material, "maps/wheel.png", 0, true);
    EXPECT_NE(m, h);
    EXPECT_EQ(rm.findResource(ResourceTypes::Material, "Maps/Wheel.png")->getHandle(), m);

    // Two nameless resources are two, and the loader never sees them.
    const ResHandle n1 = rm.addResource(ResourceTypes::Texture, "", 0, false);
    const ResHandle n2 = rm.addResource(ResourceTypes::Texture, "", 0, false);
    EXPECT_NE(n1, n2);
    // Without a name there is nothing to load from, so these are marked to be skipped by the
    // unloaded query.
    EXPECT_TRUE(rm.resolveResHandle(n1)->isSkipQuery());
    EXPECT_TRUE(rm.resolveResHandle(n2)->isSkipQuery());
    // The index counts only resources still waiting to be loaded: h is 0, m is 1, and the nameless
    // two are passed over, so index 2 gives 0.
    EXPECT_EQ(rm.queryUnloadedResource(0), h);
    EXPECT_EQ(rm.queryUnloadedResource(1), m);
    EXPECT_EQ(rm.queryUnloadedResource(2), 0);
}

// Through rounds of adding, releasing and copying many resources (their index grown and cleared
// of removed entries on the way), every live resource is found by its type and name in any letter
// case, a released one is not, and a name added again gets the lowest free slot.
TEST_F(ResourceManagerTest, EveryLiveResourceIsFoundByNameThroughAddsReleasesAndCopies) {
    std::map<std::pair<int, std::string>, ResHandle> live;  // (type, name) -> handle
    // Keeps the names of released resources too, so that check can also prove they are no longer
    // found.
    std::vector<std::string> everName;
    const auto check = [&](const char* round) {
        SCOPED_TRACE(round);
        for (const std::string& name : everName) {
            for (int type : {int(FakeResource::kFakeType), int(ResourceTypes::Material)}) {
                const auto it = live.find({type, name});
                std::string upper = name;
                // The cast keeps toupper defined, since a negative char would be outside its
                // allowed range.
                for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
                Resource* found = rm.findResource(type, upper);
                if (it == live.end()) {
                    EXPECT_EQ(found, nullptr) << name;
                } else {
                    ASSERT_NE(found, nullptr) << name;
                    EXPECT_EQ(found->getHandle(), it->second) << name;
                }
            }
        }
    };
    const auto add = [&](int type, const std::string& name, bool held) {
        const ResHandle h = rm.addResource(type, name, 0, held);
        // A failed ASSERT leaves only this lambda, not the test, and then nothing is recorded in
        // live.
        ASSERT_NE(h, 0);
        live[{type, name}] = h;
        everName.push_back(name);
    };
    // Held ones stay; the others go at each release.
    for (int i = 0; i < 300; ++i) add(i % 3 ? FakeResource::kFakeType : ResourceTypes::Material, "models/m" + std::to_string(i) + ".h3d", i % 2 == 0);
    check("added");
    // Drops from live the entries whose handle no longer resolves. It must do so straight after
    // the release: once something is added, a freed handle may be reused and a stale entry would
    // look alive. Erasing from a map returns the next iterator, so the loop goes on safely.
    const auto dropUnheld = [&] {
        rm.releaseUnusedResources(0);
        for (auto it = live.begin(); it != live.end();) it = rm.resolveResHandle(it->second) ? std::next(it) : live.erase(it);
    };
    // The 300 names took handles 1 to 300 and those with odd i were unheld, so this frees the even
    // handles and leaves 150 resources.
    dropUnheld();
    check("released");
    for (int round = 0; round < 6; ++round) {
        // The lowest free slot first, whatever was there before.
        ResHandle lowest = 0;
        // Finds the first empty slot independently of the manager. In round 0 that is slot 1, so
        // the next add must return handle 2.
        for (size_t slot = 0; slot < rm.getResources().size() && !lowest; ++slot)
            if (!rm.getResources()[slot]) lowest = ResHandle(slot + 1);
        const std::string first = "again/r" + std::to_string(round) + "/first";
        add(FakeResource::kFakeType, first, false);
        EXPECT_EQ(live[std::make_pair(int(FakeResource::kFakeType), first)], lowest);
        for (int i = 0; i < 120; ++i) add(FakeResource::kFakeType, "again/r" + std::to_string(round) + "/" + std::to_string(i), i % 4 == 0);
        const ResHandle copy = rm.cloneResource(*rm.resolveResHandle(live.begin()->second), "");
        ASSERT_NE(copy, 0);
        // The generated name contains the copy's handle, so the key is read back from the manager
        // rather than built here.
        live[{rm.resolveResHandle(copy)->getType(), rm.resolveResHandle(copy)->getName()}] = copy;
        everName.push_back(rm.resolveResHandle(copy)->getName());
        check("added again");
        // Takes away the one API reference a clone starts with, so the following release frees the
        // copy.
        rm.removeResource(*rm.resolveResHandle(copy), true);
        dropUnheld();
        check("released again");
    }
}

TEST_F(ResourceManagerTest, UnknownTypesAndFailingFactoriesGiveNoHandle) {
    EXPECT_EQ(rm.addResource(99, "x", 0, true), 0);
    // A registered type whose factory returns null must fail like an unregistered one, without
    // leaving an empty slot behind.
    rm.registerResType(98, "Null", nullptr, nullptr, [](const std::string&, int) -> Resource* { return nullptr; });
    EXPECT_EQ(rm.addResource(98, "x", 0, true), 0);
    EXPECT_TRUE(rm.getResources().empty());
}

TEST_F(ResourceManagerTest, ApiReferencesNeverGoBelowZeroAndRemovingDeletesNothing) {
    const ResHandle h = rm.addResource(FakeResource::kFakeType, "r", 0, true);
    Resource& r = *rm.resolveResHandle(h);
    // The API count goes from 1 to 2; the calls below then return the count after each removal: 1,
    // 1, 0, 0.
    rm.addResourceRef(r);
    EXPECT_EQ(rm.removeResource(r, true), 1);
    EXPECT_EQ(rm.removeResource(r, false), 1);  // not a user call: unchanged
    EXPECT_EQ(rm.removeResource(r, true), 0);
    EXPECT_EQ(rm.removeResource(r, true), 0);
    EXPECT_EQ(rm.resolveResHandle(h), &r);  // still there until released
}

TEST_F(ResourceManagerTest, ReleasingAMaterialFreesTheTextureOnlyItHeldEvenInAnEarlierSlot) {
    const ResHandle tex = rm.addResource(ResourceTypes::Texture, "t.png", 0, false);
    // The texture is in slot 1 and the material in slot 2. On a single forward pass the texture
    // would still have a count of 1 when visited, so one release call has to look again after the
    // material lets go.
    const ResHandle mat = rm.addResource(ResourceTypes::Material, "m.material", 0, false);
    get(mat)->held = rm.resolveResHandle(tex);
    EXPECT_EQ(rm.resolveResHandle(tex)->getInternalRefCount(), 1u);
    const int before = FakeResource::destroyed;
    // Leaves only the release's own messages for the checks below.
    drainLog();
    rm.releaseUnusedResources(0);
    EXPECT_EQ(rm.resolveResHandle(tex), nullptr);
    EXPECT_EQ(rm.resolveResHandle(mat), nullptr);
    EXPECT_EQ(FakeResource::destroyed - before, 2);
    const auto log = drainLog();
    EXPECT_TRUE(logged(log, "3 Removed resource 'm.material'"));
    EXPECT_TRUE(logged(log, "3 Removed resource 't.png'"));
}

TEST_F(ResourceManagerTest, ReleaseByTypeRemovesOnlyThatType) {
    const ResHandle tex = rm.addResource(ResourceTypes::Texture, "t.png", 0, false);
    const ResHandle mat = rm.addResource(ResourceTypes::Material, "m.material", 0, false);
    const ResHandle held = rm.addResource(ResourceTypes::Texture, "held.png", 0, false);
    const ResHandle api = rm.addResource(ResourceTypes::Texture, "api.png", 0, true);
    get(mat)->held = rm.resolveResHandle(held);
    // The material has no references either, but survives because its type was not asked for. Of
    // the three textures, only t.png has neither an internal nor an API reference.
    rm.releaseUnusedResources(ResourceTypes::Texture);
    EXPECT_EQ(rm.resolveResHandle(tex), nullptr);
    EXPECT_NE(rm.resolveResHandle(mat), nullptr);
    EXPECT_NE(rm.resolveResHandle(held), nullptr);  // the material still holds it
    EXPECT_NE(rm.resolveResHandle(api), nullptr);   // a C API user holds it
}

TEST_F(ResourceManagerTest, CloningNamesCopiesAndRefusesTakenNamesAndUncopiableKinds) {
    const ResHandle src = rm.addResource(ResourceTypes::Material, "wheel.material", 0, true);
    // Gives the source an internal reference, so the checks below show that a clone starts with
    // its own counts, API 1 and internal 0, instead of inheriting them.
    rm.resolveResHandle(src)->addRef();
    const ResHandle c1 = rm.cloneResource(*rm.resolveResHandle(src), "");
    const ResHandle c2 = rm.cloneResource(*rm.resolveResHandle(src), "");
    ASSERT_NE(c1, 0);
    ASSERT_NE(c2, 0);
    // An empty name makes the manager append the new handle: the source is 1, so the copies are
    // "wheel.material|2" and "wheel.material|3".
    EXPECT_EQ(rm.resolveResHandle(c1)->getName(), "wheel.material|" + std::to_string(c1));
    EXPECT_EQ(rm.resolveResHandle(c2)->getName(), "wheel.material|" + std::to_string(c2));
    EXPECT_EQ(rm.resolveResHandle(c1)->getApiRefCount(), 1u);
    EXPECT_EQ(rm.resolveResHandle(c1)->getInternalRefCount(), 0u);
    EXPECT_EQ(rm.resolveResHandle(c1)->getHandle(), c1);

    const ResHandle named = rm.cloneResource(*rm.resolveResHandle(src), "copy.material");
    EXPECT_EQ(rm.resolveResHandle(named)->getName(), "copy.material");

    drainLog();
    EXPECT_EQ(rm.cloneResource(*rm.resolveResHandle(src), "COPY.material"), 0);  // any type, any case
    EXPECT_TRUE(logged(drainLog(), "4 Name 'COPY.material' used for h3dCloneResource already exists"));

    const ResHandle tex = rm.addResource(ResourceTypes::Texture, "t.png", 0, true);
    // Taken before the refused clone to show that the failure uses up no slot.
    const size_t slots = rm.getResources().size();
    EXPECT_EQ(rm.cloneResource(*rm.resolveResHandle(tex), ""), 0);
    EXPECT_TRUE(logged(drainLog(), "4 Resource cloning not implemented for type 7"));
    EXPECT_EQ(rm.getResources().size(), slots);
}

TEST_F(ResourceManagerTest, AddingAResourceMadeByTheCaller) {
    rm.addResource(ResourceTypes::Texture, "$Tex2D", 0, false);
    // May live on the stack only because the manager refuses it; an accepted resource belongs to
    // the manager, which deletes it.
    FakeResource clash(ResourceTypes::Material, "$tex2d", 0);
    EXPECT_EQ(rm.addNonExistingResource(clash, true), 0);  // any type with an equal name
    EXPECT_EQ(clash.getApiRefCount(), 0u);

    // Allocated with new because the manager takes ownership once it is accepted.
    auto* own = new FakeResource(ResourceTypes::Texture, "$TexCube", 0);
    const ResHandle h = rm.addNonExistingResource(*own, true);
    // The refused clash took no slot, so this is the second resource.
    EXPECT_EQ(h, 2);
    EXPECT_EQ(own->getHandle(), 2);
    EXPECT_EQ(own->getApiRefCount(), 1u);
    auto* nameless = new FakeResource(ResourceTypes::Texture, "", 0);
    EXPECT_EQ(rm.addNonExistingResource(*nameless, false), 3);
}

TEST_F(ResourceManagerTest, LoadingRulesAndTheUnloadedQuery) {
    const ResHandle a = rm.addResource(FakeResource::kFakeType, "a", 0, false);
    const ResHandle hidden = rm.addResource(FakeResource::kFakeType, "hidden", ResourceFlags::NoQuery, false);
    const ResHandle b = rm.addResource(FakeResource::kFakeType, "b", 0, false);
    EXPECT_TRUE(rm.resolveResHandle(hidden)->isSkipQuery());
    EXPECT_EQ(rm.queryUnloadedResource(0), a);
    EXPECT_EQ(rm.queryUnloadedResource(1), b);

    Resource& ra = *rm.resolveResHandle(a);
    const char data[] = "x";
    EXPECT_TRUE(ra.load(data, 1));
    EXPECT_FALSE(ra.load(data, 1));  // loaded once only
    EXPECT_TRUE(ra.isLoaded());
    EXPECT_EQ(rm.queryUnloadedResource(0), b);

    drainLog();
    Resource& rb = *rm.resolveResHandle(b);
    // A size of zero counts as a failed load. The resource is then skipped by the query, so a
    // loader working through the queue is not offered it again and again.
    EXPECT_FALSE(rb.load(data, 0));
    EXPECT_TRUE(logged(drainLog(), "2 Resource 'b' of type 42: No data loaded (file not found?)"));
    EXPECT_FALSE(rb.isLoaded());
    EXPECT_TRUE(rb.isSkipQuery());
    // Nothing is left to offer: a is loaded, hidden was added with NoQuery and b failed.
    EXPECT_EQ(rm.queryUnloadedResource(0), 0);

    // Unloading releases, restores the defaults and offers the resource again.
    FakeResource& fa = static_cast<FakeResource&>(ra);
    // The constructor has already raised defaults, so the checks compare against the values just
    // before unload.
    const int defaults = fa.defaults, released = fa.released;
    ra.unload();
    EXPECT_EQ(fa.released, released + 1);
    EXPECT_EQ(fa.defaults, defaults + 1);
    EXPECT_FALSE(ra.isLoaded());
    EXPECT_EQ(rm.queryUnloadedResource(0), a);
}

TEST_F(ResourceManagerTest, GetNextResourceWalksTheSlotsByType) {
    rm.addResource(ResourceTypes::Texture, "t1", 0, false);
    rm.addResource(ResourceTypes::Material, "m1", 0, false);
    rm.addResource(ResourceTypes::Texture, "t2", 0, false);
    std::vector<std::string> all, textures;
    // The search starts after the given handle: 0 begins at the first slot, and passing the last
    // result's handle moves on until null ends the loop. Type 0 accepts any type.
    for (Resource* r = rm.getNextResource(0, 0); r; r = rm.getNextResource(0, r->getHandle()))
        all.push_back(r->getName());
    for (Resource* r = rm.getNextResource(ResourceTypes::Texture, 0); r;
         r = rm.getNextResource(ResourceTypes::Texture, r->getHandle()))
        textures.push_back(r->getName());
    EXPECT_EQ(all, (std::vector<std::string>{"t1", "m1", "t2"}));
    EXPECT_EQ(textures, (std::vector<std::string>{"t1", "t2"}));
    // A negative start behaves like 0.
    EXPECT_EQ(rm.getNextResource(0, -5)->getName(), "t1");
}

TEST_F(ResourceManagerTest, ClearDeletesEverything) {
    const ResHandle t = rm.addResource(ResourceTypes::Texture, "t", 0, true);
    // Both have an API reference and the material also holds the texture in the earlier slot, so
    // clear has to delete them regardless of counts.
    const ResHandle m = rm.addResource(ResourceTypes::Material, "m", 0, true);
    get(m)->held = rm.resolveResHandle(t);
    const int before = FakeResource::destroyed;
    rm.clear();
    EXPECT_EQ(FakeResource::destroyed - before, 2);
    EXPECT_EQ(rm.resolveResHandle(t), nullptr);
    EXPECT_EQ(rm.resolveResHandle(m), nullptr);
}

TEST(ResourceManagerLife, TypesInitialiseAtRegistrationAndReleaseInTypeOrderAtTheEnd) {
    gCalls.clear();
    {
        ResourceManager rm;
        // Type 7 is registered before type 4, so the final order, 4 then 7, shows that release
        // follows the type number and not the registration order. Its null init callback is simply
        // skipped.
        rm.registerResType(7, "Texture", nullptr, releaseB, FakeResource::textureFactory);
        rm.registerResType(4, "Material", initA, releaseA, FakeResource::materialFactory);
        EXPECT_EQ(gCalls, (std::vector<std::string>{"init 4"}));
        EXPECT_EQ(rm.getRegistry().at(7).typeString, "Texture");
        // Leaves a resource alive with an API reference when the manager is destroyed.
        rm.addResource(7, "t", 0, true);
    }
    EXPECT_EQ(gCalls, (std::vector<std::string>{"init 4", "release 4", "release 7"}));
}

TEST(Resource, BaseElementOperationsReportTheCalledFunction) {
    FakeResource r(FakeResource::kFakeType, "r", 0);
    Modules::getError();
    // Each case pairs a call with the exact error text it must leave. Getters also return a marker
    // for failure: INT_MIN, NaN or an empty string. NaN never equals itself, hence isnan. The
    // string case uses element 50, which exists, with the unknown param 9, so it reaches the base
    // through the override's fallback.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* error;
    } cases[] = {
        {"count", [&] { EXPECT_EQ(r.getElemCount(7), 0); }, "Invalid elem in h3dGetResElemCount"},
        {"get int", [&] { EXPECT_EQ(r.getElemParamI(1, 0, 2), INT_MIN); }, "Invalid elem or param in h3dGetResParamI"},
        {"set int", [&] { r.setElemParamI(1, 0, 2, 3); }, "Invalid elem or param in h3dSetResParamI"},
        {"get float", [&] { EXPECT_TRUE(std::isnan(r.getElemParamF(1, 0, 2, 0))); },
         "Invalid elem, param or component in h3dGetResParamF"},
        {"set float", [&] { r.setElemParamF(1, 0, 2, 0, 1.0f); },
         "Invalid elem, param or component in h3dSetResParamF"},
        {"get string", [&] { EXPECT_STREQ(r.getElemParamStr(50, 0, 9), ""); },
         "Invalid elem or param in h3dGetResParamStr"},
        {"set string", [&] { r.setElemParamStr(1, 0, 2, "x"); }, "Invalid elem or param in h3dSetResParamStr"},
        {"map", [&] { EXPECT_EQ(r.mapStream(1, 0, 2, true, false), nullptr); }, "Invalid operation in h3dMapResStream"},
        {"unmap", [&] { r.unmapStream(); }, "Invalid operation by h3dUnmapResStream"},
    };
    for (const auto& c : cases) {
        // Must come before the call so that the log check sees only this case's message.
        drainLog();
        c.call();
        EXPECT_TRUE(Modules::getError()) << c.what;
        EXPECT_FALSE(Modules::getError()) << c.what;  // the read clears the flag
        // The text remains available after the flag has been read and cleared.
        EXPECT_EQ(Modules::getErrorText(), c.error) << c.what;
        EXPECT_TRUE(logged(drainLog(), std::string("4 ") + c.error)) << c.what;
    }
    EXPECT_TRUE(r.reupload());
    // The qualified name bypasses the override, which would make a copy for this type.
    EXPECT_EQ(r.Resource::clone(), nullptr);
}

TEST(Resource, FindElemMatchesExactly) {
    FakeResource r(FakeResource::kFakeType, "r", 0);
    EXPECT_EQ(r.findElem(50, 51, "beta"), 1);
    EXPECT_EQ(r.findElem(50, 51, "Beta"), 2);  // case-sensitive
    EXPECT_EQ(r.findElem(50, 51, "gamma"), -1);
    // A null search string matches nothing instead of being compared.
    EXPECT_EQ(r.findElem(50, 51, nullptr), -1);
    Modules::getError();
    // The base count for element 60 is 0, so no entry is compared and the result is -1.
    EXPECT_EQ(r.findElem(60, 51, "alpha"), -1);
    EXPECT_TRUE(Modules::getError());  // the count of an unknown element is the base error
}

TEST(SmartResPtr, CountsOneReferenceWhilePointing) {
    // Declared outside the inner scope so they outlive the pointers. Being on the stack, they also
    // rely on a count of zero deleting nothing.
    FakeResource a(FakeResource::kFakeType, "a", 0), b(FakeResource::kFakeType, "b", 0);
    {
        SmartResPtr<Resource> p(&a);
        EXPECT_EQ(a.getInternalRefCount(), 1u);
        SmartResPtr<Resource> q = p;  // copies count
        EXPECT_EQ(a.getInternalRefCount(), 2u);
        q = &b;  // the old target loses one, the new gains one
        EXPECT_EQ(a.getInternalRefCount(), 1u);
        EXPECT_EQ(b.getInternalRefCount(), 1u);
        // Self-assignment must leave the count at 1, neither losing the reference nor adding one.
        q = q;
        EXPECT_EQ(b.getInternalRefCount(), 1u);
        p = q;
        EXPECT_EQ(a.getInternalRefCount(), 0u);
        EXPECT_EQ(b.getInternalRefCount(), 2u);
        p.reset();
        EXPECT_EQ(p.getPtr(), nullptr);
        EXPECT_EQ(b.getInternalRefCount(), 1u);
        SmartResPtr<Resource> none;
        EXPECT_FALSE(none);
        std::vector<SmartResPtr<Resource>> list(3, q);  // copies of structures holding one count too
        // Three list entries plus q; p was reset above and no longer counts.
        EXPECT_EQ(b.getInternalRefCount(), 4u);
    }
    // Leaving the scope destroyed p, q and the list, and each gave back its reference.
    EXPECT_EQ(a.getInternalRefCount(), 0u);
    EXPECT_EQ(b.getInternalRefCount(), 0u);
}
