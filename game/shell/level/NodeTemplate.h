// Node templates: what a level node places. A template is a mesh (a render
// model file), an actor (a registered actor class with property overrides) or
// a prefab (an arrangement of other templates placed as a whole). Templates
// come from the level project's two JSON packages, "nodes.json" and
// "prefabs.json", which cResourceProject owns. Main thread only.
#pragma once

#include "Core/math/Math.h"
#include "Core/object/Property.h"

#include <cstdint>
#include <string>
#include <vector>

class json_node;

namespace Orvo {
class cClassInfo;
class cObject;
}  // namespace Orvo

// A property override: a class property's name and its value as text.
struct cNode_Actor_Property {
    cNode_Actor_Property() = default;
    cNode_Actor_Property(const std::string& n, const std::string& v) : name(n), value(v) {}
    std::string name;
    std::string value;

    // Sets the object's property of this name (its class's first) from the value text, as
    // fromString does; false, with nothing set, when the class has no such property. The
    // property found and the value read are kept for the next object of the class, while the
    // name and the value are the texts they were found for (a copy checks them too).
    bool applyTo(Orvo::cObject* object) const;
    // applyTo of each in order; a name the class lacks is logged.
    static void applyAll(Orvo::cObject* object, const std::vector<cNode_Actor_Property>& properties);

private:
    static constexpr size_t kKeptName = 32;   // room for a kept name and its end
    static constexpr size_t kKeptValue = 40;  // room for a kept value text and its end
    struct sKept {
        const Orvo::cClassInfo* info = nullptr;  // null: nothing kept
        size_t propertyCount = 0;                // the class's property count when looked up
        Orvo::cProperty* property = nullptr;     // null when the class had none of the name
        bool valueKept = false;
        char name[kKeptName] = {};
        char value[kKeptValue] = {};
        Orvo::sPreparedValue prepared;
    };
    mutable sKept mKept;
};

struct eNodeTemplateType {
    enum Enum {
        Mesh = 0,
        Actor = 1,
        Prefab = 2,
    };
};

// The id of no template (a script link, a group without template).
const uint32_t kNoNodeTemplate = 0xffffffffu;

class cNodeTemplate {
public:
    cNodeTemplate() = default;
    virtual ~cNodeTemplate() = default;
    cNodeTemplate(const cNodeTemplate&) = delete;
    cNodeTemplate& operator=(const cNodeTemplate&) = delete;

    virtual int getType() const = 0;
    virtual float getDefaultScale() const { return 1.0f; }

    // The project's template of that id or full name, or null.
    static cNodeTemplate* get(uint32_t id);
    static cNodeTemplate* get(const char* name);

    const std::string& getName() const { return mName; }
    // The name without the package's prefix.
    std::string getShortName() const;
    uint32_t getID() const { return mID; }
    int32_t getGroupID() const { return mGroupID; }

    std::string mName;        // the package's prefix, then the name in the file
    int32_t mPrefixLength = 0;
    uint32_t mID = 0;
    int32_t mGroupID = 0;
};

class cNodeTemplate_Mesh : public cNodeTemplate {
public:
    int getType() const override { return eNodeTemplateType::Mesh; }
    std::string mRenderModelFilename;
};

class cNodeTemplate_Actor : public cNodeTemplate {
public:
    int getType() const override { return eNodeTemplateType::Actor; }
    // The "Scale" property as a decimal number, 1 without one.
    float getDefaultScale() const override;
    const std::string& getPropertyValue(const std::string& name, const std::string& fallback) const;

    std::string mClassName;
    std::vector<cNode_Actor_Property> mProperties;  // in file order
};

class cNodeTemplate_Prefab : public cNodeTemplate {
public:
    struct sNode {
        uint32_t templateID = kNoNodeTemplate;
        Orvo::vec3 position;
        Orvo::quat orientation;
        float scale = 1.0f;
        std::vector<cNode_Actor_Property> properties;
    };
    struct sScriptLink {
        uint32_t source = 0;  // indexes into mNodes
        uint32_t target = 0;
    };

    int getType() const override { return eNodeTemplateType::Prefab; }
    uint32_t addNode(uint32_t templateID, const Orvo::vec3& position, const Orvo::quat& orientation, float scale,
                     const std::vector<cNode_Actor_Property>& properties);
    void addLink(uint32_t source, uint32_t target);

    std::vector<sNode> mNodes;
    std::vector<sScriptLink> mLinks;
};

class cNodeTemplatePackage {
public:
    cNodeTemplatePackage(const std::string& fileName, uint32_t firstID);
    ~cNodeTemplatePackage();
    cNodeTemplatePackage(const cNodeTemplatePackage&) = delete;
    cNodeTemplatePackage& operator=(const cNodeTemplatePackage&) = delete;

    // Reads the file through the file manager; a missing or unparsable file
    // leaves the templates as they were.
    void load();
    // The same over bytes in memory (copied); false when they do not parse.
    bool loadFromMemory(const void* data, unsigned size);
    // Does nothing: templates are written by the content tools.
    void save(const char* fileName);
    cNodeTemplate_Prefab* addPrefab();

    cNodeTemplate* getTemplateByName(const char* name) const;
    cNodeTemplate* getTemplateByID(uint32_t id) const;
    // "uncategorized" for an index outside the list.
    const char* getGroupName(int index) const;
    int getGroupID(const std::string& name);

    const std::string& getFileName() const { return mFileName; }
    const std::string& getNamePrefix() const { return mNamePrefix; }
    const std::vector<cNodeTemplate*>& getTemplates() const { return mTemplates; }
    const std::vector<std::string>& getGroupNames() const { return mGroupNames; }
    uint32_t getNextID() const { return mNextID; }

private:
    void read(const json_node& root);
    void clear();
    void add(cNodeTemplate* t, const char* name, int groupID);

    std::string mFileName;
    std::string mNamePrefix;
    std::vector<std::string> mGroupNames;
    std::vector<cNodeTemplate*> mTemplates;  // owned, in file order
    uint32_t mNextID;
};
