/*
 * Supplies the fallback behaviour a resource kind gets for whatever it does not override. load
 * moves an object into the loaded state once, and unload takes it back through the kind's own
 * release and initDefault. The element accessors here report an error through Modules::setError
 * and return a neutral value, while findElem is built on whichever accessors the kind overrides.
 */
#include "renderer/resources/Resource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"

#include <climits>
#include <cstring>
#include <limits>

namespace Heron3D {

// _skipQuery starts from the flag but is kept apart from _flags, because load can set it later.
Resource::Resource(int type, const std::string& name, int flags)
    : _type(type),
      _name(name),
      _handle(0),
      _flags(flags),
      _internalRefCount(0),
      _apiRefCount(0),
      _loaded(false),
      _skipQuery((flags & ResourceFlags::NoQuery) != 0) {}

Resource::~Resource() {}

Resource* Resource::clone() {
    Modules::log().writeDebugInfo("Resource cloning not implemented for type %i", _type);
    return nullptr;
}

void Resource::initDefault() {}

void Resource::release() {}

bool Resource::load(const char* data, int size) {
    if (_loaded) return false;
    if (data != nullptr && size > 0) {
        _loaded = true;
        return true;
    }
    Modules::log().writeWarning("Resource '%s' of type %i: No data loaded (file not found?)", _name.c_str(), _type);
    // unload does not clear this, so the resource stays out of the unloaded query from here on.
    _skipQuery = true;
    return false;
}

bool Resource::reupload() { return true; }

int Resource::getElemCount(int elem) {
    Modules::setError("Invalid elem in h3dGetResElemCount");
    return 0;
}

int Resource::getElemParamI(int elem, int elemIdx, int param) {
    Modules::setError("Invalid elem or param in h3dGetResParamI");
    return INT_MIN;
}

void Resource::setElemParamI(int elem, int elemIdx, int param, int value) {
    Modules::setError("Invalid elem or param in h3dSetResParamI");
}

float Resource::getElemParamF(int elem, int elemIdx, int param, int compIdx) {
    Modules::setError("Invalid elem, param or component in h3dGetResParamF");
    // NaN compares unequal even to itself, so callers must test for it with an isnan check.
    return std::numeric_limits<float>::quiet_NaN();
}

void Resource::setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) {
    Modules::setError("Invalid elem, param or component in h3dSetResParamF");
}

const char* Resource::getElemParamStr(int elem, int elemIdx, int param) {
    Modules::setError("Invalid elem or param in h3dGetResParamStr");
    return "";
}

void Resource::setElemParamStr(int elem, int elemIdx, int param, const char* value) {
    Modules::setError("Invalid elem or param in h3dSetResParamStr");
}

void* Resource::mapStream(int elem, int elemIdx, int stream, bool read, bool write) {
    Modules::setError("Invalid operation in h3dMapResStream");
    return nullptr;
}

void Resource::unmapStream() { Modules::setError("Invalid operation by h3dUnmapResStream"); }

void Resource::unload() {
    // Must come before initDefault, which would overwrite the fields that release still needs.
    release();
    initDefault();
    _loaded = false;
}

// A null value searches for "". An elem that falls through to the base getElemCount gives a count
// of 0, hence -1 with the error set.
int Resource::findElem(int elem, int param, const char* value) {
    if (value == nullptr) value = "";
    const int count = getElemCount(elem);
    for (int i = 0; i < count; ++i) {
        const char* s = getElemParamStr(elem, i, param);
        if (s != nullptr && std::strcmp(s, value) == 0) return i;
    }
    return -1;
}

}  // namespace Heron3D
