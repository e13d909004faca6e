// The class registry: lookups, creation and the inheritance of property lists.
#include "Core/ClassManager.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

// Stands for a registered class with two properties, one bound to plain accessors and one to
// virtual ones. The static record, the getClass override and the static newInstance are what the
// registry tests need from a class.
class cRegBase : public cObject {
public:
    // Null until registerTestClasses has run; getClass returns null for objects used before that.
    static cClassInfo* mClassInfo;
    cClassInfo* getClass() const override { return mClassInfo; }
    static cObject* newInstance() { return new cRegBase(); }

    int getID() const { return mID; }
    void setID(int id) { mID = id; }
    // Virtual, so a delegate bound to cRegBase's accessors still calls the override of a derived
    // object.
    virtual float getScale() const { return mScale; }
    virtual void setScale(float s) { mScale = s; }

    int mID = 0;
    float mScale = 1;
};
cClassInfo* cRegBase::mClassInfo = nullptr;

class cRegChild : public cRegBase {
public:
    // Hides the parent's static of the same name. Together with the getClass override it makes a
    // child report its own record and not that of cRegBase.
    static cClassInfo* mClassInfo;
    cClassInfo* getClass() const override { return mClassInfo; }
    static cObject* newInstance() { return new cRegChild(); }
    void setScale(float s) override { mScale = 2 * s; }  // reached through the parent's property
    bool getKinematic() const { return mKinematic; }
    void setKinematic(bool k) { mKinematic = k; }
    bool mKinematic = false;
};
cClassInfo* cRegChild::mClassInfo = nullptr;

typedef cProperty_typed<int, ePropertyType::Int, int> tIntProperty;
typedef cProperty_typed<float, ePropertyType::Float, float> tFloatProperty;
typedef cProperty_typed<bool, ePropertyType::Bool, bool> tBoolProperty;

// Keeps the order of the record's list and any repeated names, since the tests check both.
std::vector<std::string> names(const cClassInfo* info) {
    std::vector<std::string> out;
    for (cProperty* p : info->mProperties) out.push_back(p->getName());
    return out;
}

// Registered once for the whole test program: records live as long as the process.
void registerTestClasses() {
    // A second run would log duplicates and leave mClassInfo pointing at the newer records, while
    // lookups by name go on returning the first ones.
    static bool done = false;
    if (done) return;
    done = true;
    cRegBase::mClassInfo = cClassManager::addClass("cRegBase", "cObject", &cRegBase::newInstance);
    // The null pointer only tells MakeDelegate the class. The object to read or write is given
    // with each call, so one property serves all instances.
    cRegBase::mClassInfo->addProperty(new tIntProperty("ID", 4, "id",
                                                       MakeDelegate((cRegBase*)nullptr, &cRegBase::getID),
                                                       MakeDelegate((cRegBase*)nullptr, &cRegBase::setID)));
    cRegBase::mClassInfo->addProperty(new tFloatProperty("Scale", 4, "",
                                                         MakeDelegate((cRegBase*)nullptr, &cRegBase::getScale),
                                                         MakeDelegate((cRegBase*)nullptr, &cRegBase::setScale)));
    // A child receives its parent's properties when it is registered, so both of the parent's must
    // have been added before this line.
    cRegChild::mClassInfo = cClassManager::addClass("cRegChild", "cRegBase", &cRegChild::newInstance);
    cRegChild::mClassInfo->addProperty(new tBoolProperty("Kinematic", 0, "",
                                                         MakeDelegate((cRegChild*)nullptr, &cRegChild::getKinematic),
                                                         MakeDelegate((cRegChild*)nullptr, &cRegChild::setKinematic)));
    // A same-named property of the child loses to the inherited one.
    cRegChild::mClassInfo->addProperty(new tIntProperty("ID", 0, "", tIntProperty::Getter(), tIntProperty::Setter()));
}

class ClassRegistry : public ::testing::Test {
protected:
    // Runs before each test, so any of them can be run alone; after the first time the call
    // returns at once.
    void SetUp() override { registerTestClasses(); }
};

TEST_F(ClassRegistry, ChildrenInheritTheParentsPropertiesFirst) {
    EXPECT_EQ(names(cRegBase::mClassInfo), (std::vector<std::string>{"ID", "Scale"}));
    // The inherited two come first, then the child's own in the order they were added. The second
    // "ID" stays in the list even though lookups by name do not reach it.
    EXPECT_EQ(names(cRegChild::mClassInfo), (std::vector<std::string>{"ID", "Scale", "Kinematic", "ID"}));
    // The property objects are shared, not copied.
    EXPECT_EQ(cRegChild::mClassInfo->mProperties[0], cRegBase::mClassInfo->mProperties[0]);
    EXPECT_EQ(cRegChild::mClassInfo->mParent, cRegBase::mClassInfo);
    EXPECT_STREQ(cRegChild::mClassInfo->getParentName(), "cRegBase");
    // "cObject" itself is never registered here, so its children keep a null parent.
    EXPECT_EQ(cRegBase::mClassInfo->mParent, nullptr);

    cRegChild child;
    EXPECT_STREQ(child.getClassName(), "cRegChild");
    cProperty* id = child.getProperty("ID");
    EXPECT_EQ(id, cRegBase::mClassInfo->mProperties[0]);  // the inherited one wins
    EXPECT_EQ(child.getProperty("id"), nullptr);          // names compare byte by byte
    EXPECT_EQ(child.getProperty("Missing"), nullptr);

    // The property comes from the parent's record, yet it writes the child object it is handed.
    id->fromString(&child, "42");
    EXPECT_EQ(child.mID, 42);
    // A property bound to a virtual setter reaches the subclass's override.
    child.getProperty("Scale")->fromString(&child, "1.5");
    // The text says 1.5 and the child's setScale stores 2 * 1.5 = 3; cRegBase's own setter would
    // have stored 1.5.
    EXPECT_EQ(child.mScale, 3.0f);
    // getScale is not overridden, so it returns the stored 3 and the text read back differs from
    // the text set.
    EXPECT_EQ(child.getProperty("Scale")->toString(&child), "3.000000");
    child.getProperty("Kinematic")->fromString(&child, "TRUE");
    EXPECT_TRUE(child.mKinematic);
}

