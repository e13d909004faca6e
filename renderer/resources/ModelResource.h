// The model resource: a model file (".h3d", XML when it begins with '<', the renderer's relaxed
// JSON otherwise) read into a tree of model, mesh and joint node templates with the geometry and
// material resources they use, and, in the JSON form, the model's own materials. Instantiating it
// makes scene nodes under the root.
#pragma once

#include "renderer/resources/Resource.h"

#include <string>

namespace Heron3D {

struct ModelNodeBaseTpl;

struct ModelResData {
    enum List {
        ModelElem = 100,
        ModelGeoResI = 101,
    };
};

class ModelResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& resName, int flags) { return new ModelResource(resName, flags); }

    ModelResource(const std::string& name, int flags);
    ~ModelResource() override;
    ModelResource(const ModelResource&) = delete;
    ModelResource& operator=(const ModelResource&) = delete;

    void initDefault() override;
    void release() override;
    bool load(const char* data, int size) override;
    // Element 100, index 0, parameter 101: the handle of the root Model template's geometry (0 without).
    int getElemParamI(int elem, int elemIdx, int param) override;

    // The root template (an empty template of type 0 until a load made one); null after release.
    ModelNodeBaseTpl* getTemplateRoot() const { return _templateRoot; }

private:
    bool raiseError(const std::string& msg);
    bool loadXML(const char* data, int size);
    bool loadJSON(const char* data, int size);
    // Hangs a new template below `parent`, or makes it the root when there is no parent.
    void attach(ModelNodeBaseTpl* tpl, ModelNodeBaseTpl* parent);

    ModelNodeBaseTpl* _templateRoot = nullptr;
};

}  // namespace Heron3D
