// Arbitrary bytes through the model reader (XML when they begin with '<', relaxed JSON otherwise,
// with embedded materials); a model that loads is instantiated, updated, bounded and ray cast, then
// removed.
#include "SceneFuzzSupport.h"

#include "renderer/scene/ModelNode.h"

#include <vector>

using namespace Heron3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scenefuzz::init();
    ResourceManager& rm = Modules::resMan();
    ModelResource* res = static_cast<ModelResource*>(
        rm.resolveResHandle(rm.addResource(ResourceTypes::Model, "models/fuzz.h3d", 0, false)));
    std::vector<char> bytes(data, data + size);
    res->load(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
    res->getElemParamI(ModelResData::ModelElem, 0, ModelResData::ModelGeoResI);
    Modules::getError();

    SceneManager& sm = Modules::sceneMan();
    SceneNode* node = sm.resolveNodeHandle(ModelNode::addNodes(nullptr, *res));
    if (node != nullptr) {
        ModelNode* model = static_cast<ModelNode*>(node);
        model->update(3);
        sm.updateNodes();
        model->getBBox();
        sm.castRay(Vec3f(0.0f, 0.0f, 10.0f), Vec3f(0.0f, 0.0f, -20.0f), 0);
        model->setFlags(SceneNodeFlags::Unbounded, true);
        sm.removeNode(*model);
    }
    res->unload();
    scenefuzz::endRun();
    return 0;
}
