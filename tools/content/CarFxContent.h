// The car's extras as content: the engine sounds (the two ".snd" descriptions
// with their looping sine recordings, and the single loops of the planes, the
// jet, the UFO and the wheels), the traffic patterns ("etc/patterns.json"),
// vehicle animation lists (JSON) with their "H3DA" animations, and the mesh
// particle models with physics. Deterministic.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

// One layer of a generated ".snd": the attributes written and the recording's
// tone (a pure sine of `hz`, a whole number of cycles in one second, so the
// loop is seamless). A negative value leaves the attribute out.
struct sEngineLayerTable {
    const char* name;  // the recording is "<dir>/<name>.wav"
    const char* type;  // "on", "off", "both" (null: no attribute)
    float minRpm, maxRpm, naturalRpm, fullStart, fullEnd;
    int hz;
};
struct sEngineSoundTable {
    const char* path;  // "sounds/engine/Bronco/bronco.snd"
    std::vector<sEngineLayerTable> layers;
};
std::vector<sEngineSoundTable> engineSoundTables();
// The recording path of a layer of the table.
std::string engineLayerWavOf(const sEngineSoundTable& t, const sEngineLayerTable& l);
std::string engineSoundXml(const sEngineSoundTable& t);
// A 16-bit mono PCM WAV at 22,050 Hz holding `seconds` whole seconds of a sine
// of `hz` at amplitude 0.5: loops without a click.
std::string sineLoopWav(int hz, int seconds = 1);
// The single-sound loops: "sounds/engine/plane.wav", jet, ufo, wheels, and their tones.
struct sEngineLoopTable {
    const char* path;
    int hz;
};
std::vector<sEngineLoopTable> engineLoopTables();

// "etc/patterns.json".
std::string patternsJson();

// Vehicle animation lists: the list's path, and per animation its name, length,
// speed, loop flag and the sub-mesh it turns (a full turn about its axis over its
// 24 frames; lengths and times count animation frames, speeds frames per second).
// The box models' vertices are in model space, so a turn is about the model's
// origin: only the saucer's spin about y is in the vehicle data; the starter's
// wheel turn is for tests.
struct sAnimationTable {
    const char* name;
    float length, speed;
    bool loop;
    const char* mesh;
    int axis;  // 0 x, 1 y
};
struct sAnimationListTable {
    const char* path;  // "vehicles/animations/<car>.json"
    const char* prefix;  // the animations' files: "<prefix>_<name>.anim"
    std::vector<sAnimationTable> animations;
    bool inVehicleData;  // named by the vehicle of that name in "vehicles/vehicles.xml"
};
std::vector<sAnimationListTable> animationListTables();
std::string animationListJson(const sAnimationListTable& t);
std::string animationFileOf(const sAnimationListTable& t, const sAnimationTable& a);
// The vehicle data's element naming the list of a vehicle (by its name, as
// "vehicles/animations/<lower-case name>.json"), or "" when it has none.
std::string animationsElementOf(const char* vehicleName);
// An "H3DA" (version 3) animation of one entity turning about x (axis 0) or y
// (axis 1) over `frames` frames.
std::string turnAnimation(const char* entity, int frames, int axis = 0);

// The mesh particle models with their physics descriptions (the bale).
std::vector<sBoxModel> meshParticleModels();

// Every file above.
void addCarFxContent(FileMap& files);

}  // namespace orvocontent
