// Base of every file-backed renderer object (models, geometry, animations, materials, shader code,
// shaders, textures, pipelines, particle effects): type, shared name, handle, reference counts, load
// state, and the numbered element and parameter access that the C API reaches. The counted pointer
// SmartResPtr holds the references resources and scene nodes keep on each other.
#pragma once

#include "Core/diagnostics/Validation.h"

#include <string>

namespace Heron3D {

// Resource handles of the C API: 1-based slot numbers of the resource manager, 0 meaning none.
typedef int ResHandle;

struct ResourceTypes {
    enum List {
        Undefined = 0,
        Model = 1,  // "Model" (scene graph files)
        Geometry = 2,
        Animation = 3,
        Material = 4,
        Code = 5,
        Shader = 6,
        Texture = 7,
        Pipeline = 8,
        ParticleEffect = 101,  // "Pyro"
    };
};

struct ResourceFlags {
    enum Flags {
        NoQuery = 1,  // hidden from the loader's unloaded-resource query
    };
};

class ResourceManager;

class Resource {
public:
    Resource(int type, const std::string& name, int flags);

    // Slot order of the virtual operations: destructor, clone, initDefault, release, load, reupload,
    // then the element operations.
    virtual ~Resource();
    // A copy of the resource for the manager to add and rename; null (with a debug message) for kinds
    // that cannot be copied.
    virtual Resource* clone();
    // Sets the kind's fields to their empty default state.
    virtual void initDefault();
    // Drops the references (every SmartResPtr it holds), GPU objects and parsed data of the resource.
    // The manager deletes released resources in any order, so nothing may stay referenced.
    virtual void release();
    // Accepts data once: false when already loaded, or (with a warning, and never offered to the
    // loader again) when there are no data. Each kind calls this first and then parses.
    virtual bool load(const char* data, int size);
    // Rebuilds GPU objects after a context loss; false when the resource must be loaded again from its
    // file.
    virtual bool reupload();

    virtual int getElemCount(int elem);
    virtual int getElemParamI(int elem, int elemIdx, int param);
    virtual void setElemParamI(int elem, int elemIdx, int param, int value);
    virtual float getElemParamF(int elem, int elemIdx, int param, int compIdx);
    virtual void setElemParamF(int elem, int elemIdx, int param, int compIdx, float value);
    virtual const char* getElemParamStr(int elem, int elemIdx, int param);
    virtual void setElemParamStr(int elem, int elemIdx, int param, const char* value);
    virtual void* mapStream(int elem, int elemIdx, int stream, bool read, bool write);
    virtual void unmapStream();

    // release(), initDefault(), not loaded. Handle and counts stay; the loader offers the resource again
    // unless it is hidden from the query.
    void unload();
    // The first index of `elem` whose string parameter `param` equals `value` exactly; -1 when none.
    int findElem(int elem, int param, const char* value);

    int getType() const { return _type; }
    const std::string& getName() const { return _name; }
    ResHandle getHandle() const { return _handle; }
    int getFlags() const { return _flags; }
    bool isLoaded() const { return _loaded; }
    bool isSkipQuery() const { return _skipQuery; }
    unsigned getInternalRefCount() const { return _internalRefCount; }
    unsigned getApiRefCount() const { return _apiRefCount; }

    // Internal references (SmartResPtr, resources, scene nodes). A release below 0 is ignored (a
    // validation build remembers it: some holder's reference went uncounted, and the resource could
    // have been freed under it).
    void addRef() { ++_internalRefCount; }
    void subRef() {
        if (_internalRefCount > 0) {
            --_internalRefCount;
        } else {
#if ORVO_VALIDATE
            ++_unbalancedReleases;
#endif
        }
    }

protected:
    int _type;                   // resource type id, fixed at construction
    std::string _name;           // shared name, may be empty
    ResHandle _handle;           // 1-based slot number, 0 until added
    int _flags;                  // flags given at creation (bit 0 hides from the query; others per kind)
    unsigned _internalRefCount;  // references by resources and nodes
    unsigned _apiRefCount;       // references by C API users
    bool _loaded;                // load has accepted data
    bool _skipQuery;             // never offered by queryUnloadedResource
#if ORVO_VALIDATE
    unsigned _unbalancedReleases = 0;  // releases of an internal reference that was not there
#endif

    friend class ResourceManager;
    friend struct ResourceManagerProbe;  // the validation tests' hook
};

// A pointer to a resource that counts one internal reference on its target while it points at it.
template <class T>
class SmartResPtr {
public:
    SmartResPtr(T* ptr = nullptr) : _ptr(ptr) { addRef(); }
    SmartResPtr(const SmartResPtr& other) : _ptr(other._ptr) { addRef(); }
    ~SmartResPtr() { subRef(); }

    SmartResPtr& operator=(const SmartResPtr& other) { return *this = other._ptr; }
    SmartResPtr& operator=(T* ptr) {
        // Release the old target first, then count the new one.
        subRef();
        _ptr = ptr;
        addRef();
        return *this;
    }

    T* operator->() const { return _ptr; }
    T& operator*() const { return *_ptr; }
    operator T*() const { return _ptr; }
    T* getPtr() const { return _ptr; }
    void reset() { *this = nullptr; }

private:
    void addRef() {
        if (_ptr) static_cast<Resource*>(_ptr)->addRef();
    }
    void subRef() {
        if (_ptr) static_cast<Resource*>(_ptr)->subRef();
    }

    T* _ptr;
};

typedef SmartResPtr<Resource> PResource;

}  // namespace Heron3D
