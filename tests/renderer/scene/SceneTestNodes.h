// Test nodes for the scene manager and the visibility scene: a root-level renderable with a box that
// registers itself in the visibility scene as the renderable node kinds do, and a light stand-in
// that registers a frustum. Both count their destruction.
#pragma once

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/scene/SceneManager.h"
#include "renderer/scene/VisibilityScene.h"

#include <gtest/gtest.h>

namespace scenetest {

inline int gDestroyed = 0;

class BoxNode : public Heron3D::SceneNode {
public:
    static constexpr int kType = 200;

    explicit BoxNode(const Heron3D::BoundingBox& localBox) : SceneNode(kType), _localBox(localBox) {}
    ~BoxNode() override { ++gDestroyed; }

    Heron3D::BoundingBox getBBox() override { return _worldBox; }
    void onAttach(SceneNode* parent) override { _slot = Heron3D::Modules::visScene().addRenderableNode(this); }
    void onDetach() override { Heron3D::Modules::visScene().removeRenderableNode(_slot); }
    void onUpdateTransform() override {
        _worldBox = _localBox;
        _worldBox.transform(_worldTransform);
        Heron3D::Modules::visScene().updateRenderableNode(_slot, _worldBox);
    }
    // A hit at the box centre when the ray meets the box.
    bool checkIntersection(const Heron3D::Vec3f& o, const Heron3D::Vec3f& d, Heron3D::Vec3f& hit) const override {
        if (!Heron3D::rayAABBIntersection(o, d, _worldBox.min, _worldBox.max)) return false;
        hit = (_worldBox.min + _worldBox.max) * 0.5f;
        return true;
    }
    uint32_t slot() const { return _slot; }

private:
    Heron3D::BoundingBox _localBox, _worldBox;
    uint32_t _slot = 0;
};

class LightStandIn : public Heron3D::SceneNode {
public:
    explicit LightStandIn(const Heron3D::Frustum& f) : SceneNode(Heron3D::SceneNodeTypes::Light), frustum(f) {}
    ~LightStandIn() override { ++gDestroyed; }
    void onAttach(SceneNode* parent) override { slot = Heron3D::Modules::visScene().addLightNode(this, frustum); }
    void onDetach() override { Heron3D::Modules::visScene().removeLightNode(slot); }

    Heron3D::Frustum frustum;
    uint32_t slot = 0;
};

inline Heron3D::BoundingBox box(const Heron3D::Vec3f& mins, const Heron3D::Vec3f& maxs) {
    Heron3D::BoundingBox b;
    b.min = mins;
    b.max = maxs;
    return b;
}

// A unit box centred on `c`.
inline Heron3D::BoundingBox unitBoxAt(const Heron3D::Vec3f& c) {
    return box(c - Heron3D::Vec3f(0.5f, 0.5f, 0.5f), c + Heron3D::Vec3f(0.5f, 0.5f, 0.5f));
}

// The scene manager and the visibility scene in the module set, without a device.
class SceneOnlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        Heron3D::Modules::_sceneManager = new Heron3D::SceneManager();
        Heron3D::Modules::_visManager = new h3dBgfx::Scene();
        drainLog();
        Heron3D::Modules::getError();
        gDestroyed = 0;
    }
    void TearDown() override {
        delete Heron3D::Modules::_sceneManager;
        Heron3D::Modules::_sceneManager = nullptr;
        delete Heron3D::Modules::_visManager;
        Heron3D::Modules::_visManager = nullptr;
        Heron3D::Modules::releaseServices();
    }
    Heron3D::SceneManager& sm() { return Heron3D::Modules::sceneMan(); }
    h3dBgfx::Scene& vis() { return Heron3D::Modules::visScene(); }

    BoxNode* addBox(const Heron3D::BoundingBox& b) {
        BoxNode* n = new BoxNode(b);
        sm().addNode(n, nullptr);
        return n;
    }
    std::vector<std::string> drainLog() {
        std::vector<std::string> out;
        Heron3D::LogMessage m;
        while (Heron3D::Modules::log().getMessage(m)) out.push_back(m.text);
        return out;
    }
    bool logged(const std::string& text) {
        for (const std::string& line : drainLog())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};

}  // namespace scenetest
