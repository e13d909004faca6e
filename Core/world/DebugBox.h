// A coloured wire box in a render world, for the game's trigger-like actors.
#pragma once

#include "Core/math/Math.h"

namespace Orvo {
class cRenderNodeModel;
class cRenderWorld;
}  // namespace Orvo

class cDebugBoxPrimitive {
public:
    // The unit wire cube scaled to `size`, with a material of its own in (67, 50, 255).
    cDebugBoxPrimitive(Orvo::vec3 size, Orvo::cRenderWorld* world);
    ~cDebugBoxPrimitive();
    cDebugBoxPrimitive(const cDebugBoxPrimitive&) = delete;
    cDebugBoxPrimitive& operator=(const cDebugBoxPrimitive&) = delete;

    const Orvo::vec3& getSize() const { return mSize; }
    Orvo::cRenderNodeModel* getRenderNode() const { return mNode; }

private:
    Orvo::vec3 mSize;
    Orvo::cRenderNodeModel* mNode = nullptr;  // owned
};
