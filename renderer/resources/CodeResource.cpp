/*
 * Turns GLSL text into a form that can be assembled again whenever an include changes. Loading
 * scans the text once, takes out the #include lines while noting where each stood, shortens flag
 * names and collects their mask. The includes form a graph without cycles, which the recursive
 * walks for dependencies, readiness and assembly depend on. After a successful load the shaders
 * that reach this code are marked uncompiled and built again.
 */
#include "renderer/resources/CodeResource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/resources/ShaderResource.h"

#include <cstring>

namespace Heron3D {

CodeResource::CodeResource(const std::string& name, int flags) : Resource(ResourceTypes::Code, name, flags) {
    initDefault();
}

CodeResource::CodeResource(const CodeResource& other)
    : Resource(other), flagMask(other.flagMask), code(other.code), includes(other.includes) {}

CodeResource::~CodeResource() = default;

Resource* CodeResource::clone() { return new CodeResource(*this); }

void CodeResource::initDefault() {
    flagMask = 0;
    code.clear();
}

void CodeResource::release() { includes.clear(); }

bool CodeResource::raiseError(const std::string& message) {
    // Both calls are needed: release drops the includes and initDefault the text and flags, so
    // nothing of a refused file is left.
    release();
    initDefault();
    Modules::log().writeError("Code resource '%s': %s", _name.c_str(), message.c_str());
    return false;
}

bool CodeResource::load(const char* data, int size) {
    if (!Resource::load(data, size)) return false;

    const size_t length = size_t(size);
    std::string out;
    out.reserve(length);
    // At most one of these is set. Inside a comment text is copied as it stands, so an #include or
    // a flag name there has no effect.
    bool lineComment = false, blockComment = false;
    size_t i = 0;
    while (i < length) {
        const char c = data[i];
        const size_t left = length - i;
        if (lineComment) {
            out += c;
            if (c == '\n' || c == '\r') lineComment = false;
            ++i;
            continue;
        }
        if (blockComment) {
            if (c == '*' && left >= 2 && data[i + 1] == '/') {
                out += "*/";
                i += 2;
                blockComment = false;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        if (c == '/' && left >= 2 && (data[i + 1] == '/' || data[i + 1] == '*')) {
            (data[i + 1] == '/' ? lineComment : blockComment) = true;
            out.append(data + i, 2);
            i += 2;
            continue;
        }
        if (left >= 8 && std::strncmp(data + i, "#include", 8) == 0) {
            size_t lineEnd = i;
            while (lineEnd < length && data[lineEnd] != '\n' && data[lineEnd] != '\r') ++lineEnd;
            // The name lies between the first and the last quote of the line. A line with fewer
            // than two quotes, such as one with angle brackets, is refused.
            size_t first = std::string::npos, last = std::string::npos;
            for (size_t j = i + 8; j < lineEnd; ++j) {
                if (data[j] != '"') continue;
                if (first == std::string::npos) first = j;
                last = j;
            }
            if (first == std::string::npos || last == first) return raiseError("Invalid #include syntax");
            const std::string name(data + first + 1, last - first - 1);
            Resource* res =
                Modules::resMan().resolveResHandle(Modules::resMan().addResource(ResourceTypes::Code, name, 0, false));
            if (res != nullptr && res->getType() == ResourceTypes::Code) {
                CodeInclude include;
                include.code = static_cast<CodeResource*>(res);
                // The offset counts in the stripped text, not in the file. For "ab", a line break
                // and then an #include line, the position is 3.
                include.position = uint32_t(out.size());
                includes.push_back(include);
            }
            i = lineEnd;  // the line break itself is copied
            continue;
        }
        if (left >= 5 && c == '_' && data[i + 1] == 'F' && data[i + 2] >= '0' && data[i + 2] <= '9' &&
            data[i + 3] >= '0' && data[i + 3] <= '9' && data[i + 4] == '_') {
            // "_F05_Name" sets the mask for "_F05_" and keeps just those five characters. The rest
            // is dropped up to a blank, tab, line break, ')' or zero byte.
            flagMask |= ShaderResource::getFlagMask(std::string(data + i, 5));
            out.append(data + i, 5);
            i += 5;
            while (i < length && data[i] != ' ' && data[i] != '\t' && data[i] != '\n' && data[i] != '\r' &&
                   data[i] != ')' && data[i] != '\0')
                ++i;
            continue;
        }
        out += c;
        ++i;
    }

    // Every include graph was free of cycles before this load, so a cycle can only run through this
    // resource; it is refused here, and no walk over the includes ever has to guard against one.
    for (const CodeInclude& include : includes) {
        // hasDependency is true for the resource itself too, so a file that includes itself
        // directly is caught as well.
        if (include.code->hasDependency(this))
            return raiseError("Cyclic #include of '" + include.code->getName() + "'");
    }

    code = out;
    // Comes after the text is stored, since the shaders are rebuilt from it.
    updateShaders();
    return true;
}

bool CodeResource::hasDependency(const CodeResource* other) const {
    if (other == this) return true;
    for (const CodeInclude& include : includes) {
        if (include.code->hasDependency(other)) return true;
    }
    return false;
}

bool CodeResource::tryLinking(uint32_t* mask) const {
    if (!_loaded) return false;
    // Bits are added before the includes are checked, so after a false result the mask may be
    // partly filled.
    if (mask != nullptr) *mask |= flagMask;
    for (const CodeInclude& include : includes) {
        if (!include.code->tryLinking(mask)) return false;
    }
    return true;
}

std::string CodeResource::assembleCode() const {
    if (!_loaded) return std::string();
    std::string result = code;
    size_t shift = 0;
    for (const CodeInclude& include : includes) {
        const std::string text = include.code->assembleCode();
        // Positions ascend, as the scan recorded them in order, and shift adds what earlier
        // inserts have added. With positions 3 and 10 and a first text of 20 characters, the
        // second goes in at 30.
        result.insert(std::min(size_t(include.position) + shift, result.size()), text);
        shift += text.size();
    }
    return result;
}

void CodeResource::updateShaders() {
    if (Modules::_resourceManager == nullptr) return;
    // Compiling never adds or removes resources, but walk by index anyway.
    const std::vector<Resource*>& resources = Modules::resMan().getResources();
    for (size_t r = 0; r < resources.size(); ++r) {
        Resource* res = resources[r];
        if (res == nullptr || res->getType() != ResourceTypes::Shader) continue;
        ShaderResource* shader = static_cast<ShaderResource*>(res);
        for (ShaderProgram& program : shader->programs) {
            const CodeResource* vs = shader->getCodeSection(program.vertexSection);
            const CodeResource* fs = shader->getCodeSection(program.fragmentSection);
            // The test follows nested includes, so a program is also rebuilt when this code is
            // reached only through other code.
            if ((vs != nullptr && vs->hasDependency(this)) || (fs != nullptr && fs->hasDependency(this)))
                program.compiled = false;
        }
        shader->compilePrograms();
    }
}

}  // namespace Heron3D
