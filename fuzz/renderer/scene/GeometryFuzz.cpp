// Arbitrary bytes through the "H3DG" reader; a geometry that loads is then skinned, morphed and ray
// cast on the CPU through a model over all of its vertices and indices.
#include "SceneFuzzSupport.h"

#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <cstdlib>
#include <vector>

using namespace Heron3D;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scenefuzz::init();
    ResourceManager& rm = Modules::resMan();
    GeometryResource* geo = static_cast<GeometryResource*>(
        rm.resolveResHandle(rm.addResource(ResourceTypes::Geometry, "fuzz.geo", 0, false)));
    // An exact-size copy, so that a read past the end is caught.
    std::vector<char> bytes(data, data + size);
    const bool loaded = geo->load(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()));
    if (!loaded && geo->getVertCount() != 0) abort();  // a failed load leaves no data

    if (loaded && geo->getVertCount() != 0) {
        ModelNodeTpl tpl("model", geo);
        tpl.softwareSkinning = true;
        tpl.children.push_back(
            new MeshNodeTpl("mesh", nullptr, 4, 0, geo->getIndexCount(), 0, geo->getVertCount() - 1));
        const uint32_t joints = uint32_t(geo->getJoints().size());
        for (uint32_t j = 0; j < joints && j < 4; ++j) {
            JointNodeTpl* joint = new JointNodeTpl("joint", j);
            joint->rot = Vec3f(10.0f * float(j + 1), 0.0f, 5.0f);
            tpl.children.push_back(joint);
        }
        SceneManager& sm = Modules::sceneMan();
        ModelNode* model = static_cast<ModelNode*>(sm.resolveNodeHandle(ModelNode::parseNode(tpl, nullptr)));
        if (model != nullptr) {
            model->setMorphParam("", 0.5f);
            model->update(3);
            sm.updateNodes();
            model->getBBox();
            sm.castRay(Vec3f(0.1f, 0.2f, 100.0f), Vec3f(0.0f, 0.0f, -200.0f), 0);
            sm.castRay(Vec3f(100.0f, 0.3f, 0.1f), Vec3f(-200.0f, 0.0f, 0.0f), 1);
            sm.removeNode(*model);
        }
        geo->mapStream(GeometryResData::GeometryElem, 0, GeometryResData::GeoVertPosStream, true, true);
        geo->unmapStream();
        geo->reupload();
    }
    geo->unload();
    scenefuzz::endRun();
    return 0;
}
