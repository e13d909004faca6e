/*
 * Builds models out of axis-aligned boxes and adds up to three files for each: a geometry blob, a
 * model XML and, on request, a physics XML. The list of parts feeds them all. partsGeometry and
 * partsModelXml walk it in the same order with the same sizes, 24 vertices and 36 indices a box,
 * so the ranges in the XML fit the blob only while both get the same list. addBoxModel ties the
 * two together and works out the physics box, while carModel and levelModels make the descriptions
 * it takes.
 */
#include "tools/content/ModelsContent.h"

#include "renderer/render_layer/RenderResource.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <utility>

namespace orvocontent {


// Swaps the ending after the last dot: "models/jumper.h3d" gives "models/jumper.geo". A path
// without a dot just gets the new ending.
std::string geometryPathOf(const std::string& modelPath) {
    const size_t dot = modelPath.rfind('.');
    return (dot == std::string::npos ? modelPath : modelPath.substr(0, dot)) + ".geo";
}

// Cuts the path as geometryPathOf does, so the files of one model share a stem. The templates in
// LevelsSegments.cpp spell these paths out, for instance "models/jumper.xml", and must change
// along with this rule.
std::string physicsPathOf(const std::string& modelPath) {
    const size_t dot = modelPath.rfind('.');
    return (dot == std::string::npos ? modelPath : modelPath.substr(0, dot)) + ".xml";
}

// Gives each box 24 vertices rather than 8: a corner belongs to three faces, and each face needs
// its own normal and texture coordinates there. The result is the blob's raw bytes, or an empty
// string if the blob has no data.
std::string partsGeometry(const std::vector<sBoxPart>& parts) {
    const int count = static_cast<int>(parts.size());
    float* positions = nullptr;
    unsigned int* indices = nullptr;
    short* normals = nullptr;
    float* uv = nullptr;
    // The constructor sets the pointers to the arrays to be filled; the null arguments are streams
    // these models do without.
    Orvo::cRenderResGeometryData blob(24 * count, 36 * count, &positions, &indices, &normals, nullptr, nullptr, &uv,
                                      nullptr, nullptr);
    if (!blob.data) return std::string();
    static const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (int p = 0; p < count; ++p) {
        static const float kOrigin[3] = {0, 0, 0};
        // A pivot part is built about the origin, and partsModelXml writes its centre as the
        // mesh's translation. The two must agree: with the centre in both places the part would be
        // moved twice.
        const float* c = parts[p].pivot ? kOrigin : parts[p].centre;
        const float hx = parts[p].half[0], hy = parts[p].half[1], hz = parts[p].half[2];
        // Each row is a face's normal followed by its four corners, counter-clockwise as seen from
        // outside. A new order of corners would turn the winding of the triangles made from them.
        const float faces[6][5][3] = {
            {{0, 0, 1}, {-hx, -hy, hz}, {hx, -hy, hz}, {hx, hy, hz}, {-hx, hy, hz}},
            {{0, 0, -1}, {hx, -hy, -hz}, {-hx, -hy, -hz}, {-hx, hy, -hz}, {hx, hy, -hz}},
            {{1, 0, 0}, {hx, -hy, hz}, {hx, -hy, -hz}, {hx, hy, -hz}, {hx, hy, hz}},
            {{-1, 0, 0}, {-hx, -hy, -hz}, {-hx, -hy, hz}, {-hx, hy, hz}, {-hx, hy, -hz}},
            {{0, 1, 0}, {-hx, hy, hz}, {hx, hy, hz}, {hx, hy, -hz}, {-hx, hy, -hz}},
            {{0, -1, 0}, {-hx, -hy, -hz}, {hx, -hy, -hz}, {hx, -hy, hz}, {-hx, -hy, hz}},
        };
        for (int f = 0; f < 6; ++f) {
            for (int k = 0; k < 4; ++k) {
                // The vertex's place in the whole blob: part 1, face 2, corner 3 is 24 + 8 + 3 =
                // 35.
                const int i = 24 * p + 4 * f + k;
                for (int a = 0; a < 3; ++a) {
                    positions[3 * i + a] = c[a] + faces[f][k + 1][a];
                    // Normals are stored as 16-bit integers, so a component of 1 becomes 32767 and
                    // -1 becomes -32767.
                    normals[3 * i + a] = static_cast<short>(faces[f][0][a] * 32767.0f);
                }
                uv[2 * i] = u[k];
                uv[2 * i + 1] = v[k];
            }
            // Indices count from the start of the blob, not of the part. For part 1, face 2 the
            // base is 32, and the triangles 32, 33, 34 and 34, 35, 32 go in from index 36 + 12 =
            // 48.
            const unsigned int base = static_cast<unsigned int>(24 * p + 4 * f);
            const unsigned int tri[6] = {base, base + 1, base + 2, base + 2, base + 3, base};
            std::memcpy(indices + 36 * p + 6 * f, tri, sizeof(tri));
        }
    }
    // The size is passed along because the bytes may hold zeros, at which a plain C string would
    // end.
    return std::string(reinterpret_cast<const char*>(blob.data), static_cast<size_t>(blob.size));
}

namespace {

// Red, green and blue go into a, b and c; d is fixed at 1.
std::string uniformXml(const char* name, const Rgb& c) {
    std::ostringstream out;
    out << "<Uniform name=\"" << name << "\" a=\"" << c.r << "\" b=\"" << c.g << "\" c=\"" << c.b << "\" d=\"1\"/>";
    return out.str();
}

}  // namespace

// Writes one mesh and one material for each part, even where colours repeat, so a part's look can
// be changed without touching another's. An empty list gives a model without meshes.
std::string partsModelXml(const std::string& geometryPath, const std::vector<sBoxPart>& parts) {
    std::ostringstream out;
    out << "<Model name=\"$path_and_name$\" geometry=\"" << geometryPath << "\">\n";
    for (size_t p = 0; p < parts.size(); ++p) {
        // The ranges follow from the part's number: part 2 starts at index 72 and takes vertices
        // 48 to 71, the end being inclusive. The material name has to match the "m" names written
        // under Materials below.
        out << "  <Mesh name=\"" << parts[p].name << "\" material=\"$path_and_name$#m" << p << "\" batchStart=\""
            << 36 * p << "\" batchCount=\"36\" vertRStart=\"" << 24 * p << "\" vertREnd=\"" << 24 * p + 23
            << "\"";
        if (parts[p].pivot) {
            out << " tx=\"" << parts[p].centre[0] << "\" ty=\"" << parts[p].centre[1] << "\" tz=\"" << parts[p].centre[2]
                << "\"";
        }
        out << "/>\n";
    }
    out << "  <Materials>\n";
    for (size_t p = 0; p < parts.size(); ++p) {
        const Rgb& c = parts[p].colour;
        // The ambient colour is a quarter of the diffuse one, so the unlit sides keep the part's
        // hue.
        const Rgb ambient{c.r * 0.25f, c.g * 0.25f, c.b * 0.25f};
        out << "    <Material name=\"m" << p << "\">\n      <Shader source=\"forward.shader\"/>\n      "
            << uniformXml("matDiffuseCol", c) << "\n      " << uniformXml("matAmbientCol", ambient)
            << "\n    </Material>\n";
    }
    out << "  </Materials>\n</Model>\n";
    return out.str();
}

// Adds the model's files under paths made from model.path, replacing entries already there. The
// physics is one box around the parts: the jumper, with half sizes 1, 0.3 and 2, gets a box of 2 x
// 0.6 x 4.
void addBoxModel(FileMap& files, const sBoxModel& model) {
    const std::string geometry = geometryPathOf(model.path);
    files[geometry] = partsGeometry(model.parts);
    files[model.path] = partsModelXml(geometry, model.parts);
    if (!model.physics || model.parts.empty()) return;
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        // The first part starts the bounds without the name test below, so it has to be a solid
        // one and not a shadow or speed lines.
        lo[a] = model.parts[0].centre[a] - model.parts[0].half[a];
        hi[a] = model.parts[0].centre[a] + model.parts[0].half[a];
    }
    for (const sBoxPart& p : model.parts) {
        // These parts are only drawn. A car's soft shadow is wider than its body and would
        // otherwise widen the box that collides.
        if (p.name.find("shadow") != std::string::npos || p.name.find("speed_lines") != std::string::npos) continue;
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p.centre[a] - p.half[a]);
            hi[a] = std::max(hi[a], p.centre[a] + p.half[a]);
        }
    }
    std::string physics =
        boxPhysics(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], model.mass, model.walkable, model.friction);
    if (model.bodyAroundParts) {
        // The box's place in the body: the middle of the parts.
        std::ostringstream pos;
        pos << "><Pos x=\"" << 0.5f * (lo[0] + hi[0]) << "\" y=\"" << 0.5f * (lo[1] + hi[1]) << "\" z=\""
            << 0.5f * (lo[2] + hi[2]) << "\"/></Shape>";
        // Opens the first self-closing Shape element so that it can hold the Pos. A buoy with its
        // flare reaches from 0 to 1.1 in y, so its Pos gets y 0.55. If no such element is found,
        // the text stays as it is.
        const size_t end = physics.find("/>", physics.find("<Shape"));
        if (end != std::string::npos) physics.replace(end, 2, pos.str());
    }
    files[physicsPathOf(model.path)] = physics;
}

