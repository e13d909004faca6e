[[PARAMETERS]]
// The particle texture; the particle kit binds its own textures to unit 0 for each run of quads.
sampler2D albedoMap = sampler_state
{
	TexUnit = 0;
	Address = Wrap;
	Filter = Bilinear;
};

[[CONTEXTS]]
// The kit sets the blend factors of every layer itself; depth writes stay off for particles.
context TRANSLUCENT
{
	VertexShader = compile VS_PARTICLE;
	PixelShader = compile FS_PARTICLE;
	ZWriteEnable = false;
	CullMode = None;
	BlendMode = AddBlended;
}

[[VS_PARTICLE]]
// Particle quads arrive in world space: position (w = 1), colour and texture coordinates.
uniform mat4 viewProjMat;
attribute vec4 vertPos;
attribute vec4 color0;
attribute vec2 texCoords0;
varying vec4 vColor;
varying vec2 vTexCoords;

void main() {
	vColor = color0;
	vTexCoords = texCoords0;
	gl_Position = viewProjMat * vec4(vertPos.xyz, 1.0);
}

[[FS_PARTICLE]]
precision mediump float;
uniform sampler2D albedoMap;
varying vec4 vColor;
varying vec2 vTexCoords;

void main() {
	gl_FragColor = texture2D(albedoMap, vTexCoords) * vColor;
}
