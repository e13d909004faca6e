/*
 * Turns a shader's text into compiled device programs, most of it on demand. load() cuts the text
 * at [[name]] markers, parses the parameters into uniforms and samplers, and keeps the contexts
 * text and code sections for later. getContextList() preprocesses the contexts text once per
 * distinct flag mask; the contexts found there refer by index to programs, which are pairs of code
 * sections. compilePrograms() handles programs whose code links, and getCombination() adds further
 * flag variants when asked. A parse error at any stage goes through raiseError(), which empties
 * the whole resource, so pointers obtained earlier must not be used afterwards.
 */
#include "renderer/resources/ShaderResource.h"

#include "renderer/Modules.h"
#include "renderer/ModulesConfig.h"
#include "renderer/ModulesLog.h"
#include "renderer/resources/ResourceManager.h"
#include "renderer/shader/Preprocessor.h"
#include "renderer/shader/Tokenizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Heron3D {

// Static, so one set of preambles serves all shader resources. A changed preamble reaches only
// texts assembled afterwards; combinations already compiled keep the old one until reupload().
std::string ShaderResource::_vertPreamble;
std::string ShaderResource::_fragPreamble;
std::string ShaderResource::_ctxPreamble;
// 0 means no common code. The handle is resolved anew for each compilation, so one whose resource
// has gone simply adds nothing.
ResHandle ShaderResource::_includeCode = 0;
// Scratch texts shared by all shader resources: compileCombination() overwrites both on each run,
// so nothing may rely on them across two compilations.
std::string ShaderResource::_tmpCode0;
std::string ShaderResource::_tmpCode1;

namespace {

const char* const kSeparators = " \t\n\r{}()<>=,;";
const char* const kFloatChars = "+-0123456789.eE";
const char* const kIntChars = "+-0123456789";
// Valid units are 0 to 11. The number bounds both the explicit TexUnit values and the search for
// free units.
const int kMaxTexUnits = 12;

// "\r\n", then "#define _Fnn_\r\n" for every set bit from nn = 01 up.
std::string flagDefines(uint32_t mask) {
    // The leading line break keeps the first #define on a line of its own even when the text
    // before it does not end with one.
    std::string text = "\r\n";
    for (int bit = 0; bit < 32; ++bit) {
        // Bit 0 stands for _F01_, the inverse of getFlagMask(): a mask of 0x5 yields the defines
        // _F01_ and _F03_. The unsigned shift keeps bit 31 (_F32_) well defined.
        if ((mask & (1u << bit)) == 0) continue;
        // The longest line is 15 characters plus the NUL, so 24 bytes are enough.
        char line[24];
        std::snprintf(line, sizeof(line), "#define _F%02d_\r\n", bit + 1);
        text += line;
    }
    return text;
}

bool isFlagNameAt(const char* p, size_t left) {
    // The length is tested first, so the five characters are read only when they exist. The digits
    // are not range-checked here: _F00_ and _F99_ pass and get their mask of 0 from getFlagMask().
    return left >= 5 && p[0] == '_' && p[1] == 'F' && p[2] >= '0' && p[2] <= '9' && p[3] >= '0' && p[3] <= '9' &&
           p[4] == '_';
}

// White space, ')' and NUL end the descriptive tail of a flag name; any other character, operators
// included, counts as part of the tail.
bool endsFlagName(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ')' || c == '\0'; }

// strtod() and atoi() give 0 for text without a number, so a missing value reads as 0 here and is
// not reported by these helpers.
float readFloat(Tokenizer& tok) { return float(std::strtod(tok.getToken(kFloatChars), nullptr)); }
int readInt(Tokenizer& tok) { return std::atoi(tok.getToken(kIntChars)); }

}  // namespace

uint32_t ShaderResource::getFlagMask(const std::string& name) {
    // Whatever follows the second underscore is ignored, so "_F07_Skinning" and "_F07_" give the
    // same mask.
    if (name.size() <= 4 || !isFlagNameAt(name.c_str(), name.size())) return 0;
    const int number = (name[2] - '0') * 10 + (name[3] - '0');
    // "_F07_" is number 7 and yields bit 6, 0x40. Numbers 0 and 33 to 99 have no bit in a 32-bit
    // mask and yield 0, the same as a name that is no flag.
    if (number < 1 || number > 32) return 0;
    return 1u << (number - 1);
}

uint32_t ShaderResource::calcCombMask(const std::vector<std::string>& flagNames) {
    uint32_t mask = 0;
    // Combining with OR makes repeated names harmless, and a name that is no flag adds nothing.
    for (const std::string& name : flagNames) mask |= getFlagMask(name);
    return mask;
}

ShaderResource::ShaderResource(const std::string& name, int flags) : Resource(ResourceTypes::Shader, name, flags) {
    initDefault();
}

ShaderResource::~ShaderResource() { release(); }

