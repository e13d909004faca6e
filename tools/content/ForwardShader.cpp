#include "tools/content/ForwardShader.h"

namespace orvocontent {

std::string forwardShader() {
    return R"([[PARAMETERS]]
float4 matDiffuseCol = {0.8, 0.8, 0.8, 1.0};
float4 matAmbientCol = {0.1, 0.1, 0.1, 1.0};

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
void main() {
	gl_FragColor = matAmbientCol;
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
