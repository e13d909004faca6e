#include "tools/content/CrossingContent.h"

#include "tools/content/GameDataContent.h"

namespace orvocontent {

const int kTrainSkinCount = 3;

sBoxModel trainModel() {
    const Rgb body{0.3f, 0.3f, 0.35f};
    const Rgb skins[kTrainSkinCount] = {{0.7f, 0.1f, 0.1f}, {0.1f, 0.3f, 0.7f}, {0.2f, 0.55f, 0.2f}};
    sBoxModel m;
    m.path = kTrainModel;
    // 18 m along its local z (the way it travels), 3 m wide and 3.5 m tall.
    m.parts.push_back(boxPart("train", 0, 1.75f, 0, 1.5f, 1.75f, 9.0f, body));
    // The skins only lend their materials: small boxes inside the body.
    for (int i = 0; i < kTrainSkinCount; ++i) {
        const std::string name = "train_color" + std::to_string(i + 1);
        m.parts.push_back(boxPart(name.c_str(), 0, 1.75f, 0, 0.1f, 0.1f, 0.1f, skins[i]));
    }
    m.parts.push_back(boxPart("soft_shadow", 0, 0.02f, 0, 1.7f, 0.01f, 9.2f, {0.05f, 0.05f, 0.05f}));
    m.physics = true;
    m.mass = 0.0f;
    m.friction = 0.6f;
    return m;
}

void addCrossingContent(FileMap& files) {
    addBoxModel(files, trainModel());
    sBoxModel plane;
    plane.path = "models/plane/plane.h3d";
    plane.parts.push_back(boxPart("plane", 0, 0, 0, 1.5f, 1.5f, 10.0f, {0.95f, 0.95f, 0.95f}));
    plane.parts.push_back(boxPart("plane_wings", 0, 0, 1.0f, 12.0f, 0.2f, 2.0f, {0.85f, 0.85f, 0.9f}));
    plane.parts.push_back(boxPart("plane_tail", 0, 1.5f, 8.5f, 0.2f, 1.5f, 1.0f, {0.9f, 0.2f, 0.1f}));
    addBoxModel(files, plane);
    // A low rumble for the level crossing (the spawn point plays it with the train).
    if (!files.count("sounds/train.wav")) files["sounds/train.wav"] = synthWav(70.0f, 60.0f, 2.5f, 801);
}

}  // namespace orvocontent
