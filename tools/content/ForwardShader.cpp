/*
 * Holds a whole effect as one raw string: parameter defaults, a table of contexts, and the GLSL
 * sections those contexts name. AMBIENT and LIGHTING share VS_GENERAL, so both passes place a
 * vertex by the same expression, and LIGHTING adds its colour without writing depth. VS_SHADOW and
 * FS_LIGHTING are coupled too: what the first stores as depth, the second must recompute in the
 * same convention, under the same flag.
 */
#include "tools/content/ForwardShader.h"

namespace orvocontent {

// collectionBoxShader() in GarageContent.cpp patches this text by exact match on the
// "[[PARAMETERS]]" line, the matAmbientCol uniform line and the tab-indented "vec4 ambient =
// matAmbientCol;". If one of them is reworded or re-indented here, that replacement silently does
// nothing.
std::string forwardShader() {
    // Without the split flag, a depth of +1 at the light is flipped to -1 and stored as 0; the
    // lookup gets 0.5 - 0.5 * 1 = 0 as well, so a flip on one side alone would invert the shadows.
    // That branch does not divide by w, so it needs an affine matrix. The split tests overwrite
    // each other in turn and need ascending distances. A fully shadowed face keeps 0.25 of its
    // light.
    return R"([[PARAMETERS]]
float4 matDiffuseCol = {0.8, 0.8, 0.8, 1.0};
float4 matAmbientCol = {0.1, 0.1, 0.1, 1.0};
// The scene's environment (the pipeline's global material); all 0, the ambient pass is matAmbientCol alone.
float4 sunDirection = {0.0, 1.0, 0.0, 0.0};
float4 sunColor = {0.0, 0.0, 0.0, 0.0};
float4 sunBackColor = {0.0, 0.0, 0.0, 0.0};
float4 lightAmbientTop = {0.0, 0.0, 0.0, 0.0};
float4 lightAmbientBottom = {0.0, 0.0, 0.0, 0.0};
float4 fogDensity = {0.0, 1.0, 0.0, 0.0};
float4 fogColor = {1.0, 1.0, 1.0, 0.0};

[[CONTEXTS]]
context SHADOWMAP
{
	VertexShader = compile VS_SHADOW;
	PixelShader = compile FS_SHADOW;
}
context AMBIENT
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_AMBIENT;
}
context LIGHTING
{
	VertexShader = compile VS_GENERAL;
	PixelShader = compile FS_LIGHTING;
	ZWriteEnable = false;
	BlendMode = Add;
}

[[VS_SHADOW]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
void main() {
	gl_Position = viewProjMat * worldMat * vec4(vertPos, 1.0);
#ifndef _F01_SplitShadows
	// The fixed-box projection maps the depth nearest to the light to +1.
	gl_Position.z = -gl_Position.z;
#endif
}

[[FS_SHADOW]]
void main() {
	gl_FragColor = vec4(1.0);
}

[[VS_GENERAL]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
attribute vec3 normal;
varying vec3 vPos;
varying vec3 vNormal;
void main() {
	vec4 p = worldMat * vec4(vertPos, 1.0);
	vPos = p.xyz;
	vNormal = mat3(worldMat[0].xyz, worldMat[1].xyz, worldMat[2].xyz) * normal;
	gl_Position = viewProjMat * p;
}

[[FS_AMBIENT]]
precision highp float;
uniform vec4 matAmbientCol;
uniform vec4 matDiffuseCol;
uniform vec4 sunDirection;
uniform vec4 sunColor;
uniform vec4 sunBackColor;
uniform vec4 lightAmbientTop;
uniform vec4 lightAmbientBottom;
uniform vec4 fogDensity;
uniform vec4 fogColor;
uniform vec3 viewerPos;
varying vec3 vPos;
varying vec3 vNormal;
void main() {
	vec4 ambient = matAmbientCol;
	// The environment's light: the sky's ambient from above, the ground's from below, the sun (which
	// casts no shadow here) and its back light on the faces turned away from it.
	vec3 n = normalize(vNormal);
	float toSun = dot(n, sunDirection.xyz);
	vec3 light = mix(lightAmbientBottom.rgb, lightAmbientTop.rgb, 0.5 + 0.5 * n.y) + sunColor.rgb * max(toSun, 0.0) +
		sunBackColor.rgb * max(-toSun, 0.0);
	vec3 colour = ambient.rgb + matDiffuseCol.rgb * light;
	// Fog thickens with the distance: (distance / fog distance) ^ curve power.
	float fog = 0.0;
	if (fogDensity.x > 0.0) fog = clamp(pow(length(vPos - viewerPos) * fogDensity.x, max(fogDensity.y, 0.01)), 0.0, 1.0);
	gl_FragColor = vec4(mix(colour, fogColor.rgb, fog), ambient.a);
}

[[FS_LIGHTING]]
precision highp float;
uniform vec4 matDiffuseCol;
uniform vec4 lightDir;
uniform vec3 lightColor;
uniform mat4 shadowMats[4];
uniform vec4 shadowSplitDists;
uniform mat4 viewMat;
uniform float shadowBias;
#ifdef HW_SHADOW
uniform sampler2DShadow shadowMap;
#else
uniform sampler2D shadowMap;
#endif
varying vec3 vPos;
varying vec3 vNormal;
void main() {
	vec3 n = normalize(vNormal);
	float ndl = max(dot(n, -lightDir.xyz), 0.0);
#ifdef _F01_SplitShadows
	float dist = -(viewMat * vec4(vPos, 1.0)).z;
	mat4 m = shadowMats[0];
	if (dist > shadowSplitDists.x) m = shadowMats[1];
	if (dist > shadowSplitDists.y) m = shadowMats[2];
	if (dist > shadowSplitDists.z) m = shadowMats[3];
	vec4 sc = m * vec4(vPos, 1.0);
	sc.xyz /= sc.w;
	float ref = clamp(sc.z * 0.5 + 0.5 - shadowBias, 0.0, 1.0);
#else
	vec4 sc = shadowMats[0] * vec4(vPos, 1.0);
	float ref = clamp(0.5 - 0.5 * sc.z - shadowBias, 0.0, 1.0);
#endif
#ifdef HW_SHADOW
	float lit = shadow2DEXT(shadowMap, vec3(sc.xy, ref));
#else
	float lit = ref <= texture2D(shadowMap, sc.xy).r ? 1.0 : 0.0;
#endif
	gl_FragColor = vec4(matDiffuseCol.rgb * lightColor * ndl * (0.25 + 0.75 * lit), 1.0);
}
)";
}

}  // namespace orvocontent