// Resets only what release() leaves behind, which is why raiseError() calls both. Neither touches
// preloadMasks, so preload requests outlive a failed parse.
void ShaderResource::initDefault() { contextFlagsMask = 0; }

void ShaderResource::release() {
    // The device shaders are given back while the combinations holding them still exist; clearing
    // programs first would leave nothing to pass to releaseShaderComb().
    for (ShaderProgram& program : programs) {
        for (ShaderCombination& comb : program.combinations) releaseShaderComb(comb);
    }
    contextLists.clear();
    contextsText.clear();
    programs.clear();
    samplers.clear();
    uniforms.clear();
    codeSections.clear();
}

bool ShaderResource::raiseError(const std::string& message, int line) {
    // Drops everything parsed so far, so a failure never leaves half a shader behind. The false
    // returned at the end lets parsers report, reset and fail in one statement; a negative line
    // means that no position is known.
    release();
    initDefault();
    if (line < 0)
        Modules::log().writeError("Shader resource '%s': %s", _name.c_str(), message.c_str());
    else
        Modules::log().writeError("Shader resource '%s': %s (line %i)", _name.c_str(), message.c_str(), line);
    return false;
}

CodeResource* ShaderResource::getCodeSection(int index) {
    // An index of -1 or one past the end gives null, which callers use as "no such section". The
    // pointer refers into codeSections and is dead once release() has run.
    return index >= 0 && size_t(index) < codeSections.size() ? &codeSections[size_t(index)] : nullptr;
}

const CodeResource* ShaderResource::getCodeSection(int index) const {
    return index >= 0 && size_t(index) < codeSections.size() ? &codeSections[size_t(index)] : nullptr;
}

// ---------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------

bool ShaderResource::load(const char* data, int size) {
    // A refusal by the base class ends the load without going through raiseError(), so no message
    // is written here.
    if (!Resource::load(data, size)) return false;

    const char* p = data;
    const char* const end = data + size;
    // Needs two characters before the end, so a lone '[' as the last byte is not read past.
    auto atMarker = [end](const char* q) { return q + 1 < end && q[0] == '[' && q[1] == '['; };
    bool haveParameters = false, haveContexts = false;
    while (p < end) {
        // Text before the first marker is skipped. Later on, each section's content already runs
        // up to the next marker.
        if (!atMarker(p)) {
            ++p;
            continue;
        }
        p += 2;
        const char* nameStart = p;
        while (p < end && *p != ']' && *p != '\n' && *p != '\r') ++p;
        // The name has to be closed by "]]" on the same line. The scan stops at the first ']', so
        // a name containing a single ']' is refused too.
        if (p + 1 >= end || p[0] != ']' || p[1] != ']') return raiseError("Error in section name");
        const std::string name(nameStart, p);
        p += 2;
        // Content runs to the next "[[" wherever it occurs, even inside a comment or an
        // expression, so section code must not contain these two characters in a row.
        const char* contentStart = p;
        while (p < end && !atMarker(p)) ++p;
        std::string content(contentStart, p);  // holds its terminating NUL

        if (name == "PARAMETERS") {
            if (haveParameters) return raiseError("More than one PARAMETERS section");
            haveParameters = true;
            // The parsers get the private copy because comment removal works in place. On failure
            // they have already called raiseError(), so only the false is passed on.
            if (!parseParametersSection(&content[0])) return false;
        } else if (name == "CONTEXTS") {
            if (haveContexts) return raiseError("More than one CONTEXTS section");
            haveContexts = true;
            if (!parseContextsSection(&content[0], content.size())) return false;
        } else {
            // Sections of equal name are all kept; compileContexts() picks the last. They live
            // inside this resource and are not entered in the resource manager here.
            codeSections.emplace_back(name, 0);
            codeSections.back().load(content.data(), int(content.size()));
        }
    }
    // Can be tested only after the whole text was read, since the sections may come in any order.
    if (!haveParameters) return raiseError("Missing PARAMETERS section");
    if (!haveContexts) return raiseError("Missing CONTEXTS section");
    compilePrograms();
    return true;
}

