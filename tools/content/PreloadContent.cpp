/*
 * Builds the preload list as JSON text and stores it in the file map, together with the particle
 * shader, its material and a smoke effect. The table of arrays is the one source of the list: the
 * JSON writer walks it in order and adds only punctuation. The shader, the material and the list
 * replace whatever the map holds at their paths, while the smoke effect yields to an entry that is
 * already there.
 */
#include "tools/content/PreloadContent.h"

#include "tests/kits/pyro/PyroWriter.h"

namespace orvocontent {

// Declared by hand, so the signature and namespace here have to match the definition or the link
// fails.
const char* pyroParticleShader();  // PyroParticleShader.cpp, generated from the renderer's shader

namespace {

// Grey smoke that keeps rising while it is on.
std::string engineSmoke() {
    namespace pf = PyroParticles::PyroFile;
    pf::sLayer smoke = pyrotest::MakeLayer("smoke", 30.0f, 1.2f, 0.6f, 1.5f);
    pf::sEmitter emitter = pyrotest::MakeEmitter("New Emitter", 0.0f, true, {smoke});
    const std::vector<uint8_t> bytes = pyrotest::WritePyro(pyrotest::MakeFile({emitter}));
    // Copied by iterator range because the effect is binary: a zero byte inside it must not end
    // the string.
    return std::string(bytes.begin(), bytes.end());
}

// Adds the quotes but escapes nothing, so names in the table must be free of quotes and
// backslashes.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// A name may stand in several arrays, as tree.h3d does in "general" and "theme_green"; each array
// is written out in full.
std::vector<sPreloadArray> preloadArrays() {
    return {
        {"general",
         {"particles/enginesmoke.pyro", "particles/fireworks.pyro", "models/pickups/coin.h3d",
          "models/jumper/jumper.h3d", "models/letters/letter.h3d", "models/effects/sparks_bottom.h3d",
          "models/effects/laser.h3d", "models/effects/cannonball.h3d", "models/etc/tankshell.h3d",
          "models/etc/HUD_exclamation_mark.h3d", "models/editor/checkpoint.h3d", "models/editor/area_cube.h3d",
          "models/plane/plane.h3d", "models/editor/arrow.h3d", "models/editor/checkpoint_aistop.h3d",
          "models/editor/checkpoint_one_lane.h3d", "models/helicpter/heli.h3d", "models/trailer_car/trailer_truck.h3d",
          "models/road_work/barrier.h3d", "models/road_work/barrier_short.h3d", "models/road_work/bouy.h3d", "models/road_work/bouy_light.h3d",
          // the road and scenery of the test theme that the scripted runs stream
          "models/road/road_run.h3d", "models/road/ground_run.h3d", "models/scenery/billboard.h3d",
          "models/scenery/cactus.h3d", "models/scenery/house.h3d", "models/scenery/tree.h3d",
          "models/scenery/windmill.h3d"}},
        {"theme_green",
         {"models/road/road_straight.h3d", "models/road/ground_green.h3d", "models/skydome/green.h3d",
          "models/scenery/tree.h3d", "models/scenery/house.h3d", "models/scenery/windmill.h3d",
          "models/scenery/rails.h3d", "models/train/train.h3d"}},
        {"theme_desert",
         {"models/road/road_straight.h3d", "models/road/ground_desert.h3d", "models/skydome/desert.h3d",
          "models/scenery/cactus.h3d", "models/scenery/rails.h3d", "models/train/train.h3d"}},
        {"sound_aliases",
         {"explode1", "explode2", "explode3", "honk", "planeflyby", "policesiren", "tankshot", "trainHorn"}},
    };
}

std::string preloadJson() {
    // The text opens with comment lines, so its reader has to accept comments, which strict JSON
    // does not allow.
    std::string json = "// What a run keeps loaded from its start: shared models and effects, the models of\n"
                       "// each environment (by its name) and sound aliases of the bank.\n{\n";
    const std::vector<sPreloadArray> arrays = preloadArrays();
    for (size_t a = 0; a < arrays.size(); ++a) {
        json += "  " + quoted(arrays[a].member) + ": [\n";
        for (size_t i = 0; i < arrays[a].names.size(); ++i) {
            // JSON allows no trailing comma: of the eight sound aliases, indices 0 to 6 get one
            // and index 7 only the line break.
            json += "    " + quoted(arrays[a].names[i]) + (i + 1 < arrays[a].names.size() ? ",\n" : "\n");
        }
        json += a + 1 < arrays.size() ? "  ],\n" : "  ]\n";
    }
    return json + "}\n";
}

void addPreloadContent(FileMap& files) {
    files["etc/preload.json"] = preloadJson();
    files["engine/heron3d/shaders/pyro_particle.shader"] = pyroParticleShader();
    files["engine/heron3d/materials/particle.material"] =
        "<Material>\n  <Shader source=\"pyro_particle.shader\"/>\n</Material>\n";
    if (!files.count("particles/enginesmoke.pyro")) files["particles/enginesmoke.pyro"] = engineSmoke();
}

}  // namespace orvocontent
