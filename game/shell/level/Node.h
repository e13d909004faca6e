// Level nodes: one placed node template each (a mesh or an actor) with a
// position, an orientation and a uniform scale; actor nodes add property
// overrides and the ids of the nodes a trigger starts. Editor levels also hold
// group nodes (a marker over a set of nodes) and script-link nodes (a red prism
// from a trigger to the actor it starts). The run world reads nodes as data;
// create() and the rest put them in the level's world when a level is shown
// as a whole. Main thread only.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/math/Math.h"
#include "game/shell/level/NodeTemplate.h"

#include <cstdint>
#include <vector>

namespace Orvo {
class cActor;
class cRenderNode;
class cRenderNodeModel;
}  // namespace Orvo

class cLevel;

struct eNodeType {
    enum Enum {
        Mesh = 0,
        Actor = 1,
        Group = 2,
        ScriptLink = 3,
    };
};

class cNode : public Orvo::cSmartPtrBase {
public:
    // With a level the node takes its id from it at once, else the id is -1.
    cNode(cLevel* level, uint32_t templateID);
    ~cNode() override = default;

    virtual int getType() const = 0;
    // A box as its centre and its full size along x, y and z.
    virtual void getWorldBB(Orvo::vec3& centre, Orvo::vec3& size) = 0;
    virtual void getLocalBB(Orvo::vec3& centre, Orvo::vec3& size) = 0;
    virtual void create() = 0;
    virtual void destroy() = 0;
    virtual bool hasRenderNode(Orvo::cRenderNode* node) = 0;
    virtual void updateTransform() = 0;

    // A node of the template's kind (mesh or actor; a prefab makes none), with
    // no level, id -1 and the template's default scale; null, logged, for an
    // unknown template.
    static cNode* create(uint32_t templateID);
    // The same for a template already looked up (null gives null, without a log).
    static cNode* create(const cNodeTemplate* t);
    // With the template's default scale given (readers making many nodes of one template).
    static cNode* create(const cNodeTemplate* t, float defaultScale);

    void setPosition(const Orvo::vec3& position, bool update);
    void setOrientation(const Orvo::quat& orientation, bool update);
    void setScale(float scale, bool update);
    const Orvo::vec3& getPosition() const { return mPosition; }
    const Orvo::quat& getOrientation() const { return mOrientation; }
    float getScale() const { return mScale; }

    cNodeTemplate* getTemplate() const;
    uint32_t getTemplateID() const { return mTemplateID; }
    int32_t getID() const { return mID; }
    cLevel* getLevel() const { return mLevel; }
    // Takes the level's next id when joining a level without an id yet.
    void setLevel(cLevel* level);

protected:
    cLevel* mLevel = nullptr;  // borrowed
    uint32_t mTemplateID;
    int32_t mID = -1;
    Orvo::vec3 mPosition;
    Orvo::quat mOrientation;
    float mScale = 1.0f;
};

class cNode_Mesh : public cNode {
public:
    explicit cNode_Mesh(cLevel* level, uint32_t templateID) : cNode(level, templateID) {}
    ~cNode_Mesh() override;
    int getType() const override { return eNodeType::Mesh; }
    void getWorldBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void getLocalBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void create() override;
    void destroy() override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    void updateTransform() override;
    Orvo::cRenderNodeModel* getRenderNode() const { return mRenderNode; }

private:
    Orvo::cRenderNodeModel* mRenderNode = nullptr;  // owned
};

class cNode_Actor : public cNode {
public:
    // Hands a trigger actor the id of a node it starts; the gameplay sets it
    // when it registers its trigger class.
    typedef void (*tTriggerLinkHandler)(Orvo::cActor* trigger, int32_t nodeID);
    static tTriggerLinkHandler msTriggerLinkHandler;

    explicit cNode_Actor(cLevel* level, uint32_t templateID) : cNode(level, templateID) {}
    ~cNode_Actor() override;
    int getType() const override { return eNodeType::Actor; }
    void getWorldBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void getLocalBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void create() override;
    void destroy() override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    void updateTransform() override;

    void setProperty(const std::string& name, const std::string& value);
    void setProperty(const char* name, const char* value);
    const std::string& getPropertyValue(const std::string& name, const std::string& fallback) const;
    void removeProperty(const std::string& name);
    const std::vector<cNode_Actor_Property>& getProperties() const { return mProperties; }
    void reserveProperties(size_t count) { mProperties.reserve(count); }
    std::vector<int32_t>& getLinkedNodeIDs() { return mLinkedNodeIDs; }
    const std::vector<int32_t>& getLinkedNodeIDs() const { return mLinkedNodeIDs; }
    Orvo::cActor* getActor() const { return mActor.get(); }

private:
    Orvo::weak_ptr<Orvo::cActor> mActor;
    std::vector<cNode_Actor_Property> mProperties;
    std::vector<int32_t> mLinkedNodeIDs;
};

class cNode_Group : public cNode {
public:
    cNode_Group(cLevel* level, const std::vector<cNode*>& nodes, uint32_t templateID);
    ~cNode_Group() override;
    int getType() const override { return eNodeType::Group; }
    void getWorldBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void getLocalBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void create() override;
    void destroy() override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    void updateTransform() override;

    void refreshPosition();
    // True when no member is alive and in a level.
    bool empty() const;
    void replaceNode(cNode* oldNode, cNode* newNode);
    const std::vector<Orvo::weak_ptr<cNode>>& getMembers() const { return mMembers; }
    Orvo::cRenderNodeModel* getMarker() const { return mMarker; }

private:
    std::vector<Orvo::weak_ptr<cNode>> mMembers;
    Orvo::cRenderNodeModel* mMarker = nullptr;  // owned
};

class cNode_ScriptLink : public cNode {
public:
    // The end whose template is a "cActorTrigger" actor becomes the source.
    cNode_ScriptLink(cLevel* level, cNode* a, cNode* b);
    ~cNode_ScriptLink() override;
    int getType() const override { return eNodeType::ScriptLink; }
    void getWorldBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void getLocalBB(Orvo::vec3& centre, Orvo::vec3& size) override;
    void create() override;
    void destroy() override;
    bool hasRenderNode(Orvo::cRenderNode* node) override;
    void updateTransform() override;

    void refreshPosition();
    // True unless both ends are alive and in a level.
    bool empty() const;
    void replaceNode(cNode* oldNode, cNode* newNode);
    cNode* getSource() const { return mSource.get(); }
    cNode* getTarget() const { return mTarget.get(); }
    Orvo::cRenderNodeModel* getPrism() const { return mPrism; }

private:
    Orvo::weak_ptr<cNode> mSource;
    Orvo::weak_ptr<cNode> mTarget;
    Orvo::vec3 mTargetPosition;
    Orvo::cRenderNodeModel* mPrism = nullptr;  // owned
};