bool ShaderResource::parseParametersSection(char* text) {
    // Works in the caller's buffer, so the tokenizer below sees text without comments.
    if (!removeComments(text)) return raiseError("PARAMETERS: Expected */");

    // Explicit units are marked while parsing, and the remaining samplers get theirs only after
    // the loop; otherwise an early sampler could take a unit that a later one asks for by number.
    bool unitFree[kMaxTexUnits];
    for (bool& free : unitFree) free = true;

    Tokenizer tok(kSeparators, text, 1);
    // An annotation in <...> is optional and its content is ignored. The result is false only when
    // a '<' has no matching '>'.
    auto skipAnnotation = [&tok]() { return !tok.checkToken("<") || tok.seekToken(">"); };
    while (tok.hasToken()) {
        // Testing "float" before "float4" relies on checkToken() comparing whole tokens; a prefix
        // match would take every float4 for a float.
        if (tok.checkToken("float")) {
            ShaderUniform uniform;
            uniform.size = 1;
            uniform.id = tok.getToken(kIdentifierChars);
            if (uniform.id.empty()) return raiseError("PARAMETERS: Invalid identifier", tok.getLine());
            if (!skipAnnotation()) return raiseError("PARAMETERS: expected '>'", tok.getLine());
            // A scalar uses component 0 alone. Without '=' the defaults stay as ShaderUniform
            // initializes them.
            if (tok.checkToken("=")) uniform.defaultValues[0] = readFloat(tok);
            if (!tok.checkToken(";")) return raiseError("PARAMETERS: expected ';'", tok.getLine());
            uniforms.push_back(uniform);
        } else if (tok.checkToken("float4")) {
            ShaderUniform uniform;
            uniform.size = 4;
            uniform.id = tok.getToken(kIdentifierChars);
            if (uniform.id.empty()) return raiseError("PARAMETERS: Invalid identifier", tok.getLine());
            if (!skipAnnotation()) return raiseError("PARAMETERS: expected '>'", tok.getLine());
            if (tok.checkToken("=")) {
                if (!tok.checkToken("{")) return raiseError("PARAMETERS: expected '{'", tok.getLine());
                uniform.defaultValues[0] = readFloat(tok);
                // Fewer than four values are accepted: "{1, 0.5}" sets components 0 and 1 and
                // leaves the others at their initial values. After a fourth value the loop stops,
                // so a fifth one fails at the '}' test.
                for (int i = 1; i < 4 && tok.checkToken(","); ++i) uniform.defaultValues[i] = readFloat(tok);
                if (!tok.checkToken("}")) return raiseError("PARAMETERS: expected '}'", tok.getLine());
            }
            if (!tok.checkToken(";")) return raiseError("PARAMETERS: expected ';'", tok.getLine());
            uniforms.push_back(uniform);
        } else if (tok.checkToken("sampler2D", true) || tok.checkToken("samplerCube", true) ||
                   tok.checkToken("sampler3D", true)) {
            // The type token has only been peeked at (second argument true), so that one branch
            // can serve all three kinds; the tests below consume it and select type and fallback
            // texture.
            ShaderSampler sampler;
            const char* defaultName = "$Tex2D";
            if (tok.checkToken("samplerCube")) {
                sampler.type = TextureTypes::TexCube;
                defaultName = "$TexCube";
            } else if (tok.checkToken("sampler3D")) {
                sampler.type = TextureTypes::Tex3D;
                defaultName = "$Tex3D";
            } else {
                // Called for its side effect: it consumes the peeked token. Type and fallback name
                // keep their 2D defaults.
                tok.checkToken("sampler2D");
            }
            // The fallback texture is set before the sampler_state block is read, so that a
            // Texture entry there can replace it. Without a manager or such a texture the field
            // keeps its initial value.
            if (Modules::_resourceManager != nullptr) {
                Resource* def = Modules::resMan().findResource(ResourceTypes::Texture, defaultName);
                if (def != nullptr) sampler.defaultTexture = static_cast<TextureResource*>(def);
            }
            sampler.id = tok.getToken(kIdentifierChars);
            if (sampler.id.empty()) return raiseError("PARAMETERS: Invalid identifier", tok.getLine());
            if (!skipAnnotation()) return raiseError("PARAMETERS: expected '>'", tok.getLine());
            if (tok.checkToken("=")) {
                if (!tok.checkToken("sampler_state"))
                    return raiseError("PARAMETERS: expected 'sampler_state'", tok.getLine());
                if (!tok.checkToken("{")) return raiseError("PARAMETERS: expected '{'", tok.getLine());
                while (true) {
                    if (!tok.hasToken()) return raiseError("PARAMETERS: expected '}'", tok.getLine());
                    if (tok.checkToken("}")) break;
                    if (tok.checkToken("Texture")) {
                        if (!tok.checkToken("=")) return raiseError("PARAMETERS: expected '='", tok.getLine());
                        const std::string texName = tok.getToken(nullptr);
                        // Shares a texture of that name or creates one for the loader to pick up.
                        // Passing false counts no API reference. If no texture results, the
                        // fallback chosen above stays.
                        Resource* tex = Modules::resMan().resolveResHandle(
                            Modules::resMan().addResource(ResourceTypes::Texture, texName, 0, false));
                        if (tex != nullptr && tex->getType() == ResourceTypes::Texture)
                            sampler.defaultTexture = static_cast<TextureResource*>(tex);
                    } else if (tok.checkToken("TexUnit")) {
                        if (!tok.checkToken("=")) return raiseError("PARAMETERS: expected '='", tok.getLine());
                        const int unit = readInt(tok);
                        // Unit 11 is accepted and 12 is an error, which also keeps the index into
                        // unitFree within range. A negative number counts as "not given" and is
                        // replaced after parsing. Two samplers may name the same unit; this is not
                        // checked.
                        if (unit > kMaxTexUnits - 1)
                            return raiseError("PARAMETERS: texUnit exceeds limit", tok.getLine());
                        sampler.texUnit = unit;
                        if (unit >= 0) unitFree[unit] = false;
                    } else if (tok.checkToken("Address")) {
                        if (!tok.checkToken("=")) return raiseError("PARAMETERS: expected '='", tok.getLine());
                        // The old bits are cleared first because the modes are ORed in; otherwise
                        // the default mode would mix with the new one.
                        sampler.samplerState &= ~uint32_t(RDISamplerState::ADDR_MASK);
                        if (tok.checkToken("Wrap"))
                            sampler.samplerState |= RDISamplerState::ADDR_WRAP;
                        else if (tok.checkToken("Clamp"))
                            sampler.samplerState |= RDISamplerState::ADDR_CLAMP;
                        else
                            return raiseError("PARAMETERS: invalid enum value", tok.getLine());
                    } else if (tok.checkToken("Filter")) {
                        if (!tok.checkToken("=")) return raiseError("PARAMETERS: expected '='", tok.getLine());
                        // Same pattern as for Address: clear the filter bits, then set exactly one
                        // mode.
                        sampler.samplerState &= ~uint32_t(RDISamplerState::FILTER_MASK);
                        if (tok.checkToken("Trilinear"))
                            sampler.samplerState |= RDISamplerState::FILTER_TRILINEAR;
                        else if (tok.checkToken("Bilinear"))
                            sampler.samplerState |= RDISamplerState::FILTER_BILINEAR;
                        else if (tok.checkToken("None"))
                            sampler.samplerState |= RDISamplerState::FILTER_POINT;
                        else
                            return raiseError("PARAMETERS: invalid enum value", tok.getLine());
                    } else if (tok.checkToken("MaxAnisotropy")) {
                        if (!tok.checkToken("=")) return raiseError("PARAMETERS: expected '='", tok.getLine());
                        const int value = readInt(tok);
                        uint32_t code = 4;  // 16x
                        // Rounds up to the next supported step: 3 gives code 2 (4x), 6 gives code
                        // 3 (8x), and anything above 8 gives code 4. Zero and negative values
                        // count as 1.
                        if (value <= 1)
                            code = 0;
                        else if (value <= 2)
                            code = 1;
                        else if (value <= 4)
                            code = 2;
                        else if (value <= 8)
                            code = 3;
                        sampler.samplerState &= ~uint32_t(RDISamplerState::ANISO_MASK);
                        sampler.samplerState |= code << RDISamplerState::ANISO_START;
                    } else {
                        return raiseError("PARAMETERS: unexpected token", tok.getLine());
                    }
                    // Every state entry needs its own ';', and the declaration needs another one
                    // after the closing '}'.
                    if (!tok.checkToken(";")) return raiseError("PARAMETERS: expected ';'", tok.getLine());
                }
            }
            if (!tok.checkToken(";")) return raiseError("PARAMETERS: expected ';'", tok.getLine());
            samplers.push_back(sampler);
        } else {
            return raiseError("PARAMETERS: unexpected token", tok.getLine());
        }
    }

    // Samplers without a unit take the lowest free ones, in declaration order.
    for (ShaderSampler& sampler : samplers) {
        if (sampler.texUnit >= 0) continue;
        // For samplers A, B with TexUnit = 0, and C, the explicit unit 0 is already taken, so A
        // gets 1 and C gets 2.
        for (int unit = 0; unit < kMaxTexUnits; ++unit) {
            if (unitFree[unit]) {
                sampler.texUnit = unit;
                unitFree[unit] = false;
                break;
            }
        }
        // Still negative means that all 12 units are taken.
        if (sampler.texUnit < 0)
            return raiseError("PARAMETERS: Too many samplers (not enough texture units available)");
    }
    return true;
}

