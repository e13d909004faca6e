// The renderer's three default textures "$Tex2D" (white), "$TexCube" (black) and "$Tex3D" (white,
// only with 3D texture support): shader samplers without a texture of their own show them. The module
// set makes them once at start-up and refills them after a loss of the GL context.
#pragma once

namespace Heron3D {

// Makes, fills and adds the default textures to the resource manager (one internal reference each, so
// that they are never released). Needs the render device and the resource manager.
void createDefaultTextures();

// After the device has forgotten its GL objects: makes the shared default objects of the texture class
// anew, then re-creates and refills each default texture found by name (handles stay).
void resetDefaultTextures();

}  // namespace Heron3D