// hx, hy and hz are half sizes: cy 0.5 with hy 0.5 stands on the ground and reaches up to 1. The
// pivot flag keeps its default, and callers who need it set it afterwards.
sBoxPart boxPart(const char* name, float cx, float cy, float cz, float hx, float hy, float hz, const Rgb& colour) {
    sBoxPart p;
    p.name = name;
    p.centre[0] = cx;
    p.centre[1] = cy;
    p.centre[2] = cz;
    p.half[0] = hx;
    p.half[1] = hy;
    p.half[2] = hz;
    p.colour = colour;
    return p;
}

namespace {


// Covers the common fields only; friction and bodyAroundParts keep their defaults until the caller
// sets them on the result.
sBoxModel model(const std::string& path, std::vector<sBoxPart> parts, bool physics = false, float mass = 0.0f,
                bool walkable = false) {
    sBoxModel m;
    m.path = path;
    m.parts = std::move(parts);
    m.physics = physics;
    m.mass = mass;
    m.walkable = walkable;
    return m;
}

const Rgb kGrey{0.5f, 0.5f, 0.5f}, kDark{0.12f, 0.12f, 0.14f}, kRed{0.9f, 0.15f, 0.1f}, kYellow{0.95f, 0.8f, 0.1f},
    kOrange{1.0f, 0.5f, 0.05f}, kWhite{0.95f, 0.95f, 0.95f}, kGreen{0.2f, 0.6f, 0.2f}, kBrown{0.45f, 0.3f, 0.15f},
    kBlue{0.2f, 0.4f, 0.9f}, kSand{0.85f, 0.72f, 0.45f}, kSky{0.45f, 0.65f, 0.95f}, kShadow{0.05f, 0.05f, 0.05f},
    kAsphalt{0.3f, 0.3f, 0.32f};

}  // namespace

