[[PARAMETERS]][[CONTEXTS]]
#ifdef _F01_X
context A { VertexShader = compile C; PixelShader = compile C; }
#else
#endif
[[C]]
#include "fuzz.glsl"
_F01_X _F32_Y
