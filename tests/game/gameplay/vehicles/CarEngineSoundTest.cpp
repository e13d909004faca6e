// The player car feeding its engine sound, heard on OpenAL's loopback device:
// the car of the vehicle stage drives up through its gears while the mix is
// read back; the generator's engine sounds come in a second package.
#include "Core/audio/AudioEngine.h"
#include "Core/audio/AudioTestUtil.h"
#include "Core/audio/SoundSource.h"
#include "VehicleFixture.h"
#include "game/shell/progress/GameData.h"
#include "tools/content/CarFxContent.h"

#include <algorithm>
#include <cmath>

using audiotest::Loopback;

namespace {

const int kSkip = 2048;

// Zero crossings upwards per second in the left channel, after the gain ramps.
float heardFrequency(const std::vector<float>& mix) { return audiotest::heardFrequency(mix, kSkip); }

class CarEngineSound : public VehicleFixture {
protected:
    void SetUp() override {
        VehicleFixture::SetUp();
        if (HasFatalFailure()) return;
        orvocontent::FileMap files;
        orvocontent::addCarFxContent(files);
        // The street car's description as one "both" layer over the 220 Hz loop, so one tone is heard.
        files["sounds/engine/Bronco/bronco.snd"] =
            "<ENGINESOUND><SOUND minrpm=\"100\" maxrpm=\"20000\" naturalrpm=\"3000\" type=\"both\" "
            "soundfile=\"sounds/engine/Bronco/low_on.wav\"/></ENGINESOUND>";
        std::vector<unsigned char> package;
        std::string error;
        ASSERT_TRUE(orvocontent::packContentSet(files, package, error)) << error;
        ASSERT_TRUE(orvocontent::writeFile(scratch + "/sounds.opk", std::string(package.begin(), package.end())));
        fileManager->loadPackage((scratch + "/sounds.opk").c_str(), Orvo::ePackageMode::Memory);
        data.reset(new cGameData());
        const std::string xml = "<Vehicles><Vehicle id=\"1\" name=\"Street\" soundtype=\"street\"/>"
                                "<Vehicle id=\"2\" name=\"Jet\" soundtype=\"jet\"/>"
                                "<Vehicle id=\"3\" name=\"Truck\" soundtype=\"truck\"/></Vehicles>";
        ASSERT_TRUE(data->readVehicles(xml.data(), static_cast<unsigned>(xml.size()), "vehicles.xml"));
        loopback.reset(new Loopback());
        ASSERT_NE(loopback->device, nullptr);
        audio.reset(new Orvo::cAudioEngine(loopback->device, loopback->attributes()));
    }
    void TearDown() override {
        world.reset();  // the cars and their players go before the audio engine
        audio.reset();
        data.reset();
        VehicleFixture::TearDown();
    }
    cActorPlayerCar* addCar(int vehicleId) {
        cActorPlayerCar* car = new cActorPlayerCar();
        car->setVehicleID(vehicleId);
        car->setRenderModelFilename(kCar);
        car->setPhysicsFilename(kCarPhysics);
        car->setPosition(Orvo::vec3(1, 0, -5));
        EXPECT_TRUE(world->addActor(car));
        return car;
    }
    void frame(bool throttle) {
        car->setThrottle(throttle);
        world->step(kDt);
        audio->update();
        audio->setListenerPosition(car->getPosition().x, car->getPosition().y, car->getPosition().z);
    }
    std::vector<float> listen() { return loopback->render(Loopback::kRate / 2 + kSkip); }

