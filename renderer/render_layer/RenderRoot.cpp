/*
 * Turns the renderer's unloaded handles into loaded resources. update() and
 * reuploadDeviceResources() ask the renderer for an unloaded handle, pass it to loadResource and
 * ask again, so loadResource hands the renderer something on failure too: null data. Models take a
 * longer way, through processPathMacro and, when they are XML, processEmbeddedMaterials, before
 * the renderer gets their text. The search lists kept per type decide which file a name means, and
 * reloadResource uses the same lists backwards to get from a path to a name.
 */
#include "renderer/render_layer/RenderRoot.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "renderer/api/Heron3D.h"
#include "renderer/render_layer/RenderResource.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Orvo {

namespace {

// The render layer's type, option and statistic numbers are handed to the C API unchanged.
#define ORVO_SAME_AS_API(ours, api) \
    static_assert(static_cast<long>(ours) == static_cast<long>(api), #ours " differs from " #api)
// A number that drifts from the API's stops the build here; at run time it would quietly select
// another type, option or statistic.
ORVO_SAME_AS_API(eRenderResourceType::Undefined, H3DResTypes::Undefined);
ORVO_SAME_AS_API(eRenderResourceType::Model, H3DResTypes::Model);
ORVO_SAME_AS_API(eRenderResourceType::Geometry, H3DResTypes::Geometry);
ORVO_SAME_AS_API(eRenderResourceType::Animation, H3DResTypes::Animation);
ORVO_SAME_AS_API(eRenderResourceType::Material, H3DResTypes::Material);
ORVO_SAME_AS_API(eRenderResourceType::Code, H3DResTypes::Code);
ORVO_SAME_AS_API(eRenderResourceType::Shader, H3DResTypes::Shader);
ORVO_SAME_AS_API(eRenderResourceType::Texture, H3DResTypes::Texture);
ORVO_SAME_AS_API(eRenderResourceType::Pipeline, H3DResTypes::Pipeline);
ORVO_SAME_AS_API(eRenderResourceType::ParticleEffect, H3DResTypes::ParticleEffect);
// The path table is indexed by the type number itself, so its size follows from the highest
// number, 101 + 1 = 102. The slots for numbers 9 to 100 have no enum value.
static_assert(cRenderRoot::kResourceTypeCount == H3DResTypes::ParticleEffect + 1, "one path list per type number");

ORVO_SAME_AS_API(eRenderOption::MaxLogLevel, H3DOptions::MaxLogLevel);
ORVO_SAME_AS_API(eRenderOption::MaxNumMessages, H3DOptions::MaxNumMessages);
ORVO_SAME_AS_API(eRenderOption::TrilinearFiltering, H3DOptions::TrilinearFiltering);
ORVO_SAME_AS_API(eRenderOption::MaxAnisotropy, H3DOptions::MaxAnisotropy);
ORVO_SAME_AS_API(eRenderOption::SRGBLinearization, H3DOptions::SRGBLinearization);
ORVO_SAME_AS_API(eRenderOption::LoadTextures, H3DOptions::LoadTextures);
ORVO_SAME_AS_API(eRenderOption::FastAnimation, H3DOptions::FastAnimation);
ORVO_SAME_AS_API(eRenderOption::ShadowMapSize, H3DOptions::ShadowMapSize);
ORVO_SAME_AS_API(eRenderOption::SampleCount, H3DOptions::SampleCount);
ORVO_SAME_AS_API(eRenderOption::WireframeMode, H3DOptions::WireframeMode);
ORVO_SAME_AS_API(eRenderOption::DebugViewMode, H3DOptions::DebugViewMode);
ORVO_SAME_AS_API(eRenderOption::DumpFailedShaders, H3DOptions::DumpFailedShaders);
ORVO_SAME_AS_API(eRenderOption::GatherTimeStats, H3DOptions::GatherTimeStats);
ORVO_SAME_AS_API(eRenderOption::SkipMipLevels, H3DOptions::SkipMipLevels);
ORVO_SAME_AS_API(eRenderOption::NoShadowCompare, H3DOptions::NoShadowCompare);

ORVO_SAME_AS_API(eRenderStat::TriCount, H3DStats::TriCount);
ORVO_SAME_AS_API(eRenderStat::BatchCount, H3DStats::BatchCount);
ORVO_SAME_AS_API(eRenderStat::LightPassCount, H3DStats::LightPassCount);
ORVO_SAME_AS_API(eRenderStat::FrameTime, H3DStats::FrameTime);
ORVO_SAME_AS_API(eRenderStat::AnimationTime, H3DStats::AnimationTime);
ORVO_SAME_AS_API(eRenderStat::GeoUpdateTime, H3DStats::GeoUpdateTime);
ORVO_SAME_AS_API(eRenderStat::ForwardLightsGPUTime, H3DStats::ForwardLightsGPUTime);
ORVO_SAME_AS_API(eRenderStat::DeferredLightsGPUTime, H3DStats::DeferredLightsGPUTime);
ORVO_SAME_AS_API(eRenderStat::ShadowsGPUTime, H3DStats::ShadowsGPUTime);
ORVO_SAME_AS_API(eRenderStat::TextureVMem, H3DStats::TextureVMem);
ORVO_SAME_AS_API(eRenderStat::GeometryVMem, H3DStats::GeometryVMem);
ORVO_SAME_AS_API(eRenderStat::SceneCollectTime, H3DStats::SceneCollectTime);
#undef ORVO_SAME_AS_API

// getResourcePaths returns a reference, so its answer for an invalid type must outlive the call.
const std::vector<std::string> kNoPaths;

// Guards every index into resourcePaths that comes from a caller or from the renderer.
bool validType(int type) { return type >= 0 && type < cRenderRoot::kResourceTypeCount; }

const char* const kPathMacro = "$path$";
const char* const kPathAndNameMacro = "$path_and_name$";

// The nearest occurrence of either macro at or after `from`, within the first
// `limit` bytes and before the first NUL; null when none.
const char* nextMacro(const char* from, const char* end, bool& isPathAndName) {
    // Stopping at the first NUL means that bytes after it are never searched, and processPathMacro
    // copies them through unchanged.
    for (const char* p = from; p < end && *p != 0; ++p) {
        if (*p != '$') continue;
        const size_t left = static_cast<size_t>(end - p);
        const size_t a = std::strlen(kPathAndNameMacro), b = std::strlen(kPathMacro);
        // The check of `left` keeps memcmp inside the buffer. The order of the two tests does not
        // matter: the macros differ at their sixth character ('_' against '$'), so no text matches
        // both.
        if (left >= a && std::memcmp(p, kPathAndNameMacro, a) == 0) {
            isPathAndName = true;
            return p;
        }
        if (left >= b && std::memcmp(p, kPathMacro, b) == 0) {
            isPathAndName = false;
            return p;
        }
    }
    return nullptr;
}

// First occurrence of `needle` in [from, end), or null.
const char* findText(const char* from, const char* end, const char* needle) {
    const size_t n = std::strlen(needle);
    // `from >= end` has to be tested first: a negative distance cast to size_t would become huge
    // and pass the length test.
    if (from >= end || static_cast<size_t>(end - from) < n) return nullptr;
    for (const char* p = from; p + n <= end; ++p) {
        if (std::memcmp(p, needle, n) == 0) return p;
    }
    return nullptr;
}

const char* findChar(const char* from, const char* end, char c) {
    for (const char* p = from; p < end; ++p) {
        if (*p == c) return p;
    }
    return nullptr;
}

}  // namespace

cRenderRoot::cRenderRoot(void* device) : cSingleton<cRenderRoot>(this) {
    // The renderer's own messages are logged ahead of the general failure line, so the log shows
    // the cause first. The code below runs after a failed start as well.
    if (!h3dInit(device)) {
        printLog();
        cLogger::logInternal(eLogSeverity::CodeError, "h3dInit Failed");
    }
    loadingBudget = -1.0f;
    windowWidth = 320;
    windowHeight = 240;
    h3dSetOption(eRenderOption::TrilinearFiltering, 1.0f);
    h3dSetOption(eRenderOption::MaxAnisotropy, 8.0f);
    h3dSetOption(eRenderOption::SampleCount, 0.0f);
}

cRenderRoot::~cRenderRoot() {
    for (std::vector<std::string>& paths : resourcePaths) paths.clear();
    windowSizeEvent = cEvent<void>();
}

void cRenderRoot::addResourcePath(eRenderResourceType::Enum type, const std::string& path) {
    if (!validType(type)) return;
    // Removing first keeps each path at most once in its list. Since loadResource searches front
    // to back, adding a path again gives it the lowest priority: {a/, b/} plus a/ becomes {b/,
    // a/}.
    removeResourcePath(type, path);
    resourcePaths[type].push_back(path);
}

void cRenderRoot::removeResourcePath(eRenderResourceType::Enum type, const std::string& path) {
    if (!validType(type)) return;
    std::vector<std::string>& paths = resourcePaths[type];
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        if (*it == path) {
            // erase invalidates the iterator, so the loop must not go on. One removal is enough,
            // because addResourcePath leaves no duplicates.
            paths.erase(it);
            return;
        }
    }
}

