[[PARAMETERS]]
float4 matDiffuseCol <string desc = "colour";> = {1.0, 0.5, 0.25, 1.0};
float shininess = 0.5;
sampler2D albedoMap = sampler_state { Texture = "textures/white.png"; Address = Clamp; Filter = Bilinear; MaxAnisotropy = 3; };
samplerCube envMap = sampler_state { TexUnit = 7; };
/* block */
[[CONTEXTS]]
context AMBIENT {
  VertexShader = compile VS;
  PixelShader = compile FS;
#ifdef _F07_Translucent
  BlendMode = Blend; ZWriteEnable = false;
#elif defined(_F02_A) && !defined(_F03_B)
  CullMode = None; AlphaToCoverage = 1;
#endif
}
context SHADOWMAP { VertexShader = compile VS; PixelShader = compile FS; ZFunc = LessEqual; }
[[VS]]
#include "common.glsl"
attribute vec3 vertPos;
void main() { gl_Position = vec4(vertPos, 1.0); }
[[FS]]
#ifdef _F05_Tinted
uniform vec4 matDiffuseCol;
#endif
void main() { gl_FragColor = vec4(1.0); }
