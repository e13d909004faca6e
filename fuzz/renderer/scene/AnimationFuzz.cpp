// Arbitrary bytes through the "H3DA" reader; an animation that loads is then played on nodes named
// like its first two entities, at times from the input, through one and through several stages.
#include "SceneFuzzSupport.h"

#include "renderer/ModulesConfig.h"
#include "renderer/scene/AnimationController.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Heron3D;

namespace {

// Plays a loaded animation on a parent and child node whose names are cut from the raw input where
// the first two entities keep theirs, so that tracks have nodes to match. The controller gets both
// nodes first, then stages, then times, and animates after each change of time. Nodes are declared
// before the controller and so outlive it.
class Node : public IAnimatableNode {
public:
    Node(const std::string& name, Node* parent) : _name(name), _parent(parent) {}
    const std::string& getANName() override { return _name; }
    IAnimatableNode* getANParent() override { return _parent; }
    Matrix4f& getANRelTransRef() override { return _rel; }

private:
    std::string _name;
    Node* _parent;
    Matrix4f _rel;
};

std::string entityName(const std::vector<char>& bytes, size_t offset) {
    // The whole 256-byte field must be present; strnlen then copes with a name that fills it
    // without a NUL.
    if (bytes.size() < offset + 256) return "none";
    const char* field = bytes.data() + offset;
    return std::string(field, strnlen(field, 256));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    scenefuzz::init();
    std::vector<char> bytes(data, data + size);
    AnimationResource anim("fuzz.anim", 0);
    if (anim.load(bytes.empty() ? nullptr : bytes.data(), int(bytes.size()))) {
        for (const AnimResEntity& e : anim.getEntities())
            if (anim.findEntity(e.nameHash) == nullptr) abort();
        Node first(entityName(bytes, 16), nullptr);
        const int version = bytes.size() >= 8 ? bytes[4] : 0;
        const size_t frames = size >= 16 ? size_t(uint32_t(bytes[12]) & 0xFF) : 0;
        // Skips the 16-byte header, the first name, one extra byte in version 3 and 40 bytes per
        // frame: version 3 with 2 frames gives 353.
        Node second(entityName(bytes, 16 + 256 + (version == 3 ? 1 : 0) + 40 * frames), &first);
        AnimationController ctrl;
        ctrl.registerNode(&first);
        ctrl.registerNode(&second);
        float times[4] = {0.0f, 2.5f, -7.25f, std::numeric_limits<float>::quiet_NaN()};
        // The last four bytes become a time as they are, so it may be infinite or NaN; 20 bytes
        // keep them clear of the header.
        if (size >= 20) std::memcpy(&times[0], data + size - 4, 4);
        for (int round = 0; round < 2; ++round) {
            Modules::config().fastAnimation = round == 0;
            ctrl.setupAnimStage(0, &anim, 0, "", false);
            // Stages 1 and 2 stay unset, leaving a gap between the two in use.
            ctrl.setupAnimStage(3, &anim, 1, first.getANName(), true);
            for (float t : times) {
                ctrl.setAnimParams(0, t, 0.7f);
                ctrl.setAnimParams(3, t * 0.5f, 0.4f);
                ctrl.animate();
            }
            // With stage 3 emptied, the next animate runs on stage 0 alone.
            ctrl.setupAnimStage(3, nullptr, 0, "", false);
            ctrl.setAnimParams(0, times[0], 1.0f);
            ctrl.animate();
        }
        ctrl.setupAnimStage(0, nullptr, 0, "", false);
    }
    scenefuzz::endRun();
    return 0;
}
