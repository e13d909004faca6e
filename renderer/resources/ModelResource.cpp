/*
 * Turns the text of a model file into a tree of node templates and hands that tree to the scene
 * when nodes are wanted. The first character picks the parser; both walk the source depth first,
 * gather an element's attributes as text, let makeTemplate build the template and hang it in the
 * tree through attach. The JSON path then fills the materials embedded in the same file. A parsing
 * error puts the empty default root back, so the root is null only after a release.
 */
#include "renderer/resources/ModelResource.h"

#include "Core/files/JsonDoc.h"
#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/MaterialResource.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/XMLDoc.h"
#include "renderer/scene/MeshNode.h"
#include "renderer/scene/ModelNode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace Heron3D {

namespace {

// The order is shared with kBaseDefaults and with the indices in setBase; changing it here alone
// would put values into the wrong vector.
const char* const kBaseAttribs[9] = {"tx", "ty", "tz", "rx", "ry", "rz", "sx", "sy", "sz"};

bool isBaseAttrib(const char* name) {
    for (const char* base : kBaseAttribs)
        if (std::strcmp(name, base) == 0) return true;
    return false;
}

// Null means no node: the kind is unknown, or its parsing function returned null. Both builders
// then go on with the children under the parent they already had.
ModelNodeBaseTpl* makeTemplate(const std::string& kind, const ModelAttribs& attribs) {
    if (kind == "Model") return ModelNode::parsingFunc(attribs);
    if (kind == "Mesh") return MeshNode::parsingFunc(attribs);
    if (kind == "Joint") return JointNode::parsingFunc(attribs);
    return nullptr;
}

// The attributes each kind reads (XML elements are asked for these by name).
const std::vector<const char*>& kindAttribs(const std::string& kind) {
    // XML attributes outside these lists are not seen, because only listed names are looked up.
    // JSON members pass without this filter, so a new attribute needs an entry here to work in
    // both forms.
    static const std::vector<const char*> model = {"geometry", "softwareSkinning", "lodDist1",
                                                   "lodDist2", "lodDist3",         "lodDist4"};
    static const std::vector<const char*> mesh = {"material", "batchStart", "batchCount", "vertRStart",
                                                  "vertREnd", "primType",   "lodLevel"};
    static const std::vector<const char*> joint = {"jointIndex"};
    static const std::vector<const char*> none;
    if (kind == "Model") return model;
    if (kind == "Mesh") return mesh;
    if (kind == "Joint") return joint;
    return none;
}

// Base attributes (translation, rotation, scale) by index into kBaseAttribs.
void setBase(ModelNodeBaseTpl& tpl, const float values[9]) {
    tpl.trans = Vec3f(values[0], values[1], values[2]);
    tpl.rot = Vec3f(values[3], values[4], values[5]);
    tpl.scale = Vec3f(values[6], values[7], values[8]);
}

// Scale defaults to 1, so a node without sx, sy and sz keeps its size.
const float kBaseDefaults[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};

}  // namespace

ModelResource::ModelResource(const std::string& name, int flags) : Resource(ResourceTypes::Model, name, flags) {
    initDefault();
}

ModelResource::~ModelResource() { release(); }

void ModelResource::initDefault() {
    delete _templateRoot;
    _templateRoot = new ModelNodeBaseTpl(0, _name);
}

void ModelResource::release() {
    // The templates hold the references to geometries and materials.
    delete _templateRoot;
    // Cleared so that the destructor deletes nothing after an explicit release, and so that
    // getElemParamI and addNodes can test for it.
    _templateRoot = nullptr;
}

// The result is false so that a parser can report and leave in one return statement. The root is
// made anew, so a failed model still has a template.
bool ModelResource::raiseError(const std::string& msg) {
    release();
    initDefault();
    Modules::log().writeError("Model resource '%s': %s", _name.c_str(), msg.c_str());
    return false;
}

void ModelResource::attach(ModelNodeBaseTpl* tpl, ModelNodeBaseTpl* parent) {
    if (parent != nullptr) {
        parent->children.push_back(tpl);
    } else {
        // A further top node replaces the one before it with its whole subtree, so of several top
        // nodes the last one stays. The first replaces the empty root from initDefault.
        delete _templateRoot;
        _templateRoot = tpl;
    }
}

bool ModelResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;
    // The first byte alone decides: a space or a byte order mark before '<' sends the text to the
    // JSON parser.
    return data[0] == '<' ? loadXML(data, size) : loadJSON(data, size);
}

bool ModelResource::loadXML(const char* data, int size) {
    XMLDoc doc;
    doc.parseBuffer(data, size);
    if (doc.hasError()) return raiseError(std::string("XML parsing error: ") + doc.getErrorText());
    XMLNode root = doc.getRootNode();
    if (root.isEmpty()) return raiseError("No root node");

    // Nodes left out (a missing required attribute, another kind) hand their children to the nearest
    // template above; without one the children become top nodes in turn.
    struct Builder {
        ModelResource& res;
        void build(const XMLNode& node, ModelNodeBaseTpl* parent) {
            const std::string kind = node.getName();
            ModelAttribs attribs;
            for (const char* name : kindAttribs(kind)) {
                const char* value = node.getAttribute(name, nullptr);
                if (value != nullptr) attribs.emplace(name, value);
            }
            ModelNodeBaseTpl* tpl = makeTemplate(kind, attribs);
            if (tpl != nullptr) {
                tpl->name = node.getAttribute("name", "");
                float base[9];
                for (int i = 0; i < 9; ++i) {
                    const char* text = node.getAttribute(kBaseAttribs[i], nullptr);
                    // Text that is no number reads as 0, even for a scale; the default is used
                    // just for an absent attribute.
                    base[i] = text != nullptr ? float(std::strtod(text, nullptr)) : kBaseDefaults[i];
                }
                setBase(*tpl, base);
                res.attach(tpl, parent);
            }
            for (XMLNode child = node.getFirstChild(); !child.isEmpty(); child = child.getNextSibling())
                build(child, tpl != nullptr ? tpl : parent);
        }
    };
    Builder{*this}.build(root, nullptr);
    return true;
}

