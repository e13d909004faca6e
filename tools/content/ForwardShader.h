// The forward shader shared by the host scene's content and the renderer's frame tests: one text, so
// what the tests prove about the shadowed sun is what the host draws.
#pragma once

#include <string>

namespace orvocontent {

// Contexts SHADOWMAP (depth only), AMBIENT (matAmbientCol, plus matDiffuseCol lit by the scene's
// environment when the pipeline links its global material: the sky's and the ground's ambient by the
// normal's height, the sun "sunColor" towards "sunDirection" and "sunBackColor" away from it, then the
// fog "fogColor" by (distance x fogDensity.x) ^ fogDensity.y; without the link all of these are 0 and
// the pass is matAmbientCol alone) and LIGHTING (added: matDiffuseCol x the
// light's colour x N.L, darkened where the shadow map is nearer to the light). The shader compares
// the shadow depth itself unless the fragment preamble defines HW_SHADOW (then the lookup is a shadow
// sampler and needs GL_EXT_shadow_samplers). The fixed-box projection of a directional light maps the
// depth nearest to the light to +1, so the shadow pass and the lookup flip z; materials with the flag
// "_F01_SplitShadows" take the split maps of spot lights (standard depth, the split chosen by view
// distance) instead.
std::string forwardShader();

}  // namespace orvocontent
