/*
 * Fills a material from XML text or a JSON tree, then lets it be changed at run time by name or by
 * element index. Shaders, textures and linked materials are requested by name from the resource
 * manager, resolved to pointers and checked for type before they are stored. The combination mask
 * is derived from the list of flag names, so a change to that list is followed by recomputing the
 * mask and preloading that combination in the shader. Links between materials must form chains
 * without a cycle, which both the XML loader and the integer setter test before storing one. A
 * load error found while reading empties the material again.
 */
#include "renderer/resources/MaterialResource.h"

#include "Core/files/JsonDoc.h"
#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/XMLDoc.h"

#include <strings.h>

#include <climits>
#include <cmath>
#include <cstdlib>

namespace Heron3D {

namespace {

bool equalsNoCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

}  // namespace

// The lists start out empty by themselves; initDefault sets the shader, mask and link. Called from
// a constructor, it runs this class's version even if a derived class overrides it.
MaterialResource::MaterialResource(const std::string& name, int flags)
    : Resource(ResourceTypes::Material, name, flags) {
    initDefault();
}

// Members are copied one by one, so a field added to the class must be added here too or clones
// will lack it. The copy has its own sampler and uniform lists, but its shader, textures and link
// refer to the same resources as the original.
MaterialResource::MaterialResource(const MaterialResource& other)
    : Resource(other),
      shader(other.shader),
      combMask(other.combMask),
      samplers(other.samplers),
      uniforms(other.uniforms),
      flagNames(other.flagNames),
      link(other.link) {}

MaterialResource::~MaterialResource() { release(); }

// The copy starts from the current run-time state, not from the loaded source, and its name is
// blanked so that it does not carry the original's.
Resource* MaterialResource::clone() {
    MaterialResource* copy = new MaterialResource(*this);
    copy->_name.clear();
    return copy;
}

void MaterialResource::initDefault() {
    shader = nullptr;
    combMask = 0;
    link = nullptr;
}

// Empties the lists and lets go of the shader and link, but leaves combMask alone. Resetting that
// is left to initDefault, which is why raiseError calls both.
void MaterialResource::release() {
    shader = nullptr;
    link = nullptr;
    samplers.clear();
    uniforms.clear();
    flagNames.clear();
}

// Drops whatever was read before the error, so a failed load leaves no half-filled material, then
// logs the message. A negative line means that no line is known and leaves it out of the text. The
// constant false lets callers write "return raiseError(...)".
bool MaterialResource::raiseError(const std::string& message, int line) {
    release();
    initDefault();
    if (line < 0)
        Modules::log().writeError("Material resource '%s': %s", _name.c_str(), message.c_str());
    else
        Modules::log().writeError("Material resource '%s' in line %i: %s", _name.c_str(), line, message.c_str());
    return false;
}

// Walks the links from candidate and tells whether storing candidate as this material's link would
// close a loop. With candidate B, B linking to C and C to this material, the walk visits B, C and
// this, and returns true. If C has no link, it ends at null and returns false. A candidate equal
// to this is caught on the first step.
bool MaterialResource::linkReaches(const MaterialResource* candidate) const {
    // No chain of links ever closes on itself (every link that would is refused), so this ends; the
    // step bound only guards that promise.
    size_t steps = 0;
    // A chain without a cycle cannot hold more materials than there are resources: with 5
    // registered the limit is 6, and a seventh step counts as a loop. Without a manager a fixed
    // bound of 1048576 steps is used.
    const size_t limit =
        Modules::_resourceManager != nullptr ? Modules::resMan().getResources().size() + 1 : size_t(1) << 20;
    for (const MaterialResource* m = candidate; m != nullptr; m = m->link) {
        if (m == this || ++steps > limit) return true;
    }
    return false;
}

// Turns the sampler settings into texture flags, registers the texture by name and resolves the
// returned handle. The result is null when the handle does not resolve or belongs to another type,
// so callers may store a sampler without a texture.
TextureResource* MaterialResource::addSamplerTexture(const std::string& map, bool mipmaps, bool sRGB) {
    int texFlags = 0;
    if (!Modules::config().loadTextures) texFlags |= ResourceFlags::NoQuery;
    if (!mipmaps) texFlags |= TextureFlags::NoTexMipmaps;
    if (sRGB) texFlags |= TextureFlags::TexSRGB;
    Resource* res =
        Modules::resMan().resolveResHandle(Modules::resMan().addResource(ResourceTypes::Texture, map, texFlags, false));
    return res != nullptr && res->getType() == ResourceTypes::Texture ? static_cast<TextureResource*>(res) : nullptr;
}

// A name that does not resolve to a shader sets the pointer to null instead of keeping the
// previous shader. The combination is not preloaded here: callers do that once the flag list is
// complete.
void MaterialResource::setShader(const std::string& shaderName) {
    Resource* res =
        Modules::resMan().resolveResHandle(Modules::resMan().addResource(ResourceTypes::Shader, shaderName, 0, false));
    shader = res != nullptr && res->getType() == ResourceTypes::Shader ? static_cast<ShaderResource*>(res) : nullptr;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

bool MaterialResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;

    XMLDoc doc;
    doc.parseBuffer(data, size);
    if (doc.hasError()) return raiseError("XML parsing error");
    XMLNode root = doc.getRootNode();
    if (root.isEmpty()) return raiseError("XML parsing error");
    if (std::string(root.getName()) != "Material") return raiseError("Not a material resource file");

    // The link is tested before it is stored, so a refused one never becomes part of a chain, and
    // the whole load fails with it. A link that does not resolve to a material is stored as null
    // and the load goes on.
    const std::string linkName = root.getAttribute("link", "");
    if (!linkName.empty()) {
        Resource* res = Modules::resMan().resolveResHandle(
            Modules::resMan().addResource(ResourceTypes::Material, linkName, 0, false));
        MaterialResource* linked =
            res != nullptr && res->getType() == ResourceTypes::Material ? static_cast<MaterialResource*>(res) : nullptr;
        // A link that leads back here, directly or through other materials, would never end.
        if (linked != nullptr && linkReaches(linked))
            return raiseError("Illegal self link in material, causing infinite link loop");
        link = linked;
    }

    // Flags are gathered before the Shader element is handled, wherever they stand in the XML,
    // because the mask computed there needs the full list.
    for (XMLNode node = root.getFirstChild("ShaderFlag"); !node.isEmpty(); node = node.getNextSibling("ShaderFlag"))
        flagNames.push_back(node.getAttribute("name", ""));

    XMLNode shaderNode = root.getFirstChild("Shader");
    if (!shaderNode.isEmpty()) {
        setShader(shaderNode.getAttribute("source", ""));
        combMask = ShaderResource::calcCombMask(flagNames);
        if (shader != nullptr) shader->preLoadCombination(combMask);
    }

    for (XMLNode node = root.getFirstChild("Sampler"); !node.isEmpty(); node = node.getNextSibling("Sampler")) {
        MatSampler sampler;
        sampler.name = node.getAttribute("name", "");
        sampler.minLOD = std::atoi(node.getAttribute("minLOD", "-1"));
        // The null default tells a missing map attribute from an empty one: without the attribute
        // no texture is requested, and the sampler is still added.
        const char* map = node.getAttribute("map", nullptr);
        if (map != nullptr) {
            const char* mipmaps = node.getAttribute("mipmaps", "1");
            const char* sRGB = node.getAttribute("sRGB", "0");
            // The two switches lean opposite ways on unknown text: mipmaps stay on unless told
            // "false" or "0", while sRGB stays off unless told "true" or "1". A value of "yes"
            // therefore gives mipmaps on and sRGB off.
            const bool mipmapsOn = !(equalsNoCase(mipmaps, "false") || equalsNoCase(mipmaps, "0"));
            const bool sRGBOn = equalsNoCase(sRGB, "true") || equalsNoCase(sRGB, "1");
            sampler.texture = addSamplerTexture(map, mipmapsOn, sRGBOn);
        }
        samplers.push_back(sampler);
    }

    for (XMLNode node = root.getFirstChild("Uniform"); !node.isEmpty(); node = node.getNextSibling("Uniform")) {
        MatUniform uniform;
        uniform.name = node.getAttribute("name", "");
        // Missing components become 0, and so does text that does not start with a number.
        uniform.values[0] = std::strtof(node.getAttribute("a", "0"), nullptr);
        uniform.values[1] = std::strtof(node.getAttribute("b", "0"), nullptr);
        uniform.values[2] = std::strtof(node.getAttribute("c", "0"), nullptr);
        uniform.values[3] = std::strtof(node.getAttribute("d", "0"), nullptr);
        uniforms.push_back(uniform);
    }
    // Leaves room for kAddedUniformRoom more uniforms, so that many can be appended by setUniform
    // before the array is reallocated and its elements move.
    uniforms.reserve(uniforms.size() + kAddedUniformRoom);
    return true;
}

// The base class's load takes a byte buffer, which a JSON value does not have, so a single zero
// byte is passed in its place before the tree is read.
bool MaterialResource::load(const JsonValue& value) {
    static const char dummy = 0;
    if (!Resource::load(&dummy, 1)) return false;
    return parse(value);
}

// Goes through the members in document order: the key gives the kind of entry and the node's id
// gives its name. Unknown keys are skipped. A value that is not an object adds nothing and still
// succeeds.
bool MaterialResource::parse(const JsonValue& value) {
    for (const JsonNode* node = value.getTag() == eJsonTag::Object ? value.toNode() : nullptr; node != nullptr;
         node = node->next) {
        if (node->key == nullptr) continue;
        const std::string key = node->key;
        if (key == "ShaderFlag") {
            if (node->id == nullptr) return raiseError("Missing ShaderFlag id");
            // A flag written with a value other than true is accepted but not added.
            if (node->value.getTag() == eJsonTag::True) flagNames.push_back(node->id);
        } else if (key == "Shader") {
            setShader(node->value.toString());
        } else if (key == "Sampler") {
            if (node->id == nullptr) return raiseError("Missing Sampler id");
            MatSampler sampler;
            sampler.name = node->id;
            const JsonValue body = node->value;
            const JsonValue minLOD = body.child("minLOD");
            if (minLOD.getTag() == eJsonTag::Number) {
                // The fraction is dropped toward zero and the result is clamped to the int range
                // before the cast: 2.9 gives 2, -0.5 gives 0 and 1e12 gives INT_MAX.
                const double lod = std::trunc(minLOD.toNumber());
                sampler.minLOD = lod >= double(INT_MAX) ? INT_MAX : (lod <= double(INT_MIN) ? INT_MIN : int(lod));
                if (std::isnan(lod)) sampler.minLOD = -1;
            }
            sampler.texture = addSamplerTexture(body.child("map").toString(), body.child("mipmaps").toBool(true),
                                                body.child("sRGB").toBool(false));
            samplers.push_back(sampler);
        } else if (key == "float4") {
            if (node->id == nullptr) return raiseError("Missing float4 id");
            MatUniform uniform;
            uniform.name = node->id;
            if (node->value.getTag() == eJsonTag::Array) {
                int i = 0;
                // Reads at most four elements. One that is not a number keeps that component's
                // initial value but still takes up its place: [1, "x", 3] sets components 0 and 2.
                for (const JsonNode* element = node->value.toNode(); element != nullptr && i < 4;
                     element = element->next, ++i) {
                    if (element->value.getTag() == eJsonTag::Number)
                        uniform.values[i] = float(element->value.toNumber());
                }
            }
            uniforms.push_back(uniform);
        }
    }
    uniforms.reserve(uniforms.size() + kAddedUniformRoom);
    // Done after the loop because flags may follow the shader in the document, and the mask has to
    // cover them as well.
    combMask = ShaderResource::calcCombMask(flagNames);
    if (shader != nullptr) shader->preLoadCombination(combMask);
    return true;
}

// ---------------------------------------------------------------------------
// Run-time changes
// ---------------------------------------------------------------------------

bool MaterialResource::setShaderFlag(const std::string& name, bool on) {
    // A zero mask means the name stands for no flag, and the call fails without changing anything.
    // If the flag already has the wanted state, the call succeeds early and skips the preload.
    const uint32_t mask = ShaderResource::getFlagMask(name);
    if (mask == 0) return false;
    if (on) {
        if ((combMask & mask) != 0) return true;
        flagNames.push_back(name);
    } else {
        if ((combMask & mask) == 0) return true;
        for (size_t i = 0; i < flagNames.size(); ++i) {
            // Names are compared through their masks, the same measure by which the flag was found
            // to be set above.
            if (ShaderResource::getFlagMask(flagNames[i]) == mask) {
                flagNames.erase(flagNames.begin() + long(i));
                break;
            }
        }
    }
    combMask = ShaderResource::calcCombMask(flagNames);
    if (shader != nullptr) shader->preLoadCombination(combMask);
    return true;
}

// Changes the first sampler of that name, or appends one when create is set. A null texture is
// refused, so this call cannot be used to clear a sampler's texture.
bool MaterialResource::setSampler(const std::string& name, TextureResource* texture, int minLOD, bool create) {
    if (texture == nullptr) return false;
    for (MatSampler& sampler : samplers) {
        if (sampler.name == name) {
            sampler.texture = texture;
            sampler.minLOD = minLOD;
            return true;
        }
    }
    if (!create) return false;
    MatSampler sampler;
    sampler.name = name;
    sampler.texture = texture;
    sampler.minLOD = minLOD;
    samplers.push_back(sampler);
    return true;
}

// Overwrites the four values of the first uniform of that name. Without a match, create decides
// between appending a new one and returning false.
bool MaterialResource::setUniform(const std::string& name, float a, float b, float c, float d, bool create) {
    for (MatUniform& uniform : uniforms) {
        if (uniform.name == name) {
            uniform.values[0] = a;
            uniform.values[1] = b;
            uniform.values[2] = c;
            uniform.values[3] = d;
            return true;
        }
    }
    if (!create) return false;
    MatUniform uniform;
    uniform.name = name;
    uniform.values[0] = a;
    uniform.values[1] = b;
    uniform.values[2] = c;
    uniform.values[3] = d;
    uniforms.push_back(uniform);
    return true;
}

// Removes the first match. Later samplers move down by one, so element indices obtained earlier
// may then point at a different sampler.
bool MaterialResource::removeSampler(const std::string& name) {
    for (size_t i = 0; i < samplers.size(); ++i) {
        if (samplers[i].name == name) {
            samplers.erase(samplers.begin() + long(i));
            return true;
        }
    }
    return false;
}

// As with samplers, the uniforms after the removed one shift down by one index.
bool MaterialResource::removeUniform(const std::string& name) {
    for (size_t i = 0; i < uniforms.size(); ++i) {
        if (uniforms[i].name == name) {
            uniforms.erase(uniforms.begin() + long(i));
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

int MaterialResource::getElemCount(int elem) {
    switch (elem) {
        case MaterialResData::MaterialElem:
            return 1;
        case MaterialResData::SamplerElem:
            return int(samplers.size());
        case MaterialResData::UniformElem:
            return int(uniforms.size());
        default:
            return Resource::getElemCount(elem);
    }
}

// Links, shaders and textures are reported as handles, with 0 for none. An unknown element, index
// or parameter falls through to the base class.
int MaterialResource::getElemParamI(int elem, int elemIdx, int param) {
    if (elem == MaterialResData::MaterialElem && elemIdx == 0) {
        if (param == MaterialResData::MatLinkI) return link != nullptr ? link->getHandle() : 0;
        if (param == MaterialResData::MatShaderI) return shader != nullptr ? shader->getHandle() : 0;
    } else if (elem == MaterialResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < samplers.size() &&
               param == MaterialResData::SampTexResI) {
        const TextureResource* tex = samplers[size_t(elemIdx)].texture;
        return tex != nullptr ? tex->getHandle() : 0;
    }
    return Resource::getElemParamI(elem, elemIdx, param);
}

// Takes a handle and stores the resource behind it if the type fits; otherwise it sets an error
// and keeps the old value. For the link and the shader, 0 is a valid value that clears them.
void MaterialResource::setElemParamI(int elem, int elemIdx, int param, int value) {
    // Resolved up front for whichever parameter follows. Without a manager it stays null, and
    // nonzero handles are then refused below.
    Resource* res = Modules::_resourceManager != nullptr ? Modules::resMan().resolveResHandle(value) : nullptr;
    if (elem == MaterialResData::MaterialElem && elemIdx == 0) {
        if (param == MaterialResData::MatLinkI) {
            if (value == 0) {
                link = nullptr;
            } else if (res != nullptr && res->getType() == ResourceTypes::Material &&
                       !linkReaches(static_cast<MaterialResource*>(res))) {
                link = static_cast<MaterialResource*>(res);
            } else {
                Modules::setError("Invalid handle in h3dSetResParamI for H3DMatRes::MatLinkI");
            }
            return;
        }
        if (param == MaterialResData::MatShaderI) {
            if (value == 0)
                shader = nullptr;
            else if (res != nullptr && res->getType() == ResourceTypes::Shader)
                shader = static_cast<ShaderResource*>(res);
            else
                Modules::setError("Invalid handle in h3dSetResParamI for H3DMatRes::MatShaderI");
            return;
        }
    } else if (elem == MaterialResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < samplers.size() &&
               param == MaterialResData::SampTexResI) {
        // Unlike the link and shader, 0 has no special meaning here: the value must resolve to a
        // texture.
        if (res != nullptr && res->getType() == ResourceTypes::Texture)
            samplers[size_t(elemIdx)].texture = static_cast<TextureResource*>(res);
        else
            Modules::setError("Invalid handle in h3dSetResParamI for H3DMatRes::SampTexResI");
        return;
    }
    Resource::setElemParamI(elem, elemIdx, param, value);
}

// Component indices run from 0 to 3. The signed element index is tested for being negative before
// the cast to size_t, which would turn -1 into a huge number.
float MaterialResource::getElemParamF(int elem, int elemIdx, int param, int compIdx) {
    if (elem == MaterialResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == MaterialResData::UnifValueF4 && compIdx >= 0 && compIdx < 4)
        return uniforms[size_t(elemIdx)].values[compIdx];
    return Resource::getElemParamF(elem, elemIdx, param, compIdx);
}

void MaterialResource::setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) {
    if (elem == MaterialResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == MaterialResData::UnifValueF4 && compIdx >= 0 && compIdx < 4) {
        uniforms[size_t(elemIdx)].values[compIdx] = value;
        return;
    }
    Resource::setElemParamF(elem, elemIdx, param, compIdx, value);
}

// The returned pointer refers to the name held in the list, so it must not be kept across a change
// that removes, renames or moves that element.
const char* MaterialResource::getElemParamStr(int elem, int elemIdx, int param) {
    if (elem == MaterialResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < samplers.size() &&
        param == MaterialResData::SampNameStr)
        return samplers[size_t(elemIdx)].name.c_str();
    if (elem == MaterialResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == MaterialResData::UnifNameStr)
        return uniforms[size_t(elemIdx)].name.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

// Sampler and uniform names can be read by index but not set here; string writes go straight to
// the base class.
void MaterialResource::setElemParamStr(int elem, int elemIdx, int param, const char* value) {
    Resource::setElemParamStr(elem, elemIdx, param, value);
}

}  // namespace Heron3D