const std::vector<std::string>& cRenderRoot::getResourcePaths(eRenderResourceType::Enum type) const {
    return validType(type) ? resourcePaths[type] : kNoPaths;
}

// Checks the name component by component, so only a component that is exactly ".." is refused:
// "a/../b" fails, "a..b/c" passes. An empty name passes too, and loadResource then ends in its
// missing-file branch.
bool cRenderRoot::isSafeResourceName(const std::string& name) {
    if (name.empty()) return true;
    if (name[0] == '/') return false;
    size_t start = 0;
    // With `<=` the last component is handled like the others. When no further '/' exists, `end`
    // becomes the size and `start` the size + 1, which ends the loop.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (end - start == 2 && name.compare(start, 2, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void cRenderRoot::loadResource(const cRenderResource& res) { loadResource(res.getHandle()); }

void cRenderRoot::loadResource(int handle) {
    if (handle == 0) return;
    std::string name = cFileManager::cleanPath(h3dGetResName(handle));
    // Everything from the last '#' on only tells resources apart and is not part of the file name:
    // "rock.xml#2" and "rock.xml" both read "rock.xml".
    const size_t hash = name.rfind('#');
    if (hash != std::string::npos) name.erase(hash);
    const int type = h3dGetResType(handle);

    // With texture loading switched off, the texture gets default content without a search for its
    // file, so nothing is logged as missing.
    if (type == eRenderResourceType::Texture && h3dGetOption(eRenderOption::LoadTextures) == 0.0f) {
        h3dLoadResource(handle, nullptr, 0);
        return;
    }
    // Names come from files (models, materials, pipelines): none may leave the data tree.
    if (!isSafeResourceName(name)) {
        cLogger::logInternal(eLogSeverity::AssetError, "Invalid resource name:%s", name.c_str());
        h3dLoadResource(handle, nullptr, 0);
        return;
    }

    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file;
    std::string found;
    // The first hit wins: once `file` is set, later calls return at once, which lets the searches
    // below run without checks of their own. `found` keeps the path that worked, since the model
    // macros are replaced from it and not from the resource name. Without a file manager each try
    // does nothing and the file counts as missing.
    auto tryPath = [&](const std::string& path) {
        if (!files || file) return;
        shared_ptr<cFile> f = files->load(path.c_str());
        if (f && f->getStatus() == eFileStatus::Loaded) {
            file = f;
            found = path;
        }
    };
    if (!name.empty()) {
        // Search order for "cars/red.png" with directory "textures/": the name as it stands, then
        // "textures/cars/red.png", then each directory with the file part alone. A name without
        // '/' skips the first try and is found through the directories only.
        if (name.find('/') != std::string::npos) tryPath(name);
        const std::vector<std::string>& dirs = getResourcePaths(static_cast<eRenderResourceType::Enum>(type));
        for (const std::string& dir : dirs) tryPath(dir + name);
        std::string filePart;
        cFileManager::splitPath(name, nullptr, &filePart);
        for (const std::string& dir : dirs) tryPath(dir + filePart);
    }
    if (!file) {
        cLogger::logInternal(eLogSeverity::AssetError, "Missing File:%s", name.c_str());
        h3dLoadResource(handle, nullptr, 0);
        return;
    }

    if (type != eRenderResourceType::Model) {
        h3dLoadResource(handle, reinterpret_cast<const char*>(file->getData()), static_cast<int>(file->getSize()));
        return;
    }

    // File data carry no terminating NUL, so one byte is added for it. The sizes from here to
    // h3dLoadResource count that byte.
    const unsigned int size = file->getSize() + 1;
    char* text = new char[size];
    std::memcpy(text, file->getData(), file->getSize());
    text[size - 1] = 0;
    char* out = nullptr;
    unsigned int outSize = 0;
    processPathMacro(found, text, size, out, outSize);
    // A first byte of '<' marks an XML model. Other model data had the macro pass but have no
    // material block to cut; the size test covers an empty file.
    if (file->getSize() > 0 && file->getData()[0] == '<') {
        // The model name: the cleaned name without the extension of its file part.
        std::string modelName = name;
        // Only a dot behind the last '/' starts an extension: "v1.2/car.xml" becomes "v1.2/car",
        // while "v1.2/car" stays whole.
        const size_t slash = modelName.rfind('/');
        const size_t dot = modelName.rfind('.');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) modelName.erase(dot);
        processEmbeddedMaterials(modelName.c_str(), out, outSize);
    }
    // The embedded materials were added before this call and hold no reference from the loader any
    // more, so the model has to be loaded before releaseUnusedResources next runs. `out` may by
    // now be the buffer that processEmbeddedMaterials put in place of the first one.
    h3dLoadResource(handle, out, static_cast<int>(outSize));
    delete[] out;
    delete[] text;
}

