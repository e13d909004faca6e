#include "tools/content/HudContent.h"

#include "tools/content/GameDataContent.h"  // synthWav

namespace orvocontent {

void addHudContent(FileMap& files) {
    // The ramp the run places beside train crossings: 2 m wide, 4 m long, a trigger.
    sBoxModel ramp{"models/jumper/jumper.h3d", {{"jumper", {0, 0.3f, 0}, {1.0f, 0.3f, 2.0f}, {0.95f, 0.5f, 0.1f}}}, true};
    addBoxModel(files, ramp);
    files["sounds/nearmiss.wav"] = synthWav(900.0f, 500.0f, 0.35f, 7);
}

}  // namespace orvocontent