// Lays a car out along z with its front at -z. Height 1.5 gives hh 0.6 and cy 0.9, so the body
// spans 0.3 to 1.5. The lamps sit at 0.8, or lower on a car under 1 m: at height 0.9 they come to
// 0.7. The height has to be well above 0.3, or the body's half height shrinks to nothing or below.
sBoxModel carModel(const std::string& path, const Rgb& paint, float length, const std::vector<sBoxPart>& extra,
                   float width, float height) {
    const float hl = length * 0.5f;
    const float hw = width * 0.5f;
    // The body from 0.3 up to the car's height; the lamps just under its top edge.
    const float hh = 0.5f * (height - 0.3f), cy = 0.3f + hh, lamp = std::min(0.8f, height - 0.2f);
    // The paint darkened to 30 percent, so each car's wreck keeps its own hue.
    const Rgb wreck{paint.r * 0.3f, paint.g * 0.3f, paint.b * 0.3f};
    // The body stays first because addBoxModel starts the physics box from the first part. The
    // lamps stick out 0.02 at each end, so a car of length 4 gets a physics box of 4.04, while the
    // shadow is left out by its name.
    std::vector<sBoxPart> parts = {
        boxPart("body", 0, cy, 0, hw, hh, hl, paint),
        // The wreck's look: its material is what the body takes on at a crash, its box stays inside the body.
        boxPart("body_", 0, cy, 0, hw - 0.01f, hh - 0.01f, hl - 0.01f, wreck),
        boxPart("soft_shadow", 0, 0.02f, 0, hw + 0.2f, 0.01f, hl + 0.2f, kShadow),
        boxPart("brake_left", -(hw - 0.3f), lamp, hl, 0.15f, 0.08f, 0.02f, kRed),
        boxPart("brake_right", hw - 0.3f, lamp, hl, 0.15f, 0.08f, 0.02f, kRed),
        boxPart("index_left", -(hw - 0.1f), lamp, -hl, 0.08f, 0.06f, 0.02f, kOrange),
        boxPart("index_right", hw - 0.1f, lamp, -hl, 0.08f, 0.06f, 0.02f, kOrange),
        // The wheels sit flush with the body's sides, so the physics box is as wide as the body.
        boxPart("wheel_fl", -(hw - 0.12f), 0.35f, -hl * 0.65f, 0.12f, 0.35f, 0.35f, kDark),
        boxPart("wheel_fr", hw - 0.12f, 0.35f, -hl * 0.65f, 0.12f, 0.35f, 0.35f, kDark),
        boxPart("wheel_rl", -(hw - 0.12f), 0.35f, hl * 0.65f, 0.12f, 0.35f, 0.35f, kDark),
        boxPart("wheel_rr", hw - 0.12f, 0.35f, hl * 0.65f, 0.12f, 0.35f, 0.35f, kDark),
    };
    // The player car turns its wheels about their own centres.
    for (sBoxPart& part : parts) part.pivot = part.name.compare(0, 6, "wheel_") == 0;
    // Added after the pivot loop, so an extra part keeps the flag it came with, whatever its name.
    // Extras count towards the physics box unless their names mark them as shadow or speed lines.
    parts.insert(parts.end(), extra.begin(), extra.end());
    sBoxModel m = model(path, parts, true, 1200.0f);
    m.friction = 0.6f;
    return m;
}