void cRenderRoot::processPathMacro(const std::string& path, const char* data, unsigned int size, char*& out,
                                   unsigned int& outSize) {
    std::string dir, base;
    cFileManager::splitPath(path, &dir, &base, nullptr);
    // No leading "/" for a file without a directory: the macro then matches the
    // names of the model's embedded materials.
    const std::string pathAndName = dir.empty() ? base : dir + "/" + base;
    const size_t pathLen = std::strlen(kPathMacro), pathAndNameLen = std::strlen(kPathAndNameMacro);
    const char* end = data + size;

    // The first pass only measures. 40 bytes with one "$path$" (6) and the directory "models/cars"
    // (11) give 40 + 11 - 6 = 45. The sum is signed because a replacement may be shorter than its
    // macro.
    long long total = size;
    bool pan = false;
    for (const char* p = nextMacro(data, end, pan); p; p = nextMacro(p, end, pan)) {
        if (pan) {
            total += static_cast<long long>(pathAndName.size()) - static_cast<long long>(pathAndNameLen);
            p += pathAndNameLen;
        } else {
            total += static_cast<long long>(dir.size()) - static_cast<long long>(pathLen);
            p += pathLen;
        }
    }
    outSize = static_cast<unsigned int>(total);
    // The extra byte takes a NUL that outSize does not count; the one counted in `size` is copied
    // with the text.
    out = new char[outSize + 1];
    char* w = out;
    const char* r = data;
    // The second pass must find the same macros as the first, or the writes would not fit the
    // measured size. Reading resumes behind each macro in the source, so replaced text is not
    // searched again.
    for (const char* p = nextMacro(r, end, pan); p; p = nextMacro(r, end, pan)) {
        std::memcpy(w, r, static_cast<size_t>(p - r));
        w += p - r;
        const std::string& replacement = pan ? pathAndName : dir;
        std::memcpy(w, replacement.data(), replacement.size());
        w += replacement.size();
        r = p + (pan ? pathAndNameLen : pathLen);
    }
    // The rest after the last macro, including the counted NUL; with no macro at all, this is the
    // whole input.
    std::memcpy(w, r, static_cast<size_t>(end - r));
    out[outSize] = 0;
}