bool ModelResource::loadJSON(const char* data, int size) {
    // The copy adds a terminating zero that the file data need not have, and the length passed on
    // counts it: 10 bytes of file are parsed as 11.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    JsonDoc doc;
    const JsonValue document = doc.parse(text.data(), int(text.size()));
    if (document.isNull()) {
        const char* why = doc.getErrorText() != nullptr ? doc.getErrorText() : "";
        return raiseError("JSON parsing error in line " + std::to_string(doc.getErrorLine()) + ": " + why);
    }

    struct Builder {
        ModelResource& res;
        // Attribute text of a member value: numbers as "%f", true and false as words, strings as they
        // are ('#' names are local to the model: the model's name goes in front), anything else empty.
        std::string textOf(const JsonValue& value) const {
            switch (value.getTag()) {
                case eJsonTag::Number: {
                    // The longest double in this form has a sign, 309 digits, a point and 6
                    // decimals, 317 characters, so it fits. Smaller fractions are lost: 3 becomes
                    // "3.000000", 0.0000001 becomes "0.000000".
                    char buf[1024];
                    std::snprintf(buf, sizeof(buf), "%f", value.toNumber());
                    return buf;
                }
                case eJsonTag::True:
                    return "true";
                case eJsonTag::False:
                    return "false";
                case eJsonTag::String: {
                    const char* s = value.toString();
                    // In "models/car.h3d" the text "#paint" becomes "models/car.h3d#paint", the
                    // name that the material loop of loadJSON also builds, so mesh and material
                    // agree.
                    return s[0] == '#' ? res.getName() + s : std::string(s);
                }
                default:
                    return std::string();
            }
        }
        void build(const JsonNode& member, ModelNodeBaseTpl* parent) {
            const std::string kind = member.key != nullptr ? member.key : "";
            const JsonValue body = member.value;
            const JsonNode* first = body.getTag() == eJsonTag::Object ? body.toNode() : nullptr;
            ModelAttribs attribs;
            for (const JsonNode* m = first; m != nullptr; m = m->next) {
                // Objects are child nodes, taken by the second loop. Base attributes are read as
                // numbers below, which spares them the rounding of textOf.
                if (m->key == nullptr || m->value.getTag() == eJsonTag::Object || isBaseAttrib(m->key)) continue;
                attribs.emplace(m->key, textOf(m->value));
            }
            ModelNodeBaseTpl* tpl = makeTemplate(kind, attribs);
            if (tpl != nullptr) {
                tpl->name = member.id != nullptr ? member.id : "";
                float base[9];
                for (int i = 0; i < 9; ++i) base[i] = body.child(kBaseAttribs[i]).toFloat(kBaseDefaults[i]);
                setBase(*tpl, base);
                res.attach(tpl, parent);
            }
            for (const JsonNode* m = first; m != nullptr; m = m->next)
                if (m->key != nullptr && m->value.getTag() == eJsonTag::Object)
                    build(*m, tpl != nullptr ? tpl : parent);
        }
    };

    const JsonNode* top = document.toNode();
    // The first member of the document alone becomes the node tree; those after it are looked at
    // just for "Materials".
    if (top != nullptr) Builder{*this}.build(*top, nullptr);

    // The model's own materials, named after the model: "models/car.h3d#paint".
    ResourceManager& rm = Modules::resMan();
    for (const JsonNode* m = top; m != nullptr; m = m->next) {
        if (m->key == nullptr || std::strcmp(m->key, "Materials") != 0 || m->value.getTag() != eJsonTag::Object)
            continue;
        for (const JsonNode* entry = m->value.toNode(); entry != nullptr; entry = entry->next) {
            const char* id = entry->id != nullptr ? entry->id : (entry->key != nullptr ? entry->key : "");
            Resource* mat = rm.resolveResHandle(rm.addResource(ResourceTypes::Material, _name + "#" + id, 0, false));
            // The type is checked before the cast, because a handle may resolve to another kind of
            // resource. A material that fails to load does not fail the model.
            if (mat != nullptr && mat->getType() == ResourceTypes::Material)
                static_cast<MaterialResource*>(mat)->load(entry->value);
        }
    }
    return true;
}

int ModelResource::getElemParamI(int elem, int elemIdx, int param) {
    // The type test guards the cast below: the empty root from initDefault has type 0 and is no
    // ModelNodeTpl.
    if (elem == ModelResData::ModelElem && elemIdx == 0 && param == ModelResData::ModelGeoResI &&
        _templateRoot != nullptr && _templateRoot->type == 1) {
        const GeometryResource* geo = static_cast<ModelNodeTpl*>(_templateRoot)->geoRes;
        return geo != nullptr ? geo->getHandle() : 0;
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

NodeHandle ModelNode::addNodes(SceneNode* parent, ModelResource& modelRes) {
    const ModelNodeBaseTpl* root = modelRes.getTemplateRoot();
    return root != nullptr ? parseNode(*root, parent) : 0;
}

}  // namespace Heron3D