// Returns descriptions only; the files come from passing each one to addBoxModel. The paths and
// some part names are repeated in the tables of LevelsSegments.cpp, so a rename here has to be
// made there too.
std::vector<sBoxModel> levelModels() {
    std::vector<sBoxModel> out;
    // Editor markers.
    out.push_back(model("models/editor/checker.h3d", {boxPart("checker", 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, kYellow)}));
    out.push_back(model("models/editor/group.h3d", {boxPart("group", 0, 0.25f, 0, 0.25f, 0.25f, 0.25f, kBlue)}));
    out.push_back(model("models/editor/area_cube.h3d", {boxPart("area_cube", 0, 0, 0, 0.5f, 0.5f, 0.5f, kGreen)}));
    out.push_back(model("models/editor/arrow.h3d",
                        {boxPart("shaft", 0, 0, -0.3f, 0.05f, 0.05f, 0.3f, kRed), boxPart("head", 0, 0, -0.7f, 0.15f, 0.05f, 0.1f, kRed)}));
    const char* checkpoints[] = {"checkpoint", "checkpoint_aistop", "checkpoint_ingame", "checkpoint_one_lane"};
    for (const char* c : checkpoints) {
        // Half the width: the one-lane checkpoint is 1.5 m wide, the others 8 m. The centre at y 1
        // with half height 1 stands them on the ground.
        const float half = std::strcmp(c, "checkpoint_one_lane") == 0 ? 0.75f : 4.0f;
        out.push_back(model(std::string("models/editor/") + c + ".h3d", {boxPart(c, 0, 1, 0, half, 1, 0.25f, kGreen)},
                            true));
    }
    // Road pieces and scenery.
    out.push_back(model("models/road/road_straight.h3d",
                        {boxPart("asphalt", 0, -0.05f, 0, 5.0f, 0.05f, 160.0f, kAsphalt),
                         boxPart("line_left", -1.6f, 0.001f, 0, 0.06f, 0.001f, 160.0f, kWhite),
                         boxPart("line_middle", 0.05f, 0.001f, 0, 0.06f, 0.001f, 160.0f, kWhite),
                         boxPart("line_right", 1.65f, 0.001f, 0, 0.06f, 0.001f, 160.0f, kWhite)},
                        true, 0.0f, true));
    // Half a segment's ground with its road, reaching 160 m ahead of its node (the streaming lays a
    // ground object out and shows it as its node comes near, and releases it once wholly behind).
    for (const auto& ground : {std::make_pair("models/road/ground_green.h3d", kGreen),
                               std::make_pair("models/road/ground_desert.h3d", kSand)}) {
        // A centre at z -80 with half length 80 reaches from the node to 160 m ahead, so nodes at
        // 0 and -160 cover a 320 m segment without a gap. The ground's top lies at -0.05 and the
        // asphalt's at 0, which keeps the two surfaces apart, and the lines rise just above the
        // asphalt between the lanes.
        out.push_back(model(ground.first, {boxPart("ground", 0, -0.15f, -80.0f, 60.0f, 0.1f, 80.0f, ground.second),
                                           boxPart("asphalt", 0, -0.05f, -80.0f, 5.0f, 0.05f, 80.0f, kAsphalt),
                                           boxPart("line_left", -1.6f, 0.001f, -80.0f, 0.06f, 0.001f, 80.0f, kWhite),
                                           boxPart("line_middle", 0.05f, 0.001f, -80.0f, 0.06f, 0.001f, 80.0f, kWhite),
                                           boxPart("line_right", 1.65f, 0.001f, -80.0f, 0.06f, 0.001f, 80.0f, kWhite)}));
    }
    out.push_back(model("models/scenery/tree.h3d",
                        {boxPart("trunk", 0, 1.5f, 0, 0.2f, 1.5f, 0.2f, kBrown), boxPart("crown", 0, 4, 0, 1.5f, 1.5f, 1.5f, kGreen)}));
    out.push_back(model("models/scenery/cactus.h3d", {boxPart("cactus", 0, 1.5f, 0, 0.3f, 1.5f, 0.3f, kGreen)}));
    out.push_back(model("models/scenery/house.h3d",
                        {boxPart("walls", 0, 2, 0, 4, 2, 3, kWhite), boxPart("roof", 0, 4.5f, 0, 4.2f, 0.5f, 3.2f, kRed)}));
    out.push_back(model("models/scenery/windmill.h3d",
                        {boxPart("blades", 0, 6, 0.6f, 3.0f, 0.2f, 0.05f, kWhite), boxPart("tower", 0, 3, 0, 0.3f, 3, 0.3f, kGrey)}));
    out.push_back(model("models/scenery/rails.h3d", {boxPart("rails", 0, 0.05f, 0, 30.0f, 0.05f, 1.5f, kBrown)}));
    // Pick-ups, ramps and road work (flares named for the flashing lamps).
    out.push_back(model("models/pickups/coin.h3d", {boxPart("coin", 0, 0.6f, 0, 0.4f, 0.4f, 0.05f, kYellow)}, true, 0.0f));
    // The last argument marks the ramp as walkable; its base is at 0 and its top at 0.6.
    out.push_back(model("models/jumper.h3d", {boxPart("jumper", 0, 0.3f, 0, 1.0f, 0.3f, 2.0f, kOrange)}, true, 0.0f, true));
    // The buoys stand on their origin, and a pushed one falls free: their box is where they stand.
    out.push_back(model("models/road_work/bouy.h3d", {boxPart("bouy", 0, 0.5f, 0, 0.25f, 0.5f, 0.25f, kOrange),
                                                     boxPart("flare", 0, 1.05f, 0, 0.08f, 0.05f, 0.08f, kYellow)},
                        true, 20.0f));
    // Works on the model pushed last, so it must directly follow its push_back.
    out.back().bodyAroundParts = true;
    out.push_back(model("models/road_work/bouy_light.h3d", {boxPart("bouy", 0, 0.5f, 0, 0.25f, 0.5f, 0.25f, kOrange),
                                                           boxPart("bouy_light_flare", 0, 1.1f, 0, 0.1f, 0.1f, 0.1f, kYellow)},
                        true, 20.0f));
    out.back().bodyAroundParts = true;
    // The bar is 10 m long, as wide as the asphalt. The light_barrier template picks the two lamps
    // by the part names light_idle and light_active.
    out.push_back(model("models/road_work/barrier.h3d",
                        {boxPart("barrier", 0, 1.0f, 0, 5.0f, 0.15f, 0.15f, kRed),
                         boxPart("light_idle", -4.5f, 1.3f, 0, 0.15f, 0.15f, 0.15f, kYellow),
                         boxPart("light_active", 4.5f, 1.3f, 0, 0.15f, 0.15f, 0.15f, kRed)},
                        true));
    // The bar is 3 m long instead of 10, and the lamps move in to 1.3 so that their outer edge,
    // 1.45, stays within its end at 1.5.
    out.push_back(model("models/road_work/barrier_short.h3d",
                        {boxPart("barrier", 0, 1.0f, 0, 1.5f, 0.15f, 0.15f, kRed),
                         boxPart("light_idle", -1.3f, 1.3f, 0, 0.15f, 0.15f, 0.15f, kYellow),
                         boxPart("light_active", 1.3f, 1.3f, 0, 0.15f, 0.15f, 0.15f, kRed)},
                        true));
    out.push_back(model("models/etc/combine_bale.h3d", {boxPart("combine_bale", 0, 0.6f, 0, 0.6f, 0.6f, 0.6f, kSand)}, true,
                        50.0f));
    out.push_back(model("models/etc/tankshell.h3d", {boxPart("tankshell", 0, 0, 0, 0.1f, 0.1f, 0.3f, kGrey)}, true, 5.0f));
    out.push_back(model("models/etc/hud_exclamation_mark.h3d", {boxPart("mark", 0, 0.5f, 0, 0.1f, 0.5f, 0.1f, kRed)}));
    out.push_back(model("models/etc/grey_car.h3d", {boxPart("body", 0, 0.75f, 0, 0.9f, 0.45f, 2.1f, kGrey)}));
    out.push_back(model("models/etc/menu_background.h3d", {boxPart("background", 0, 0, -20, 40, 20, 0.1f, kSky)}));
    out.push_back(model("models/etc/new_best.h3d", {boxPart("new_best", 0, 0.5f, 0, 1, 0.3f, 0.05f, kYellow)}));
    // The three numbered parts share one place and size and differ only in name and colour, so
    // drawn together they would overlap exactly.
    out.push_back(model("models/car_win_box.h3d", {boxPart("collection_box", 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, kBlue),
                                                  boxPart("collection_box_0", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kRed),
                                                  boxPart("collection_box_1", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kGreen),
                                                  boxPart("collection_box_2", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kYellow)}));
    // Effects.
    // (The speed lines, drawn additively with their own shader, come with the run view's content.)
    const char* effects[] = {"cannonball", "combine_bale", "laser", "selected_car", "sparks", "sparks_bottom"};
    // Every effect gets the same small cube, standing on the ground and 0.4 m high. Its name
    // serves as both file name and part name.
    for (const char* e : effects) {
        out.push_back(model(std::string("models/effects/") + e + ".h3d", {boxPart(e, 0, 0.2f, 0, 0.2f, 0.2f, 0.2f, kOrange)}));
    }
    // Carriers and fly-bys (the arrow that lies on the road, the rotors).
    out.push_back(carModel("models/trailer_car/trailer_truck.h3d", kBlue, 12.0f,
                           {boxPart("arrow", 0, 0.05f, 8.0f, 0.5f, 0.01f, 1.5f, kYellow),
                            boxPart("ribbon", 0, 1.5f, 6.5f, 0.6f, 0.05f, 0.05f, kRed)},
                           kTrailerWidth));
    // (The helicopter, whose rotors turn about their own hubs, comes with the carriers' content.)
    out.push_back(model("models/plane.h3d", {boxPart("fuselage", 0, 0, 0, 1.5f, 1.5f, 10, kWhite),
                                            boxPart("wings", 0, 0, 0, 12, 0.2f, 2, kWhite)}));
    // Skydomes, one per look.
    const struct {
        const char* name;
        Rgb colour;
    } skies[] = {{"default", kSky}, {"green", {0.5f, 0.75f, 1.0f}}, {"desert", {0.95f, 0.75f, 0.5f}}};
    // Each sky is a box centred on the origin, 1200 m along x and z and 600 m high, so that the
    // scene lies inside it. Only the name and the colour differ.
    for (const auto& s : skies) {
        out.push_back(model(std::string("models/skydome/") + s.name + ".h3d",
                            {boxPart("skydome", 0, 0, 0, 600, 300, 600, s.colour)}));
    }
    return out;
}

}  // namespace orvocontent