void cRenderRoot::processEmbeddedMaterials(const char* modelName, char*& data, unsigned int& size) {
    const char* begin = data;
    const char* end = data + size;
    // Without both tags the function returns with `data` and `size` untouched. Only the first
    // block is handled.
    const char* open = findText(begin, end, "<Materials>");
    if (!open) return;
    // The closing tag is searched after the opening one.
    const char* close = findText(open, end, "</Materials>");
    if (!close) return;
    const char* blockEnd = close + std::strlen("</Materials>");
    const unsigned int blockLen = static_cast<unsigned int>(blockEnd - open);

    const unsigned int newSize = size - blockLen;
    // The model without its block is built up front, while the old buffer stays alive, because the
    // loop below still reads the materials from it.
    char* spliced = new char[newSize > 0 ? newSize : 1];
    const size_t before = static_cast<size_t>(open - begin);
    std::memcpy(spliced, begin, before);
    std::memcpy(spliced + before, blockEnd, static_cast<size_t>(end - blockEnd));

    // Starting behind the opening tag matters: "<Material" would also match the start of
    // "<Materials>".
    char* cursor = data + (open - begin) + std::strlen("<Materials>");
    char* const block = data + (blockEnd - begin);
    // When only the 12 bytes of "</Materials>" remain, the loop ends here. If more white space
    // precedes them, the search for "<Material" finds nothing and ends it instead.
    while (block - cursor > 22) {
        char* element = const_cast<char*>(findText(cursor, block, "<Material"));
        if (!element) break;
        // The '>' in the search text keeps this from matching the block's own "</Materials>".
        char* closing = const_cast<char*>(findText(element, block, "</Material>"));
        if (!closing) break;
        char* terminator = closing + std::strlen("</Material>");
        if (terminator >= block) break;  // never write past the block (it ends with "</Materials>")
        // The first quoted value in the element is taken as the material's name, whatever
        // attribute it belongs to, so the name has to come first. An element without a quoted
        // value ends the loop, and those after it are not loaded.
        const char* q1 = findChar(element, terminator, '"');
        const char* q2 = q1 ? findChar(q1 + 1, terminator, '"') : nullptr;
        if (!q1 || !q2) break;
        const std::string materialName(q1 + 1, q2);
        char name[1024];
        // Material "paint" of model "cars/red" becomes "cars/red#paint". snprintf cuts longer
        // results to 1023 characters.
        std::snprintf(name, sizeof(name), "%s#%s", modelName ? modelName : "", materialName.c_str());
        // The element is handed over NUL-terminated; the byte the NUL replaces is
        // put back, since it may open the next element.
        const char replaced = *terminator;
        *terminator = 0;
        const int res = h3dAddResource(eRenderResourceType::Material, name, 0);
        if (res != 0) {
            // The + 1 counts the NUL just written over the terminator byte.
            h3dLoadResource(res, element, static_cast<int>(terminator - element + 1));
            // Gives back the reference taken by h3dAddResource; from here on, only other users
            // keep the material alive.
            h3dRemoveResource(res);
        }
        *terminator = replaced;
        cursor = terminator;
    }

    // Not earlier: `element`, `cursor` and the quote pointers all point into this buffer.
    delete[] data;
    data = spliced;
    size = newSize;
}

