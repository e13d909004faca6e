[[PARAMETERS]]
// Colour at the lowest and at the highest terrain point (node-space height 0 and 1).
float4 matLowColor = {0.2, 0.35, 0.15, 1.0};
float4 matHighColor = {0.85, 0.85, 0.8, 1.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_TERRAIN;
	PixelShader = compile FS_TERRAIN;
}

[[VS_TERRAIN]]
// One terrain block: vertPos holds the block mesh's grid position (x, 0, z in 0..1), terHeight the
// node-space height of the vertex, terBlockParams the block's corner (x, y) and side (z, w).
uniform mat4 viewProjMat;
uniform mat4 worldMat;
uniform vec4 terBlockParams;
attribute vec3 vertPos;
attribute float terHeight;
varying float vHeight;

void main() {
	vHeight = terHeight;
	vec4 pos = vec4(vertPos.x * terBlockParams.z + terBlockParams.x, terHeight,
	                vertPos.z * terBlockParams.z + terBlockParams.y, 1.0);
	gl_Position = viewProjMat * worldMat * pos;
}

[[FS_TERRAIN]]
precision mediump float;
uniform vec4 matLowColor;
uniform vec4 matHighColor;
varying float vHeight;

void main() {
	gl_FragColor = mix(matLowColor, matHighColor, clamp(vHeight, 0.0, 1.0));
}
