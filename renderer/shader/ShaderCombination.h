// One GPU program of a shader: a shader's code sections compiled for one combination of shader flags,
// with the locations of the engine's uniforms and of the shader's own samplers and uniforms. The
// renderer binds combinations; the shader resource compiles them through createShaderComb.
#pragma once

#include <cstdint>
#include <vector>

namespace Heron3D {

struct ShaderCombination {
    uint32_t combMask = 0;         // the requested flag mask AND the program's flags
    uint32_t deviceShader = 0;     // 0 when compilation failed
    uint32_t lastUpdateStamp = 0;  // the renderer's shader stamp when the engine uniforms were last set

    // Engine uniforms (-1 when the program lacks one).
    int uni_frameBufSize = -1;
    int uni_viewMat = -1, uni_viewMatInv = -1, uni_projMat = -1, uni_viewProjMat = -1, uni_viewProjMatInv = -1;
    int uni_viewerPos = -1;
    int uni_worldMat = -1, uni_worldNormalMat = -1, uni_nodeId = -1;
    int uni_skinMatRows = -1;
    int uni_lightPos = -1, uni_lightDir = -1, uni_lightColor = -1;
    int uni_shadowSplitDists = -1, uni_shadowMats = -1, uni_shadowMapSize = -1, uni_shadowBias = -1;
    int uni_parPosArray = -1, uni_parSizeAndRotArray = -1, uni_parColorArray = -1;
    int uni_olayColor = -1;

    // In the order of the shader's sampler and uniform lists; -1 where the program lacks one.
    std::vector<int> customSamplerLocs;
    std::vector<int> customUniformLocs;
};

// Compiles and links the two sources into a device shader, stores it in the combination and binds it;
// points the sampler "shadowMap" (when present) at the last texture unit and reads the engine uniform
// locations. False (the combination's shader is then 0 and the device's shader log says why) when the
// device refuses the sources or there is no device.
bool createShaderComb(const char* vertexShader, const char* fragmentShader, ShaderCombination& comb);

// Destroys the combination's device shader (0 afterwards).
void releaseShaderComb(ShaderCombination& comb);

}  // namespace Heron3D