bool ShaderResource::parseContextsSection(char* text, size_t length) {
    if (!removeComments(text)) return raiseError("CONTEXTS: Expected */");
    // Removing comments can shorten the text, so the length passed in is only an upper bound.
    length = std::min(length, std::strlen(text));
    contextsText.clear();
    contextsText.reserve(length);
    size_t i = 0;
    while (i < length) {
        // Flag names are cut to their first five characters, because flagDefines() defines just
        // those: "defined(_F01_Skinning)" becomes "defined(_F01_)". On the way contextFlagsMask
        // collects every flag the contexts mention, which getContextList() uses to tell masks
        // apart.
        if (isFlagNameAt(text + i, length - i)) {
            contextFlagsMask |= getFlagMask(std::string(text + i, 5));
            contextsText.append(text + i, 5);
            i += 5;
            while (i < length && !endsFlagName(text[i])) ++i;
        } else {
            contextsText += text[i++];
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Contexts
// ---------------------------------------------------------------------------

bool ShaderResource::compileContexts(ShaderContextList& list) {
    // The defines have to precede the contexts text, whose conditions test them. Line numbers in
    // the errors below count from the start of this assembled text, not from the start of the
    // CONTEXTS section.
    std::string text = _ctxPreamble;
    if (list.combMask != 0) text += flagDefines(list.combMask);
    text += contextsText;

    // Starts as an empty string so that the message can be built even if the preprocessor sets
    // none.
    const char* preprocessError = "";
    // Runs inside the string's own buffer. The result is read through c_str() up to its NUL, so
    // text.size() need not be its length afterwards.
    if (!preprocess(&text[0], preprocessError))
        return raiseError(std::string("CONTEXTS preprocess error: ") + preprocessError);

    Tokenizer tok(kSeparators, text.c_str(), 1);
    while (tok.hasToken()) {
        if (!tok.checkToken("context")) return raiseError("CONTEXTS: unexpected token", tok.getLine());
        // A fresh context per block: states the block does not mention keep the defaults of
        // ShaderContext.
        ShaderContext context;
        context.id = tok.getToken(kIdentifierChars);
        if (context.id.empty()) return raiseError("CONTEXTS: Invalid identifier", tok.getLine());
        if (tok.checkToken("<") && !tok.seekToken(">")) return raiseError("CONTEXTS: expected '>'", tok.getLine());
        if (!tok.checkToken("{")) return raiseError("CONTEXTS: expected '{'", tok.getLine());

        // Both names start empty. An empty name matches only a nameless code section, so a context
        // lacking either shader normally ends in one of the "not found" errors below.
        std::string vertexName, fragmentName;
        while (true) {
            if (!tok.hasToken()) return raiseError("CONTEXTS: expected '}'", tok.getLine());
            if (tok.checkToken("}")) break;

            // These tests only peek, so that related states can share a branch; the branch taken
            // must consume the token itself with getNextToken().
            const bool isZWrite = tok.checkToken("ZWriteEnable", true);
            const bool isZEnable = tok.checkToken("ZEnable", true);
            const bool isZFunc = tok.checkToken("ZFunc", true);
            const bool isBlend = tok.checkToken("BlendMode", true);
            const bool isCull = tok.checkToken("CullMode", true);
            const bool isVertex = tok.checkToken("VertexShader", true);
            const bool isPixel = tok.checkToken("PixelShader", true);
            if (isZWrite || isZEnable) {
                tok.getNextToken();
                bool* field = isZWrite ? &context.zWriteEnable : &context.zEnable;
                if (!tok.checkToken("=")) return raiseError("CONTEXTS: expected '='", tok.getLine());
                if (tok.checkToken("true"))
                    *field = true;
                else if (tok.checkToken("false"))
                    *field = false;
                else
                    return raiseError("CONTEXTS: invalid bool value", tok.getLine());
            } else if (tok.checkToken("AlphaToCoverage")) {
                if (!tok.checkToken("=")) return raiseError("CONTEXTS: expected '='", tok.getLine());
                // Unlike the depth switches, this state also accepts 1 and 0.
                if (tok.checkToken("true") || tok.checkToken("1"))
                    context.alphaToCoverage = true;
                else if (tok.checkToken("false") || tok.checkToken("0"))
                    context.alphaToCoverage = false;
                else
                    return raiseError("CONTEXTS: invalid bool value", tok.getLine());
            } else if (isZFunc || isBlend || isCull) {
                tok.getNextToken();
                // A word's position is the value stored in the context: "Less" gives 1, "Always"
                // gives 5. Reordering a list therefore changes the meaning of stored states, and a
                // new word also needs its count below raised.
                static const char* const zFuncs[] = {"LessEqual", "Less", "Equal", "Greater", "GreaterEqual", "Always"};
                static const char* const blendModes[] = {"Replace",
                                                         "Blend",
                                                         "Add",
                                                         "AddBlended",
                                                         "Mult",
                                                         "PremultBlend",
                                                         "KeepColorSetAlpha",
                                                         "MulColorWithDestAlphaAndSetAlpha"};
                static const char* const cullModes[] = {"Back", "Front", "None"};
                // The ZFunc list is the starting choice; blend and cull replace words, count and
                // target together, and these three must stay in step.
                const char* const* words = zFuncs;
                int count = 6;
                int* field = &context.zFunc;
                if (isBlend) {
                    words = blendModes;
                    count = 8;
                    field = &context.blendMode;
                } else if (isCull) {
                    words = cullModes;
                    count = 3;
                    field = &context.cullMode;
                }
                if (!tok.checkToken("=")) return raiseError("CONTEXTS: expected '='", tok.getLine());
                bool found = false;
                for (int i = 0; i < count && !found; ++i) {
                    // The match consumes the token, so the search has to stop there.
                    if (tok.checkToken(words[i])) {
                        *field = i;
                        found = true;
                    }
                }
                if (!found) return raiseError("CONTEXTS: invalid enum value", tok.getLine());
            } else if (isVertex || isPixel) {
                tok.getNextToken();
                std::string* field = isVertex ? &vertexName : &fragmentName;
                // Expects the form "VertexShader = compile NAME;", where NAME is a section name
                // without its brackets.
                if (!tok.checkToken("=") || !tok.checkToken("compile"))
                    return raiseError("CONTEXTS: expected '= compile'", tok.getLine());
                *field = tok.getToken(kIdentifierChars);
                if (field->empty()) return raiseError("CONTEXTS: Invalid name", tok.getLine());
            } else {
                return raiseError("CONTEXTS: unexpected token", tok.getLine());
            }
            if (!tok.checkToken(";")) return raiseError("CONTEXTS: expected ';'", tok.getLine());
        }

        // When several code sections share a name, the last one counts.
        int vertexSection = -1, fragmentSection = -1;
        for (size_t i = 0; i < codeSections.size(); ++i) {
            if (codeSections[i].getName() == vertexName) vertexSection = int(i);
            if (codeSections[i].getName() == fragmentName) fragmentSection = int(i);
        }
        if (vertexSection < 0)
            return raiseError("CONTEXTS: Vertex shader referenced by context '" + context.id + "' not found");
        if (fragmentSection < 0)
            return raiseError("CONTEXTS: Pixel shader referenced by context '" + context.id + "' not found");

        // Contexts that use the same pair of sections share one program, also across the lists of
        // different flag masks, so its combinations are compiled once. The context stores an index
        // rather than a pointer, which stays valid while programs grows.
        context.programIndex = -1;
        for (size_t i = 0; i < programs.size(); ++i) {
            if (programs[i].vertexSection == vertexSection && programs[i].fragmentSection == fragmentSection) {
                context.programIndex = int(i);
                break;
            }
        }
        if (context.programIndex < 0) {
            ShaderProgram program;
            program.vertexSection = vertexSection;
            program.fragmentSection = fragmentSection;
            programs.push_back(std::move(program));
            context.programIndex = int(programs.size()) - 1;
        }
        list.contexts.push_back(context);
    }
    // Compiles the programs this list has just added; until that has happened getCombination()
    // returns null for them.
    compilePrograms();
    return true;
}

ShaderContextList* ShaderResource::getContextList(uint32_t flagMask) {
    if (!_loaded) return nullptr;
    // Flags that the contexts text never mentions cannot change the result, so they are masked
    // out. With contextFlagsMask 0x3, requests for 0x1 and 0x5 both use the list for 0x1.
    const uint32_t mask = flagMask & contextFlagsMask;
    for (ShaderContextList& list : contextLists) {
        if (list.combMask == mask) return &list;
    }
    // The list is built aside and kept only when it compiled: a failure resets the resource, which
    // drops every list.
    ShaderContextList list;
    list.combMask = mask;
    // The error has been logged and the resource emptied by then, so lists returned earlier are
    // gone as well.
    if (!compileContexts(list)) return nullptr;
    contextLists.push_back(std::move(list));
    return &contextLists.back();
}

ShaderContext* ShaderResource::getContext(const std::string& name, uint32_t flagMask) {
    // May preprocess and compile on the first request for a mask. Null covers three cases:
    // resource not loaded, contexts failed to compile, or no context of exactly this name.
    ShaderContextList* list = getContextList(flagMask);
    if (list == nullptr) return nullptr;
    for (ShaderContext& context : list->contexts) {
        if (context.id == name) return &context;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Programs and combinations
// ---------------------------------------------------------------------------

void ShaderResource::compilePrograms() {
    for (ShaderProgram& program : programs) {
        // Finished programs are skipped, so the method can be called repeatedly and picks up only
        // those still waiting for code.
        if (program.compiled) continue;
        const CodeResource* vs = getCodeSection(program.vertexSection);
        const CodeResource* fs = getCodeSection(program.fragmentSection);
        // Both sections report their flags into this one mask. It is cleared for each attempt so
        // that nothing remains from an earlier one that failed halfway.
        program.flagMask = 0;
        if (vs == nullptr || fs == nullptr || !vs->tryLinking(&program.flagMask) || !fs->tryLinking(&program.flagMask))
            continue;  // waits for code that is not loaded yet

        // Requested masks are reduced to the flags this program knows and then deduplicated: with
        // a flagMask of 0x3, requests for 0x1 and 0x5 lead to a single combination 0x1. The
        // requests are kept, so programs added later get them too.
        for (uint32_t mask : preloadMasks) {
            const uint32_t combMask = mask & program.flagMask;
            bool exists = false;
            for (const ShaderCombination& comb : program.combinations) exists = exists || comb.combMask == combMask;
            if (!exists) {
                program.combinations.emplace_back();
                program.combinations.back().combMask = combMask;
            }
        }
        // Includes combinations that existed before, which is how reupload() rebuilds all
        // variants.
        for (ShaderCombination& comb : program.combinations) compileCombination(program, comb);
        // Set even if a combination failed to compile; the failure is not retried until reupload()
        // clears the mark.
        program.compiled = true;
    }
}

ShaderCombination* ShaderResource::getCombination(const ShaderContext& context, uint32_t flagMask) {
    if (context.programIndex < 0 || size_t(context.programIndex) >= programs.size()) return nullptr;
    ShaderProgram& program = programs[size_t(context.programIndex)];
    // A program still waiting for code has no valid flagMask, so no combination can be chosen yet.
    if (!program.compiled) return nullptr;
    // Flags unknown to the program are dropped, so masks differing only in those share one
    // combination.
    const uint32_t combMask = flagMask & program.flagMask;
    for (ShaderCombination& comb : program.combinations) {
        if (comb.combMask == combMask) return &comb;
    }
    program.combinations.emplace_back();
    ShaderCombination& comb = program.combinations.back();
    comb.combMask = combMask;
    // The first request for a variant compiles it right here. The combination is returned and kept
    // even when that fails, so a non-null result does not mean that a usable device shader exists.
    compileCombination(program, comb);
    return &comb;
}

void ShaderResource::preLoadCombination(uint32_t flagMask) {
    if (!_loaded) {
        // Before loading there are no contexts to look at, so the mask is only noted;
        // compilePrograms() uses it once programs exist.
        preloadMasks.insert(flagMask);
        return;
    }
    ShaderContextList* list = getContextList(flagMask);
    if (list == nullptr) return;
    for (const ShaderContext& context : list->contexts) {
        // A null result for these contexts means that the program still waits for code. The
        // unreduced mask is stored, because the program's own flags are known only after linking.
        if (getCombination(context, flagMask) == nullptr) preloadMasks.insert(flagMask);
    }
}

void ShaderResource::compileCombination(ShaderProgram& program, ShaderCombination& comb) {
    const CodeResource* vs = getCodeSection(program.vertexSection);
    const CodeResource* fs = getCodeSection(program.fragmentSection);
    if (vs == nullptr || fs == nullptr) return;

    // Each text is put together as common code, preamble, flag defines, then the section's own
    // code, so that the section can use everything before it.
    std::string base;
    if (_includeCode != 0 && Modules::_resourceManager != nullptr) {
        Resource* include = Modules::resMan().resolveResHandle(_includeCode);
        // The type is checked before the cast, since a handle says nothing about the kind of
        // resource behind it.
        if (include != nullptr && include->getType() == ResourceTypes::Code)
            base = static_cast<CodeResource*>(include)->assembleCode();
    }
    std::string& vertexText = _tmpCode0;
    std::string& fragmentText = _tmpCode1;
    vertexText = base + _vertPreamble;
    fragmentText = base + _fragPreamble;
    if (comb.combMask != 0) {
        // Both stages get the same defines, so that the vertex and fragment code agree on the
        // variant.
        const std::string defines = flagDefines(comb.combMask);
        vertexText += defines;
        fragmentText += defines;
    }
    vertexText += vs->assembleCode();
    fragmentText += fs->assembleCode();

    EngineLog& log = Modules::log();
    log.writeInfo("---- COMPILING SHADER %s@%s+%s[%i] ----", _name.c_str(), vs->getName().c_str(),
                  fs->getName().c_str(), int(comb.combMask));

    // On a recompile the combination still holds its previous device shader, which has to be
    // released before a new one takes its place.
    releaseShaderComb(comb);
    if (createShaderComb(vertexText.c_str(), fragmentText.c_str(), comb)) {
        // setShaderSampler() takes no shader argument and acts on the bound one, so the bind must
        // come before the loop. This path uses gRDI without a test and so depends on
        // createShaderComb() failing when there is no device.
        gRDI->bindShader(comb.deviceShader);
        comb.customSamplerLocs.clear();
        for (const ShaderSampler& sampler : samplers) {
            const int loc = gRDI->getShaderSamplerLoc(comb.deviceShader, sampler.id.c_str());
            // Locations that were not found are stored as well, so that entry i keeps belonging to
            // samplers[i]; only the unit assignment is skipped for them.
            comb.customSamplerLocs.push_back(loc);
            if (loc >= 0) gRDI->setShaderSampler(loc, uint32_t(sampler.texUnit));
        }
        // Same rule as for samplers: one entry per uniform, in declaration order, found or not.
        comb.customUniformLocs.clear();
        for (const ShaderUniform& uniform : uniforms)
            comb.customUniformLocs.push_back(gRDI->getShaderConstLoc(comb.deviceShader, uniform.id.c_str()));
        if (!gRDI->getShaderLog().empty())
            log.writeInfo("Shader resource '%s': ShaderLog: %s", _name.c_str(), gRDI->getShaderLog().c_str());
    } else {
        // Filled to full length with -1, so that code indexing by sampler or uniform finds an
        // entry marked as absent instead of running past the end.
        comb.customSamplerLocs.assign(samplers.size(), -1);
        comb.customUniformLocs.assign(uniforms.size(), -1);
        log.writeError("Shader resource '%s': Failed to compile shader program: %s + %s (comb %i)", _name.c_str(),
                       vs->getName().c_str(), fs->getName().c_str(), int(comb.combMask));
        // Writes the complete assembled texts under fixed names, so each failure replaces the
        // previous dump. Binary mode keeps the line breaks exactly as the compiler received them.
        // A file that cannot be opened is skipped.
        if (Modules::config().dumpFailedShaders) {
            if (FILE* file = std::fopen("shdDumpVS.txt", "wb")) {
                std::fwrite(vertexText.data(), 1, vertexText.size(), file);
                std::fclose(file);
            }
            if (FILE* file = std::fopen("shdDumpFS.txt", "wb")) {
                std::fwrite(fragmentText.data(), 1, fragmentText.size(), file);
                std::fclose(file);
            }
        }
        if (gRDI != nullptr && !gRDI->getShaderLog().empty())
            log.writeError("Shader resource '%s': ShaderLog: %s", _name.c_str(), gRDI->getShaderLog().c_str());
    }
    // Leaves no shader bound, whichever was bound before; code that compiles in the middle of
    // drawing has to bind its own again.
    if (gRDI != nullptr) gRDI->bindShader(0);
}

bool ShaderResource::reupload() {
    // Clearing the marks makes compilePrograms() relink and rebuild every existing combination
    // with fresh device shaders and locations. True is returned even if some fail; a program whose
    // code does not link stays uncompiled, and getCombination() then returns null for it.
    for (ShaderProgram& program : programs) program.compiled = false;
    compilePrograms();
    return true;
}

// ---------------------------------------------------------------------------
// Elements
// ---------------------------------------------------------------------------

int ShaderResource::getElemCount(int elem) {
    // Samplers and uniforms are answered here; any other element kind is left to the base class.
    switch (elem) {
        case ShaderResData::SamplerElem:
            return int(samplers.size());
        case ShaderResData::UniformElem:
            return int(uniforms.size());
        default:
            return Resource::getElemCount(elem);
    }
}

int ShaderResource::getElemParamI(int elem, int elemIdx, int param) {
    // An index out of range or a parameter not handled here falls through to the base class, which
    // decides the result. The other accessors below follow the same pattern.
    if (elem == ShaderResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < samplers.size() &&
        param == ShaderResData::SampDefTexResI) {
        const TextureResource* tex = samplers[size_t(elemIdx)].defaultTexture;
        // Reports the texture's handle, or 0 when the sampler has no default texture.
        return tex != nullptr ? tex->getHandle() : 0;
    }
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == ShaderResData::UnifSizeI)
        return uniforms[size_t(elemIdx)].size;
    return Resource::getElemParamI(elem, elemIdx, param);
}

float ShaderResource::getElemParamF(int elem, int elemIdx, int param, int compIdx) {
    // For a scalar uniform, components 1 to 3 can be read as well; they hold whatever
    // ShaderUniform starts with unless they were set.
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == ShaderResData::UnifDefValueF4 && compIdx >= 0 && compIdx < 4)
        return uniforms[size_t(elemIdx)].defaultValues[compIdx];
    return Resource::getElemParamF(elem, elemIdx, param, compIdx);
}

void ShaderResource::setElemParamF(int elem, int elemIdx, int param, int compIdx, float value) {
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == ShaderResData::UnifDefValueF4 && compIdx >= 0 && compIdx < 4) {
        // Changes the stored default only; no device shader is updated and nothing is recompiled
        // here.
        uniforms[size_t(elemIdx)].defaultValues[compIdx] = value;
        return;
    }
    Resource::setElemParamF(elem, elemIdx, param, compIdx, value);
}

const char* ShaderResource::getElemParamStr(int elem, int elemIdx, int param) {
    // The returned pointer refers to the string inside the sampler or uniform, so it is valid only
    // until release() or a failed parse clears these lists.
    if (elem == ShaderResData::SamplerElem && elemIdx >= 0 && size_t(elemIdx) < samplers.size() &&
        param == ShaderResData::SampNameStr)
        return samplers[size_t(elemIdx)].id.c_str();
    if (elem == ShaderResData::UniformElem && elemIdx >= 0 && size_t(elemIdx) < uniforms.size() &&
        param == ShaderResData::UnifNameStr)
        return uniforms[size_t(elemIdx)].id.c_str();
    return Resource::getElemParamStr(elem, elemIdx, param);
}

}  // namespace Heron3D
