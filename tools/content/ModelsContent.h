// The box-model generator: models made of named boxes, one sub-mesh per box,
// over one geometry file ("H3DG", written with the render layer's geometry
// writer), with an XML model whose materials are embedded, and an optional
// physics description beside the model (same path, ".xml" for ".h3d").
// Everything is deterministic.
#pragma once

#include "tools/content/SceneContent.h"  // Rgb

#include <map>
#include <string>
#include <vector>

namespace orvocontent {

// Content files by path below the data root.
typedef std::map<std::string, std::string> FileMap;

struct sBoxPart {
    std::string name;      // the sub-mesh's name
    float centre[3];       // in model space
    float half[3];         // half extents
    Rgb colour;
    // The sub-mesh's own origin at the centre, its vertices about it: a part the
    // game turns in place (a wheel) turns about its centre. Otherwise the
    // vertices are in model space and the sub-mesh's origin is the model's.
    bool pivot = false;
};

// One part at a centre with half extents, in a colour.
sBoxPart boxPart(const char* name, float cx, float cy, float cz, float hx, float hy, float hz, const Rgb& colour);

struct sBoxModel {
    std::string path;  // "models/....h3d"
    std::vector<sBoxPart> parts;
    // Physics description of one box around all parts (mass 0: static); none when false.
    bool physics = false;
    float mass = 0.0f;
    bool walkable = false;
    float friction = 0.5f;
    // The box placed around the parts as they stand (a part of a compound body)
    // rather than centred on the model's origin: for a model that stands on its
    // origin and falls free, whose body would otherwise rest half its height
    // below the model's feet and hold the model up in the air.
    bool bodyAroundParts = false;
};

// "models/x/y.h3d" -> "models/x/y.geo" and "models/x/y.xml".
std::string geometryPathOf(const std::string& modelPath);
std::string physicsPathOf(const std::string& modelPath);

// The geometry of every part, 24 vertices and 36 indices each, parts in order.
std::string partsGeometry(const std::vector<sBoxPart>& parts);
// The model description: one mesh per part over its index and vertex range.
std::string partsModelXml(const std::string& geometryPath, const std::vector<sBoxPart>& parts);
// Adds the model, its geometry and (when asked) its physics description.
void addBoxModel(FileMap& files, const sBoxModel& model);

// Body widths of the run's cars (their physics boxes are as wide). The lane
// centres lie 1.42 to 1.78 apart and a traffic car sways up to 0.25 off its
// lane's centre, so cars driving side by side in neighbouring lanes never
// touch; with the soft shadow's 0.2 a side in the model's box, a pass beside a
// wide traffic car in the next lane can be a near miss (the boxes' gap at most
// 0.02) and one beside a narrow car is not (GameDataContent.h).
inline constexpr float kPlayerCarWidth = 1.2f;  // every player car
// The player's cars are built at the world's scale (about half: the HUD shows
// speed x 3.6 x 1.97934 as km/h), 2.2 to 2.8 long and this tall; traffic keeps
// its 1.2 (carModel's default), buses and trucks their own.
inline constexpr float kPlayerCarHeight = 0.9f;
inline constexpr float kTrailerWidth = 1.2f;    // the trailer truck that carries the player car

// A car-like model: "body" first, its wreck twin "body_", "soft_shadow", brake
// and indicator lamps and four wheels flush with the body's sides; `extra`
// parts follow. `width` is the body's; the soft shadow reaches 0.2 beyond it on
// each side and end, so the model's box is width + 0.4 wide and length + 0.4
// long, while its physics box (without the shadow) is width wide. The body
// reaches from 0.3 up to `height`.
sBoxModel carModel(const std::string& path, const Rgb& paint, float length, const std::vector<sBoxPart>& extra = {},
                   float width = kPlayerCarWidth, float height = 1.2f);

// The models the level content and the effects name (editor markers, road,
// scenery, pick-ups, road work, carriers, effects, skydomes), with the
// sub-mesh names the game looks for.
std::vector<sBoxModel> levelModels();

}  // namespace orvocontent