bool cRenderRoot::reloadResource(const char* name) {
    if (!name) return false;
    const std::string full = name;
    // Types are tried from 1 to 8 and the first with a match ends the search, so a resource of a
    // later type with the same name is not reloaded.
    for (int type = eRenderResourceType::Model; type <= eRenderResourceType::Pipeline; ++type) {
        int res = h3dFindResource(type, full.c_str());
        if (res == 0) {
            // The name below the first search directory that it starts with.
            for (const std::string& dir : resourcePaths[type]) {
                // With directory "textures/", the path "textures/wood.png" is looked up as
                // "wood.png". The size test leaves at least one character of name, and the first
                // matching directory decides, even if its lookup finds nothing.
                if (dir.size() < full.size() && full.compare(0, dir.size(), dir) == 0) {
                    res = h3dFindResource(type, full.c_str() + dir.size());
                    break;
                }
            }
        }
        if (res == 0) continue;
        // Unloading comes first so that the load starts from an unloaded resource. The file is
        // read at once, outside the budget of update().
        h3dUnloadResource(res);
        loadResource(res);
        return true;
    }
    return false;
}

void cRenderRoot::update() {
    h3dFinalizeFrame();
    const unsigned long long start = cTimer::getPC();
    // The query restarts from 0 each time, so resources that a load adds are picked up in the same
    // frame.
    for (int handle = h3dQueryUnloadedResource(0); handle != 0; handle = h3dQueryUnloadedResource(0)) {
        {
            // Holds a reference during the load. The inner braces drop it before the release step
            // below, which could not free the resource otherwise.
            cRenderResource res(handle);
            loadResource(res);
        }
        printLog();
        // The budget is checked after a load, so at least one pending resource is loaded per frame
        // and a slow one can overrun. With 0.005 s and loads of 3 ms, the second load reaches 6 ms
        // and ends the loop.
        if (loadingBudget > 0.0f && cTimer::getPCDifference(start, cTimer::getPC()) > loadingBudget) break;
        // Every load takes its resource out of the query; never spin on one that stays.
        if (h3dQueryUnloadedResource(0) == handle) break;
    }
    // Comes after the loop, so that a model loaded in this frame has had the chance to reference
    // its embedded materials.
    releaseUnusedResources();
    printLog();
}

