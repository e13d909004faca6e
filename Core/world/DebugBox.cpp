/*
 * Builds a cube node stretched to the box size, colours it through its own material and deletes it
 * with the box.
 */
#include "Core/world/DebugBox.h"

#include "renderer/render_layer/RenderNode.h"
#include "renderer/render_layer/RenderPrimitives.h"

using namespace Orvo;

cDebugBoxPrimitive::cDebugBoxPrimitive(vec3 size, cRenderWorld* world) : mSize(size) {
    mNode = new cRenderNodeModel(world, cRenderPrimitives::cube());
    mNode->setTransform(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, size.x, size.y, size.z);
    cRenderResMaterial material("", 0);
    material.loadDefault();
    // Set after loadDefault, so the colour goes onto the loaded material; 0.2627451 * 255 gives
    // 67.
    material.setUniform("diffuseColor", 0.2627451f, 0.19607843f, 1.0f, 0.0f, true);
    mNode->setMaterial(material);
}

cDebugBoxPrimitive::~cDebugBoxPrimitive() { delete mNode; }
