// The one singleton convention: the base sets the pointer before T's members are made, clears it
// after the last is gone, and only when it is still its own.
#include "Core/Singleton.h"

#include <gtest/gtest.h>

namespace {

class cService;

// A member that looks at the singleton while it is made and while it goes.
struct sWitness {
    cService** seenAtBirth;
    cService** seenAtDeath;
    sWitness(cService** birth, cService** death);
    ~sWitness();
};

struct sOtherBase {
    virtual ~sOtherBase() = default;
    int padding = 7;
};

// Polymorphic, with the singleton base second, so that its address is not the object's.
class cService : public sOtherBase, public cSingleton<cService> {
public:
    cService(cService** birth, cService** death) : cSingleton<cService>(this), mWitness(birth, death) {}
    ~cService() override = default;

private:
    sWitness mWitness;
};

sWitness::sWitness(cService** birth, cService** death) : seenAtBirth(birth), seenAtDeath(death) {
    *seenAtBirth = cService::getSingleton();
}
sWitness::~sWitness() { *seenAtDeath = cService::getSingleton(); }

TEST(Singleton, SetBeforeTheMembersAndClearedAfterThem) {
    cService* birth = nullptr;
    cService* death = nullptr;
    cService* address = nullptr;
    {
        cService service(&birth, &death);
        address = &service;
        EXPECT_EQ(cService::getSingleton(), &service);
    }
    EXPECT_EQ(birth, address);
    EXPECT_EQ(death, address);
    EXPECT_EQ(cService::getSingleton(), nullptr);
}

TEST(Singleton, ASecondInstanceTakesOverAndTheFirstOnesEndLeavesItAlone) {
    cService* ignored = nullptr;
    cService* first = new cService(&ignored, &ignored);
    cService* second = new cService(&ignored, &ignored);
    EXPECT_EQ(cService::getSingleton(), second);
    delete first;
    EXPECT_EQ(cService::getSingleton(), second);
    delete second;
    EXPECT_EQ(cService::getSingleton(), nullptr);

    // In the other order the pointer goes with the instance that holds it.
    first = new cService(&ignored, &ignored);
    second = new cService(&ignored, &ignored);
    delete second;
    EXPECT_EQ(cService::getSingleton(), nullptr);
    delete first;
    EXPECT_EQ(cService::getSingleton(), nullptr);
}

}  // namespace
