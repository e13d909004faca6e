/*
 * Reads template packages from JSON, hands out template ids and names, and sets named text
 * properties on objects. The root holds an optional name prefix and groups of members; read()
 * turns each usable member into an actor, mesh or prefab template that the package owns. Lookups
 * through cNodeTemplate::get() go to the project singleton, and prefabs use them while being read,
 * so the templates they place must be findable by then. Applying a property keeps the last lookup
 * and parsed value inside the property itself, which makes repeated use on one class cheaper.
 */
#include "game/shell/level/NodeTemplate.h"

#include "Core/ClassManager.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "Core/files/JsonNode.h"
#include "game/shell/level/ResourceProject.h"

#include <cstdlib>
#include <cstring>

using namespace Orvo;

// Returns false only when the object has no class info or the class has no such property; text
// that does not parse is not reported. The kept state changes even though the method is const, so
// two threads must not apply the same property at once.
bool cNode_Actor_Property::applyTo(cObject* object) const {
    cClassInfo* info = object ? object->getClass() : nullptr;
    if (!info) return false;
    sKept& kept = mKept;
    const size_t nameSize = name.size() + 1;
    cProperty* property;
    // The kept lookup holds only for the same class, name and property count; a class that has
    // gained properties since is searched again. The size test comes before memcmp so the compare
    // stays inside the kept buffer.
    if (kept.info == info && kept.propertyCount == info->mProperties.size() && nameSize <= kKeptName &&
        std::memcmp(kept.name, name.c_str(), nameSize) == 0) {
        property = kept.property;
    } else {
        property = info->getProperty(name.c_str());
        // Resetting everything also drops the prepared value, which belonged to the previous
        // property. A name too long to keep leaves kept.info null, which sends the value down the
        // plain text path below.
        kept = sKept();
        if (nameSize <= kKeptName) {
            std::memcpy(kept.name, name.c_str(), nameSize);
            kept.info = info;
            kept.propertyCount = info->mProperties.size();
            // A failed lookup is kept as null too, so repeated misses skip the search until the
            // class or its property count changes.
            kept.property = property;
        }
    }
    if (!property) return false;
    const char* text = value.c_str();
    const size_t valueSize = value.size() + 1;
    // String properties, long values and lookups that could not be kept are set straight from the
    // text each time.
    if (!kept.info || valueSize > kKeptValue || property->getType() == ePropertyType::String) {
        property->fromString(object, text);
        return true;
    }
    // The sizes include the terminator, so a shorter text cannot match as a prefix: kept "1.5"
    // against new "1" compares two bytes, and the terminator differs from the dot.
    if (!kept.valueKept || std::memcmp(kept.value, text, valueSize) != 0) {
        property->prepare(text, kept.prepared);
        std::memcpy(kept.value, text, valueSize);
        kept.valueKept = true;
    }
    property->setPrepared(object, kept.prepared, text);
    return true;
}

// Values are set in list order, and an unknown name is logged without stopping the rest.
void cNode_Actor_Property::applyAll(cObject* object, const std::vector<cNode_Actor_Property>& properties) {
    for (const cNode_Actor_Property& p : properties) {
        if (!p.applyTo(object)) cLogger::logInternal(eLogSeverity::CodeError, "Invalid node property name:%s", p.name.c_str());
    }
}

// Null when there is no project as well as when the id is unknown.
cNodeTemplate* cNodeTemplate::get(uint32_t id) {
    cResourceProject* project = cResourceProject::getSingleton();
    return project ? project->getNodeTemplate(id) : nullptr;
}

cNodeTemplate* cNodeTemplate::get(const char* name) {
    cResourceProject* project = cResourceProject::getSingleton();
    return project ? project->getNodeTemplate(name) : nullptr;
}

// A name "road_sign" with prefix length 5 gives "sign". A negative length counts as 0, and a name
// no longer than its prefix gives an empty string.
std::string cNodeTemplate::getShortName() const {
    const size_t prefix = mPrefixLength > 0 ? static_cast<size_t>(mPrefixLength) : 0;
    return prefix < mName.size() ? mName.substr(prefix) : std::string();
}

float cNodeTemplate_Actor::getDefaultScale() const {
    for (const cNode_Actor_Property& p : mProperties) {
        // The first "Scale" entry decides: "1.5" gives 1.5. Text that is not a number gives 0, as
        // strtod does, and not the 1 used when the entry is absent.
        if (p.name == "Scale") return static_cast<float>(std::strtod(p.value.c_str(), nullptr));
    }
    return 1.0f;
}

// Returns a reference to the stored value or to the fallback, so a temporary fallback must outlive
// the use of the result.
const std::string& cNodeTemplate_Actor::getPropertyValue(const std::string& name, const std::string& fallback) const {
    for (const cNode_Actor_Property& p : mProperties) {
        if (p.name == name) return p.value;
    }
    return fallback;
}