TEST_F(ClassRegistry, PropertiesAddedToAParentLaterDoNotReachEarlierChildren) {
    // Records stay for the whole process, so each test registers class names that no other test
    // uses. A null factory is enough here because nothing is created.
    cClassInfo* parent = cClassManager::addClass("cLateParent", "cObject", nullptr);
    cClassInfo* child = cClassManager::addClass("cLateChild", "cLateParent", nullptr);
    parent->addProperty(new tIntProperty("Late", 0, "", tIntProperty::Getter(), tIntProperty::Setter()));
    EXPECT_EQ(parent->mProperties.size(), 1u);
    // The child took its list when the parent's was still empty, and it does not follow later
    // additions.
    EXPECT_TRUE(child->mProperties.empty());
}

TEST_F(ClassRegistry, AParentRegisteredAfterItsChildIsResolvedButGivesNoProperties) {
    cClassInfo* orphan = cClassManager::addClass("cOrphan", "cLaterParent", nullptr);
    EXPECT_EQ(orphan->mParent, nullptr);
    cClassInfo* parent = cClassManager::addClass("cLaterParent", "cObject", nullptr);
    // Registering the missing parent also links the child that had named it earlier; the child
    // need not be registered again.
    EXPECT_EQ(orphan->mParent, parent);
    EXPECT_TRUE(orphan->mProperties.empty());
}

// Tells the two factories apart: secondFactory returns null and leaves the counter alone, so an
// object together with a count of 1 can only come from firstFactory.
int gFirstFactoryCalls = 0;
cObject* firstFactory() {
    ++gFirstFactoryCalls;
    return new cObject();
}
cObject* secondFactory() { return nullptr; }

TEST_F(ClassRegistry, ADuplicateNameIsLoggedAndTheFirstClassStaysInUse) {
    testsupport::LogCapture log;
    cClassInfo* first = cClassManager::addClass("cActor", "cObject", &firstFactory);
    // Also confirms that no class named "cActor" was there before, which the checks below rely on.
    EXPECT_EQ(log.count("multiple definition of class"), 0u);
    // Taken after the first registration, so the difference measured below is the duplicate's
    // alone.
    unsigned before = cClassManager::getNumClasses();
    cClassInfo* second = cClassManager::addClass("cActor", "cObject", &secondFactory);
    EXPECT_EQ(log.count("multiple definition of class:cActor"), 1u) << log.dump();
    EXPECT_NE(first, second);
    EXPECT_EQ(cClassManager::getNumClasses(), before + 1);  // added all the same
    EXPECT_EQ(cClassManager::getClassInfo("cActor"), first);

    cObject* made = cClassManager::create("cActor");
    ASSERT_NE(made, nullptr);
    // Registering does not call the factory; the single call comes from create.
    EXPECT_EQ(gFirstFactoryCalls, 1);
    delete made;
}

TEST_F(ClassRegistry, LookupsOfUnknownNamesAndIndexesGiveNull) {
    EXPECT_EQ(cClassManager::create("cNeverRegistered"), nullptr);
    EXPECT_EQ(cClassManager::getClassInfo("cNeverRegistered"), nullptr);
    // The cast selects the overload that takes a name, as getClassInfo also accepts an index.
    EXPECT_EQ(cClassManager::getClassInfo(static_cast<const char*>(nullptr)), nullptr);
    unsigned n = cClassManager::getNumClasses();
    // With an empty registry n - 1 would wrap round to the largest unsigned value. The fixture has
    // registered two classes by now, so this holds.
    ASSERT_GT(n, 0u);
    // n - 1 is the last valid index and n the first invalid one, so the two checks pin the
    // boundary exactly.
    EXPECT_NE(cClassManager::getClassInfo(n - 1), nullptr);
    EXPECT_EQ(cClassManager::getClassInfo(n), nullptr);
    // The value that -1 becomes as a 32-bit unsigned index.
    EXPECT_EQ(cClassManager::getClassInfo(0xFFFFFFFFu), nullptr);
    // A class without a factory creates nothing.
    cClassManager::addClass("cNoFactory", "cObject", nullptr);
    EXPECT_EQ(cClassManager::create("cNoFactory"), nullptr);
}

TEST_F(ClassRegistry, CreateUsesTheFactoryOfTheNamedClass) {
    cObject* o = cClassManager::create("cRegChild");
    ASSERT_NE(o, nullptr);
    // getClass is called through a cObject pointer, so the match proves that the object made is a
    // cRegChild.
    EXPECT_EQ(o->getClass(), cRegChild::mClassInfo);
    EXPECT_STREQ(o->getClassName(), "cRegChild");
    shared_ptr<cObject> held(o);  // counted objects delete themselves
}

TEST_F(ClassRegistry, AnUnregisteredClassHasNoNameAndNoProperties) {
    cObject plain;
    EXPECT_EQ(plain.getClass(), nullptr);
    // The name is an empty string and not null, so callers can compare or print it without a
    // check.
    EXPECT_STREQ(plain.getClassName(), "");
    EXPECT_EQ(plain.getProperty("ID"), nullptr);
}

}  // namespace
