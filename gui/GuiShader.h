// Shader materials of the GUI: resources (type 4) that the renderer makes
// current before drawing. The GLES2 form is cGuiShaderGLES20.
#pragma once

#include "gui/resources/GuiResource.h"

namespace Orvo {

class cGuiMaterial : public cGuiResource {
public:
    using cGuiResource::cGuiResource;
};

class cGuiShader : public cGuiMaterial {
public:
    explicit cGuiShader(const char* name) : cGuiMaterial(eGuiResourceType::Shader, name) {}
};

}  // namespace Orvo
