// What the scene manager asks of particular node kinds: child lists, parents and the material order
// key. No node kind with children or materials exists yet.
#include "renderer/scene/SceneNode.h"

namespace Heron3D {

std::vector<SceneNode*>* getChildNodes(SceneNode& node) { return nullptr; }

SceneNode* getParentNode(const SceneNode& node) { return nullptr; }

uint32_t materialOrderKey(const SceneNode& node) { return 0; }

}  // namespace Heron3D
