/*
 * Writes the speed-line effects: a shader and two models of thin boxes, one for the roadside and
 * one close around a car. Each set is gathered as a list of boxes, then stored as a geometry file
 * and an XML model that draws them all as one mesh. The models name the shader through the same
 * constant that its stored path ends in.
 */
#include "tools/content/RunViewContent.h"

#include <sstream>
#include <vector>

namespace orvocontent {

namespace {

const char* const kShaderName = "speed_lines.shader";

// One sub-mesh over every streak, with the streak material.
std::string streaksModelXml(const std::string& geometry, const char* mesh, size_t streaks) {
    // A box counts 36 indices and 24 vertices, and vertREnd is inclusive: the 18 roadside streaks
    // give 648 and 431. At least one streak is needed, as the unsigned 24 * 0 - 1 would wrap.
    std::ostringstream out;
    out << "<Model name=\"$path_and_name$\" geometry=\"" << geometry << "\">\n"
        << "  <Mesh name=\"" << mesh << "\" material=\"$path_and_name$#lines\" batchStart=\"0\" batchCount=\""
        << 36 * streaks << "\" vertRStart=\"0\" vertREnd=\"" << 24 * streaks - 1 << "\"/>\n"
        << "  <Materials>\n    <Material name=\"lines\">\n      <Shader source=\"" << kShaderName << "\"/>\n"
        << "    </Material>\n  </Materials>\n</Model>\n";
    return out.str();
}

void addStreaks(FileMap& files, const std::string& path, const char* mesh, const std::vector<sBoxPart>& streaks) {
    const std::string geometry = geometryPathOf(path);
    files[geometry] = partsGeometry(streaks);
    files[path] = streaksModelXml(geometry, mesh, streaks.size());
}

sBoxPart streak(float x, float y, float z, float halfLength) {
    return boxPart("streak", x, y, z, 0.02f, 0.02f, halfLength, Rgb{1.0f, 1.0f, 1.0f});
}

}  // namespace

// vAlong is the model's own z, taken before worldMat, so the dashes move along with the node. step
// lights the part of fract from 0.375 up: 0.625 * 4 = 2.5 units.
std::string speedLinesShader() {
    return R"([[PARAMETERS]]
float4 diffuseColor = {0.0, 0.0, 0.0, 1.0};
float4 time = {0.0, 0.0, 0.0, 0.0};

[[CONTEXTS]]
context TRANSLUCENT
{
	VertexShader = compile VS_LINES;
	PixelShader = compile FS_LINES;
	ZWriteEnable = false;
	BlendMode = Add;
}

[[VS_LINES]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
varying float vAlong;
void main() {
	vAlong = vertPos.z;
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
}

[[FS_LINES]]
precision mediump float;
uniform vec4 diffuseColor;
uniform vec4 time;
varying float vAlong;
void main() {
	// Dashes 2.5 long every 4, moving 30 a second towards the viewer (+z).
	float dash = step(0.375, fract((vAlong - 30.0 * time.x) * 0.25));
	gl_FragColor = vec4(diffuseColor.rgb * (0.7 * dash), 1.0);
}
)";
}

void addRunViewContent(FileMap& files) {
    files[std::string("engine/heron3d/shaders/") + kShaderName] = speedLinesShader();
    // Beside the road and above the traffic, where the chase camera sees them at the picture's sides.
    std::vector<sBoxPart> side;
    const float xs[] = {2.9f, 3.5f, 4.2f};
    const float ys[] = {0.4f, 1.3f, 2.4f};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // The remainder spreads the centres over z = -6, -12, -18 and -24: i = 1, j = 1 gives
            // 3 and so -24.
            const float z = -6.0f - 6.0f * static_cast<float>((i + 2 * j) % 4);
            side.push_back(streak(-xs[i], ys[j], z, 4.0f + static_cast<float>(j)));
            // The right side sits 3 further ahead, takes the next height and varies its length
            // with i, so it does not mirror the left.
            side.push_back(streak(xs[i], ys[(j + 1) % 3], z - 3.0f, 4.0f + static_cast<float>(i)));
        }
    }
    addStreaks(files, "models/effects/speed_lines_side.h3d", "speed_lines_side", side);
    // Close around a car: along its sides and over its roof.
    std::vector<sBoxPart> car;
    // Left streaks run at height 0.5, right ones at 0.8.
    for (float x : {-0.9f, -0.7f, 0.7f, 0.9f}) car.push_back(streak(x, 0.5f + 0.3f * (x > 0.0f ? 1.0f : 0.0f), 0.5f, 2.0f));
    car.push_back(streak(-0.2f, 1.4f, 1.0f, 1.5f));
    car.push_back(streak(0.2f, 1.4f, 1.5f, 1.5f));
    addStreaks(files, "models/effects/speed_lines_car.h3d", "speed_lines_car", car);
}

}  // namespace orvocontent