uint32_t cNodeTemplate_Prefab::addNode(uint32_t templateID, const vec3& position, const quat& orientation,
                                       float scale, const std::vector<cNode_Actor_Property>& properties) {
    sNode node;
    node.templateID = templateID;
    node.position = position;
    node.orientation = orientation;
    node.scale = scale;
    node.properties = properties;
    mNodes.push_back(node);
    // The result is the new node's index in mNodes, counting from 0.
    return static_cast<uint32_t>(mNodes.size() - 1);
}

// The numbers are stored as given, without a check against mNodes, so a link may be added before
// its nodes.
void cNodeTemplate_Prefab::addLink(uint32_t source, uint32_t target) {
    sScriptLink link;
    link.source = source;
    link.target = target;
    mLinks.push_back(link);
}

cNodeTemplatePackage::cNodeTemplatePackage(const std::string& fileName, uint32_t firstID)
    : mFileName(fileName), mNextID(firstID) {}

cNodeTemplatePackage::~cNodeTemplatePackage() { clear(); }

// Pointers to this package's templates are dead after this. mNextID is not wound back, so
// templates loaded next get new ids and the old ones are not reused.
void cNodeTemplatePackage::clear() {
    for (cNodeTemplate* t : mTemplates) delete t;
    mTemplates.clear();
    mGroupNames.clear();
}

void cNodeTemplatePackage::load() {
    cFileManager* files = cFileManager::getSingleton();
    if (!files) return;
    shared_ptr<cFile> file = files->load(mFileName.c_str());
    // A missing or empty file leaves the current templates in place.
    if (!file || file->getSize() == 0) return;
    loadFromMemory(file->getData(), file->getSize());
}

bool cNodeTemplatePackage::loadFromMemory(const void* data, unsigned size) {
    if (!data || size == 0) return false;
    cJsonText doc;
    const json_node root = doc.parse(data, size);
    if (!root) {
        doc.logError(mFileName.c_str(), "no root object");
        return false;
    }
    // Cleared only once the text has parsed, so a failed parse keeps the old templates.
    clear();
    read(root);
    return true;
}

void cNodeTemplatePackage::save(const char*) {}

// The package owns the result. Its name is just the prefix so far, so getShortName() gives an
// empty string until it is named.
cNodeTemplate_Prefab* cNodeTemplatePackage::addPrefab() {
    cNodeTemplate_Prefab* prefab = new cNodeTemplate_Prefab();
    prefab->mID = mNextID++;
    prefab->mPrefixLength = static_cast<int32_t>(mNamePrefix.size());
    prefab->mName = mNamePrefix;
    mTemplates.push_back(prefab);
    return prefab;
}

cNodeTemplate* cNodeTemplatePackage::getTemplateByName(const char* name) const {
    if (!name) return nullptr;
    for (cNodeTemplate* t : mTemplates) {
        // Compares the full name, prefix included; of two equal names the one added first is
        // found.
        if (t->mName == name) return t;
    }
    return nullptr;
}

cNodeTemplate* cNodeTemplatePackage::getTemplateByID(uint32_t id) const {
    for (cNodeTemplate* t : mTemplates) {
        if (t->mID == id) return t;
    }
    return nullptr;
}

const char* cNodeTemplatePackage::getGroupName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= mGroupNames.size()) return "uncategorized";
    // The pointer belongs to the stored string and may go stale when a group is added or the
    // package is cleared.
    return mGroupNames[static_cast<size_t>(index)].c_str();
}

// Adds the name when it is new, so this is not a pure lookup. The id is the index, so the third
// different name gets 2, and it stays valid until clear().
int cNodeTemplatePackage::getGroupID(const std::string& name) {
    for (size_t i = 0; i < mGroupNames.size(); ++i) {
        if (mGroupNames[i] == name) return static_cast<int>(i);
    }
    mGroupNames.push_back(name);
    return static_cast<int>(mGroupNames.size() - 1);
}

namespace {

// Lets callers use strcmp() on entries without a name.
const char* nameOf(const json_node& n) { return n.name() ? n.name() : ""; }

// Numbers of an array of exactly `count` entries; false for any other length.
bool readFloats(const json_node& array, float* out, int count) {
    if (array.type() != eJsonType::Array) return false;
    // Counting before writing means out is left untouched on a length mismatch and cannot be
    // overrun.
    int n = 0;
    for (json_node e = array.first_child(); e; e = e.next_sibling()) ++n;
    if (n != count) return false;
    int i = 0;
    for (json_node e = array.first_child(); e; e = e.next_sibling()) out[i++] = e.value_float();
    return true;
}

}  // namespace

