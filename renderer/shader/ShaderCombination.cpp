/*
 * Turns a pair of shader sources into a device program and back into nothing, through the global
 * device gRDI. Creation stores the program's handle, binds it, assigns the shadow map unit and
 * then looks up the engine uniforms by name, so that drawing can use stored locations. Release
 * destroys the program and zeroes the handle, so a repeated release does nothing.
 */
#include "renderer/shader/ShaderCombination.h"

#include "renderer/device/RenderDevice.h"

namespace Heron3D {

bool createShaderComb(const char* vertexShader, const char* fragmentShader, ShaderCombination& comb) {
    // Cleared before the checks, so both failure returns leave 0, which releaseShaderComb skips.
    comb.deviceShader = 0;
    if (gRDI == nullptr) return false;
    const uint32_t shader = gRDI->createShader(vertexShader, fragmentShader);
    if (shader == 0) return false;
    comb.deviceShader = shader;
    // Bound before the sampler is set, since setShaderSampler is given a location but no shader.
    gRDI->bindShader(shader);

    const int shadowMapLoc = gRDI->getShaderSamplerLoc(shader, "shadowMap");
    // Units count from 0: of 16 units the shadow map gets unit 15.
    if (shadowMapLoc >= 0) gRDI->setShaderSampler(shadowMapLoc, gRDI->getCaps().textureUnits - 1);

    auto loc = [shader](const char* name) { return gRDI->getShaderConstLoc(shader, name); };
    comb.uni_frameBufSize = loc("frameBufSize");
    comb.uni_viewMat = loc("viewMat");
    comb.uni_viewMatInv = loc("viewMatInv");
    comb.uni_projMat = loc("projMat");
    comb.uni_viewProjMat = loc("viewProjMat");
    comb.uni_viewProjMatInv = loc("viewProjMatInv");
    comb.uni_viewerPos = loc("viewerPos");
    comb.uni_worldMat = loc("worldMat");
    comb.uni_worldNormalMat = loc("worldNormalMat");
    comb.uni_nodeId = loc("nodeId");
    comb.uni_skinMatRows = loc("skinMatRows[0]");
    comb.uni_lightPos = loc("lightPos");
    comb.uni_lightDir = loc("lightDir");
    comb.uni_lightColor = loc("lightColor");
    comb.uni_shadowSplitDists = loc("shadowSplitDists");
    comb.uni_shadowMats = loc("shadowMats");
    comb.uni_shadowMapSize = loc("shadowMapSize");
    comb.uni_shadowBias = loc("shadowBias");
    comb.uni_parPosArray = loc("parPosArray");
    comb.uni_parSizeAndRotArray = loc("parSizeAndRotArray");
    comb.uni_parColorArray = loc("parColorArray");
    comb.uni_olayColor = loc("olayColor");
    return true;
}

void releaseShaderComb(ShaderCombination& comb) {
    if (gRDI != nullptr && comb.deviceShader != 0) gRDI->destroyShader(comb.deviceShader);
    comb.deviceShader = 0;
}

}  // namespace Heron3D
