// What the mesh draw function needs of the renderer's frame: binding a material (with the model's
// material) for a shader context, binding the one-colour debug shader, and the shader combination
// bound now, whose per-object uniforms the draw function writes. The renderer fills these in at its
// start-up, before it registers MeshNode::rendererDraw; while any is null no mesh is drawn.
#pragma once

#include <string>

namespace Heron3D {

class MaterialResource;
struct ShaderCombination;

struct SceneDrawHooks {
    // Renderer::setMaterial (material, model material or null, shader context): false when nothing
    // can be drawn with it.
    bool (*setMaterial)(MaterialResource* material, MaterialResource* modelMaterial,
                        const std::string& shaderContext) = nullptr;
    // Renderer::setShaderComb (colorShader), then commitGeneralUniforms; returns colorShaderColorLoc,
    // the location of the debug shader's "color" uniform.
    int (*bindDebugShader)() = nullptr;
    // Renderer::activeShader: the bound combination, null when none.
    ShaderCombination* (*activeShader)() = nullptr;

    bool complete() const { return setMaterial != nullptr && bindDebugShader != nullptr && activeShader != nullptr; }
};

extern SceneDrawHooks gSceneDrawHooks;

}  // namespace Heron3D
