// The resource registry's validator (validation builds only): it passes on registries as resources
// are added, shared, copied and released, names each kind of corruption of the handles, names and
// reference counts, and a corrupt registry stops the next change.
#include "renderer/resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Heron3D {

// The validation tests' hook into the registry.
struct ResourceManagerProbe {
    static std::vector<Resource*>& slots(ResourceManager& rm) { return rm._resources; }
    static void rename(Resource& r, const std::string& name) { r._name = name; }
};

}  // namespace Heron3D

using namespace Heron3D;

namespace {

const int kKind = 42;

// A kind that holds a counted reference to another resource, as a material holds its textures.
class Holder : public Resource {
public:
    Holder(int type, const std::string& name, int flags) : Resource(type, name, flags) {}
    static Resource* factory(const std::string& name, int flags) { return new Holder(kKind, name, flags); }
    static Resource* textureFactory(const std::string& name, int flags) {
        return new Holder(ResourceTypes::Texture, name, flags);
    }
    Resource* clone() override { return new Holder(*this); }
    void release() override { held.reset(); }

    SmartResPtr<Resource> held;
};

class ResourceValidate : public ::testing::Test {
protected:
    void SetUp() override {
        rm.registerResType(kKind, "Kind", nullptr, nullptr, Holder::factory);
        rm.registerResType(ResourceTypes::Texture, "Texture", nullptr, nullptr, Holder::textureFactory);
        a = get(rm.addResource(kKind, "a", 0, true));
        b = get(rm.addResource(kKind, "b", 0, true));
        texture = get(rm.addResource(ResourceTypes::Texture, "A", 0, false));  // the same name, another type
        a->held = texture;
    }
    Holder* get(ResHandle h) { return static_cast<Holder*>(rm.resolveResHandle(h)); }

    ResourceManager rm;
    Holder *a = nullptr, *b = nullptr, *texture = nullptr;
};

TEST_F(ResourceValidate, HealthyRegistriesPassAsResourcesComeAndGo) {
    std::string why;
    EXPECT_TRUE(rm.validate(&why)) << why;
    // Sharing by name in any letter case, copies under a new or a made-up name, nameless resources.
    EXPECT_EQ(rm.addResource(kKind, "B", 0, true), b->getHandle());
    ASSERT_NE(rm.cloneResource(*a, "a2"), 0);
    ASSERT_NE(rm.cloneResource(*a, ""), 0);
    ASSERT_NE(rm.addResource(kKind, "", 0, false), 0);
    ASSERT_NE(rm.addResource(kKind, "", 0, false), 0);
    EXPECT_TRUE(rm.validate(&why)) << why;
    // Releasing frees the unreferenced ones (the nameless two) and their slots are handed out again.
    rm.releaseUnusedResources(0);
    ASSERT_NE(rm.addResource(kKind, "c", 0, true), 0);
    EXPECT_TRUE(rm.validate(&why)) << why;
    // The last API references go: a, its copies and b go, then the texture a held.
    for (Resource* r : std::vector<Resource*>(ResourceManagerProbe::slots(rm)))
        if (r)
            while (rm.removeResource(*r, true) > 0) {
            }
    rm.releaseUnusedResources(0);
    EXPECT_TRUE(rm.validate(&why)) << why;
    EXPECT_TRUE(std::all_of(ResourceManagerProbe::slots(rm).begin(), ResourceManagerProbe::slots(rm).end(),
                            [](Resource* r) { return r == nullptr; }));
}

// Sharing by name finds the resource of that type and name in any letter case, wherever its slot,
// also a copy found under the name it was given after it took its slot.
TEST_F(ResourceValidate, AResourceIsSharedByItsNameWhereverItStands) {
    std::vector<ResHandle> many;
    for (int i = 0; i < 40; ++i) many.push_back(rm.addResource(kKind, "n" + std::to_string(i), 0, false));
    rm.releaseUnusedResources(0);  // the unreferenced ones go, their slots free
    const ResHandle late = rm.addResource(kKind, "Late/One.xml", 0, true);
    const ResHandle copy = rm.cloneResource(*b, "");
    ASSERT_NE(copy, 0);
    const std::string copyName = get(copy)->getName();
    const struct {
        int type;
        std::string name;
        ResHandle expected;
    } cases[] = {
        {kKind, "A", a->getHandle()},
        {ResourceTypes::Texture, "a", texture->getHandle()},
        {kKind, "late/one.XML", late},
        {kKind, copyName, copy},
        {ResourceTypes::Texture, "b", 0},
    };
    for (const auto& c : cases) {
        Resource* found = rm.findResource(c.type, c.name);
        EXPECT_EQ(found ? found->getHandle() : 0, c.expected) << c.name;
        if (c.expected != 0) EXPECT_EQ(rm.addResource(c.type, c.name, 0, false), c.expected) << c.name;
    }
    std::string why;
    EXPECT_TRUE(rm.validate(&why)) << why;
}

TEST_F(ResourceValidate, EachCorruptionIsNamed) {
    using P = ResourceManagerProbe;
    const struct {
        const char* name;
        std::function<void()> corrupt;
        std::function<void()> mend;
        const char* expected;
    } cases[] = {
        {"resources in each other's slots", [this] { std::swap(P::slots(rm)[0], P::slots(rm)[1]); },
         [this] { std::swap(P::slots(rm)[0], P::slots(rm)[1]); }, "has handle"},
        {"one resource in two slots", [this] { P::slots(rm).push_back(b); }, [this] { P::slots(rm).pop_back(); },
         "has handle"},
        {"two of a kind share a name", [this] { P::rename(*b, "A"); }, [this] { P::rename(*b, "b"); }, "are named 'a'"},
        // A holder's reference that was never counted: released twice, once too often.
        {"released more often than referenced",
         [this] {
             texture->subRef();
             texture->subRef();
         },
         [this] {
             // A miscount stays; the texture is replaced by a fresh one.
             a->held.reset();
             P::slots(rm)[size_t(texture->getHandle()) - 1] = nullptr;
             delete texture;
             texture = get(rm.addResource(ResourceTypes::Texture, "A", 0, false));
             a->held = texture;
         },
         "times more than referenced"},
    };
    for (const auto& c : cases) {
        c.corrupt();
        std::string why;
        EXPECT_FALSE(rm.validate(&why)) << c.name;
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
        c.mend();
        EXPECT_TRUE(rm.validate(&why)) << c.name << " (mended): " << why;
    }
}

TEST_F(ResourceValidate, ACorruptRegistryStopsTheNextChange) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // An uncounted holder lets go of the texture: its count reaches 0 while `a` still holds it, and
    // `a` letting go later finds nothing to release. The next release stops before it frees anything.
    EXPECT_DEATH(
        {
            texture->subRef();
            a->held.reset();
            rm.releaseUnusedResources(0);
        },
        "ResourceManager: broken invariant: resource 'A' in slot [0-9]+ was released 1 times more than referenced");
}

}  // namespace
