// What the C API functions share: the string pool, handle resolution with the error reports, and the
// error values.
#pragma once

#include "renderer/Modules.h"
#include "renderer/resources/Resource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/scene/SceneManager.h"

#include <climits>
#include <limits>
#include <string>

namespace Heron3D {
namespace api {

extern const std::string emptyString;

// "" for null, else a copy of the text in slot `slot` (0 to 3), valid until the next use of the slot.
const std::string& safeStr(const char* text, int slot);

inline Resource* resolveRes(int handle) {
    return Modules::_resourceManager != nullptr ? Modules::resMan().resolveResHandle(handle) : nullptr;
}
inline SceneNode* resolveNode(int handle) {
    return Modules::_sceneManager != nullptr ? Modules::sceneMan().resolveNodeHandle(handle) : nullptr;
}

// The resource of the handle (of `type` when not 0); null with "Invalid resource handle in <func>".
inline Resource* checkRes(int handle, const char* func, int type = 0) {
    Resource* res = resolveRes(handle);
    if (res == nullptr || (type != 0 && res->getType() != type)) {
        Modules::setError("Invalid resource handle in ", func);
        return nullptr;
    }
    return res;
}

// The node of the handle (of `type` when not 0); null with "Invalid node handle in <func>".
inline SceneNode* checkNode(int handle, const char* func, int type = 0) {
    SceneNode* node = resolveNode(handle);
    if (node == nullptr || (type != 0 && node->getType() != type)) {
        Modules::setError("Invalid node handle in ", func);
        return nullptr;
    }
    return node;
}

// Only the root may be the parent; false with "Invalid handle, only RootHandle is allowed<func>".
inline bool checkRootParent(int parent, const char* func) {
    if (parent != RootNode || Modules::_sceneManager == nullptr) {
        Modules::setError("Invalid handle, only RootHandle is allowed", func);
        return false;
    }
    return true;
}

const int kErrorInt = INT_MIN;
const float kErrorFloat = std::numeric_limits<float>::quiet_NaN();

}  // namespace api
}  // namespace Heron3D