    std::unique_ptr<cGameData> data;
    std::unique_ptr<Loopback> loopback;
    std::unique_ptr<Orvo::cAudioEngine> audio;
    cActorPlayerCar* car = nullptr;
};

// Accelerating through 45, 60, 70 and 85 km/h changes to gears 2 to 5; after each
// change the heard tone is 220 Hz x rpm x the gear's ratio / 3000.
TEST_F(CarEngineSound, DrivingUpThroughTheGearsShowsTheirRatios) {
    car = addCar(1);
    ASSERT_TRUE(car->usesEngineSoundSim());
    ASSERT_EQ(car->getEngineSoundSim().getLayerCount(), 1u);
    car->setTopSpeed(30.0f);  // 108 km/h
    car->setSpeed(cActorPlayerCar::kMinimumSpeed);
    std::vector<int> heardGears;
    for (int i = 0; i < 60 * 30 && heardGears.size() < 4; ++i) {
        const int gear = car->getGear();
        frame(true);
        if (car->getGear() == gear || car->getGear() < 2) continue;
        const float expected = 220.0f * cActorPlayerCar::engineRpm(car->getSpeed(), car->getMaxRpm()) *
                               cActorPlayerCar::kGearRatios[car->getGear()] / 3000.0f;
        SCOPED_TRACE(car->getGear());
        EXPECT_NEAR(heardFrequency(listen()), expected, expected * 0.02f);
        heardGears.push_back(car->getGear());
    }
    EXPECT_EQ(heardGears, (std::vector<int>{2, 3, 4, 5}));
}

// A gear change drops the load for its 0.3 s: the throttle fade turns to "off"
// and comes back once the change is over.
TEST_F(CarEngineSound, AGearChangeDropsTheLoad) {
    car = addCar(1);
    car->setTopSpeed(30.0f);
    car->setSpeed(cActorPlayerCar::kMinimumSpeed);
    bool changed = false;
    float onBefore = 0.0f;
    for (int i = 0; i < 60 * 10 && !changed; ++i) {
        const int gear = car->getGear();
        onBefore = car->getEngineSoundSim().getOnLevel();
        frame(true);
        changed = car->getGear() != gear;
    }
    ASSERT_TRUE(changed);
    EXPECT_EQ(onBefore, 1.0f);
    EXPECT_GT(car->getGearChangeTimer(), 0.0f);
    for (int i = 0; i < 15; ++i) frame(true);  // 0.25 s into the 0.3 s change
    EXPECT_FALSE(car->getEngineSoundSim().hasThrottle());
    EXPECT_LT(car->getEngineSoundSim().getOnLevel(), 0.01f);
    for (int i = 0; i < 20; ++i) frame(true);
    EXPECT_TRUE(car->getEngineSoundSim().hasThrottle());
    EXPECT_EQ(car->getEngineSoundSim().getOnLevel(), 1.0f);
}

// The jet's single loop is pitched rpm x 0.99 / 6500 + 0.5; a truck takes the
// diesel description with 5000 rpm at most; a car without vehicle data is silent.
TEST_F(CarEngineSound, SoundTypesChooseThePlayer) {
    car = addCar(2);
    EXPECT_FALSE(car->usesEngineSoundSim());
    ASSERT_NE(car->getEngineSoundBasic().getSource(), nullptr);
    car->resumeSounds();
    car->setSpeed(20.0f);
    frame(false);
    const float rpm = cActorPlayerCar::engineRpm(car->getSpeed(), 6500.0f);
    const float expected = 400.0f * cEngineSoundBasic::pitchFor(rpm);
    EXPECT_NEAR(heardFrequency(listen()), expected, expected * 0.02f);
    EXPECT_EQ(car->getEngineSoundBasic().getSource()->getVolume(), 0.8f);
    car->pauseSounds();
    EXPECT_TRUE(car->getEngineSoundBasic().isPaused());
    EXPECT_TRUE(car->getEngineSoundSim().isPaused());
    frame(false);
    EXPECT_LT(Loopback::rms(listen(), 0, kSkip), 1e-6f);

    cActorPlayerCar* truck = addCar(3);
    EXPECT_TRUE(truck->usesEngineSoundSim());
    EXPECT_EQ(truck->getMaxRpm(), 5000.0f);
    EXPECT_EQ(truck->getEngineSoundSim().getLayerCount(), 3u);  // the generated diesel description

    cActorPlayerCar* unknown = addCar(77);
    EXPECT_EQ(unknown->getEngineSoundSim().getLayerCount(), 0u);
    EXPECT_EQ(unknown->getEngineSoundBasic().getSource(), nullptr);
}

}  // namespace
