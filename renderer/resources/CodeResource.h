// Code resources: GLSL text that shaders and other code include with #include "name". The text is kept
// without its #include lines (each include remembers where it goes) and with shader flag names cut to
// "_Fnn_", so that the flag defines a shader puts in front select them.
#pragma once

#include "renderer/resources/Resource.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Heron3D {

class CodeResource;

struct CodeInclude {
    SmartResPtr<CodeResource> code;
    uint32_t position = 0;  // insert position in the including resource's text
};

class CodeResource : public Resource {
public:
    static Resource* factoryFunc(const std::string& name, int flags) { return new CodeResource(name, flags); }

    CodeResource(const std::string& name, int flags);
    CodeResource(const CodeResource& other);
    CodeResource& operator=(const CodeResource&) = delete;
    ~CodeResource() override;

    Resource* clone() override;
    void initDefault() override;
    void release() override;
    // Reads the text, its includes and its flags, then rebuilds the shaders that use it. A file whose
    // includes lead back to itself is refused (an error; the resource stays loaded and empty).
    bool load(const char* data, int size) override;

    // True when this is `code` or includes it, directly or through other includes.
    bool hasDependency(const CodeResource* code) const;
    // False while this or any include (recursively) is not loaded; otherwise ORs every flag mask in.
    bool tryLinking(uint32_t* flagMask) const;
    // The text with every include's assembled text inserted at its place; "" when not loaded.
    std::string assembleCode() const;
    // Marks uncompiled every shader program that uses this code and recompiles what can be built.
    void updateShaders();

    uint32_t getFlagMask() const { return flagMask; }
    const std::string& getCode() const { return code; }
    const std::vector<CodeInclude>& getIncludes() const { return includes; }

protected:
    bool raiseError(const std::string& message);

    uint32_t flagMask;
    std::string code;
    std::vector<CodeInclude> includes;
};

}  // namespace Heron3D