void cRenderRoot::reuploadDeviceResources() {
    h3dHandleContextReset();
    for (int res = h3dGetNextResource(0, 0); res != 0; res = h3dGetNextResource(0, res)) {
        // A resource that cannot upload again is marked unloaded, which hands it to the loop
        // below.
        if (!h3dReuploadResource(res)) h3dUnloadResource(res);
    }
    // No budget applies: the files are read before the function returns, including those that were
    // pending before the context was lost.
    for (int handle = h3dQueryUnloadedResource(0); handle != 0; handle = h3dQueryUnloadedResource(0)) {
        loadResource(handle);
        if (h3dQueryUnloadedResource(0) == handle) break;
    }
}

void cRenderRoot::releaseUnusedResources() {
    // Ordered from users to used: models refer to geometry and materials, materials to textures.
    // What an earlier type lets go of can then be freed by a later step of the same call.
    static const int kTypes[] = {eRenderResourceType::Model, eRenderResourceType::Geometry,
                                 eRenderResourceType::Animation, eRenderResourceType::Material,
                                 eRenderResourceType::Texture};
    for (int type : kTypes) h3dReleaseUnusedResources(type);
}

bool cRenderRoot::hasUnloadedResource() { return h3dQueryUnloadedResource(0) != 0; }

void cRenderRoot::printLog() {
    for (;;) {
        int level = 0;
        float time = 0.0f;
        // Each call takes one message off the queue; null or empty text means that it is drained.
        // Messages the filter below drops are taken off as well.
        const char* text = h3dGetMessage(&level, &time);
        if (!text || !*text) return;
        eLogSeverity::Enum severity = eLogSeverity::CodeInfo;
        if (level == 1) {
            severity = eLogSeverity::CodeError;
        } else if (level == 2) {
            severity = eLogSeverity::CodeWarning;
        }
        // Severities are bit flags. Of the three values set above, only CodeError passes this
        // mask, so warnings and information stop here.
        if (severity & (eLogSeverity::AssetError | eLogSeverity::CodeError | eLogSeverity::ImportantInfo)) {
            cLogger::logInternal(severity, "Heron3D %s", text);
        }
    }
}

void cRenderRoot::setWindowSize(unsigned int width, unsigned int height) {
    windowWidth = width;
    windowHeight = height;
    // Raised after both fields are stored, so handlers can read the new size from them. It is
    // raised even when the size did not change.
    windowSizeEvent.raiseNow();
}

// Passing true resets the counter, so a second reader in the same frame gets only what has
// gathered since the first.
float cRenderRoot::getStat(eRenderStat::Enum stat) { return h3dGetStat(stat, true); }

void cRenderRoot::setOption(eRenderOption::Enum option, float value) { h3dSetOption(option, value); }

void cRenderRoot::showOverlays(const float* vertices, int count, float r, float g, float b, float a,
                               const cRenderResMaterial& material) {
    h3dShowOverlays(vertices, count, r, g, b, a, material.getHandle(), 0);
}

void cRenderRoot::clearOverlays() { h3dClearOverlays(); }

void cRenderRoot::setShaderPreambles(const char* vertex, const char* fragment, const char* contexts) {
    h3dSetShaderPreambles(vertex, fragment, contexts);
}

void cRenderRoot::setPipelinePreamble(const char*) { cLogger::logInternal(eLogSeverity::CodeError, "Not supported"); }

void cRenderRoot::logResources() {
    cLogger::logInternal(eLogSeverity::ImportantInfo, "----------------------------------------");
    cLogger::logInternal(eLogSeverity::ImportantInfo, "---------- heron3d resources -----------");
    for (int res = h3dGetNextResource(eRenderResourceType::Texture, 0); res != 0;
         res = h3dGetNextResource(eRenderResourceType::Texture, res)) {
        const int bytes = h3dGetResParamI(res, H3DTexRes::TextureElem, 0, H3DTexRes::TexGpuMemI);
        // Rounds up to whole KB: 2048 bytes give 2, 2049 give 3.
        const int kb = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
        cLogger::logInternal(eLogSeverity::ImportantInfo, "tex: %5dKB %s", kb, h3dGetResName(res));
    }
    cLogger::logInternal(eLogSeverity::ImportantInfo, "----------------------------------------");
}

cRenderResMaterial* cRenderRoot::findResource(eRenderResourceType::Enum type, const char* name) {
    const int res = h3dFindResource(type, name ? name : "");
    // Only materials can be returned: for another type the result is null even if the resource
    // exists.
    if (type != eRenderResourceType::Material || res == 0) return nullptr;
    // The new object takes its own reference, which lasts until the caller deletes it.
    return new cRenderResMaterial(res);
}

}  // namespace Orvo