void cNodeTemplatePackage::add(cNodeTemplate* t, const char* name, int groupID) {
    // A name already in use is only logged; the template is added all the same. The check has to
    // run before the push, or the template could find itself.
    if (cNodeTemplate::get(name)) {
        cLogger::logInternal(eLogSeverity::AssetError, "template name redefinition: '%s' in %s", name,
                             mFileName.c_str());
    }
    t->mName = mNamePrefix + name;
    t->mPrefixLength = static_cast<int32_t>(mNamePrefix.size());
    t->mGroupID = groupID;
    mTemplates.push_back(t);
}

void cNodeTemplatePackage::read(const json_node& root) {
    // Read ahead of the loop because add() puts it before each name, wherever the entry stands in
    // the file.
    mNamePrefix = root.child("name_prefix").value_string();
    for (json_node group = root.first_child(); group; group = group.next_sibling()) {
        const char* groupName = nameOf(group);
        if (std::strcmp(groupName, "name_prefix") == 0) continue;
        const int groupID = getGroupID(groupName);
        for (json_node member = group.first_child(); member; member = member.next_sibling()) {
            const char* name = nameOf(member);
            if (member.type() == eJsonType::Array) {
                cNodeTemplate_Prefab* prefab = new cNodeTemplate_Prefab();
                // Ids follow reading order: from a first id of 100, three templates get 100, 101
                // and 102, so moving members in the file changes their ids.
                prefab->mID = mNextID++;
                for (json_node e = member.first_child(); e; e = e.next_sibling()) {
                    const char* nodeName = e.child("node").value_string();
                    // An entry with a node name places a template; one without is a link if it has
                    // both source and target, and is otherwise ignored.
                    if (*nodeName) {
                        cNodeTemplate* t = cNodeTemplate::get(nodeName);
                        if (!t) {
                            cLogger::logInternal(eLogSeverity::AssetError, "prefab error. template not found:%s",
                                                 nodeName);
                            continue;
                        }
                        vec3 position(0, 0, 0);
                        quat orientation(0, 0, 0, 1);
                        float scale = 1.0f;
                        std::vector<cNode_Actor_Property> properties;
                        for (json_node m = e.first_child(); m; m = m.next_sibling()) {
                            const char* key = nameOf(m);
                            if (std::strcmp(key, "node") == 0) continue;
                            if (std::strcmp(key, "position") == 0) {
                                float v[3];
                                // A list of the wrong length leaves the default in place, here the
                                // origin.
                                if (readFloats(m, v, 3)) position = vec3(v[0], v[1], v[2]);
                            } else if (std::strcmp(key, "orientation") == 0) {
                                float v[4];
                                if (readFloats(m, v, 4)) orientation = quat(v[0], v[1], v[2], v[3]);
                            } else if (std::strcmp(key, "scale") == 0) {
                                scale = m.value_float();
                            } else {
                                // Keys with no meaning of their own become property overrides for
                                // the placed node.
                                properties.push_back(cNode_Actor_Property(key, m.value_string()));
                            }
                        }
                        prefab->addNode(t->mID, position, orientation, scale, properties);
                    } else if (e.child("source") && e.child("target")) {
                        prefab->addLink(static_cast<uint32_t>(e.child("source").value_int()),
                                        static_cast<uint32_t>(e.child("target").value_int()));
                    }
                }
                add(prefab, name, groupID);
                continue;
            }
            if (member.type() != eJsonType::Object) continue;
            const char* type = member.child("type").value_string();
            if (std::strcmp(type, "actor") == 0) {
                cNodeTemplate_Actor* actor = new cNodeTemplate_Actor();
                actor->mID = mNextID++;
                for (json_node m = member.first_child(); m; m = m.next_sibling()) {
                    const char* key = nameOf(m);
                    if (std::strcmp(key, "type") == 0) continue;
                    if (std::strcmp(key, "class") == 0) {
                        actor->mClassName = m.value_string();
                    } else {
                        actor->mProperties.push_back(cNode_Actor_Property(key, m.value_string()));
                    }
                }
                // Without a class name cNode_Actor::create() would have nothing to build, so the
                // template is dropped.
                if (actor->mClassName.empty()) {
                    delete actor;  // its id stays used
                    continue;
                }
                add(actor, name, groupID);
            } else if (std::strcmp(type, "mesh") == 0) {
                cNodeTemplate_Mesh* mesh = new cNodeTemplate_Mesh();
                mesh->mID = mNextID++;
                // An empty file name is accepted here; cNode_Mesh::create() then builds nothing
                // for the node.
                mesh->mRenderModelFilename = member.child("RenderModelFilename").value_string();
                add(mesh, name, groupID);
            }
        }
    }
}
