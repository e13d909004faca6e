// The test build's scene state: a checker-textured box under a fixed camera,
// drawn every frame through the render layer.
#pragma once

namespace gametest {

// Registers the state "testscene" with the engine's state manager (it is
// entered at the next update when it is the first registered). False
// without an engine or when its content cannot be written.
bool installTestScene();
// Frames in which the state drew its scene.
int sceneFramesDrawn();

}  // namespace gametest
