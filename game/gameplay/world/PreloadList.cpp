#include "game/gameplay/world/PreloadList.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/JsonNode.h"

#include <cstring>

using namespace Orvo;

namespace {

enum class eEntryKind { File, Alias };

// What one array gave: the counts of each reason an entry was skipped.
struct sSkips {
    size_t notString = 0;
    size_t badName = 0;
    size_t beyondLimit = 0;
    std::string firstBadName;
};

bool isSafeAlias(const char* text, size_t length) {
    if (length == 0 || length > cPreloadList::kMaxNameLength) return false;
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(text[i]) < 0x20) return false;
    }
    return true;
}

// The first characters of a name, printable, for a log line.
std::string shown(const char* text) {
    std::string out;
    for (size_t i = 0; text[i] && i < 40; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        out += c >= 0x20 && c < 0x7f ? static_cast<char>(c) : '?';
    }
    return out;
}

// Walks one member of the root. A missing member is no fault; one that is not an array is.
void walkArray(const json_node& root, const char* member, eEntryKind kind, const char* file,
               std::vector<std::string>* out, std::vector<std::string>* effects, size_t& rejected) {
    const json_node array = root.child(member);
    if (!array) return;
    if (array.type() != eJsonType::Array) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: \"%s\" is not an array, ignored", file, member);
        ++rejected;
        return;
    }
    sSkips skips;
    size_t taken = 0;
    for (json_node e = array.first_child(); e; e = e.next_sibling()) {
        if (taken >= cPreloadList::kMaxEntries) {
            ++skips.beyondLimit;
            continue;
        }
        ++taken;
        if (e.type() != eJsonType::String) {
            ++skips.notString;
            continue;
        }
        const char* text = e.value_string();
        const size_t length = std::strlen(text);
        const bool ok = kind == eEntryKind::File ? cPreloadList::isSafeFileName(text, length) : isSafeAlias(text, length);
        if (!ok) {
            if (skips.badName++ == 0) skips.firstBadName = shown(text);
            continue;
        }
        std::vector<std::string>* target = out;
        if (effects && std::strstr(text, ".pyro")) target = effects;
        target->emplace_back(text, length);
    }
    if (skips.notString) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: \"%s\": %zu entries that are not strings, skipped", file,
                             member, skips.notString);
    }
    if (skips.badName) {
        cLogger::logInternal(eLogSeverity::AssetError,
                             "%s: \"%s\": %zu empty, over-long, absolute or \"..\" names (the first \"%s\"), skipped",
                             file, member, skips.badName, skips.firstBadName.c_str());
    }
    if (skips.beyondLimit) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: \"%s\": %zu entries beyond the first %zu, ignored", file,
                             member, skips.beyondLimit, cPreloadList::kMaxEntries);
    }
    rejected += skips.notString + skips.badName + skips.beyondLimit;
}

}  // namespace

bool cPreloadList::isSafeFileName(const char* text, size_t length) {
    if (!text || length == 0 || length > kMaxNameLength) return false;
    if (text[0] == '/') return false;
    // "C:" and the like are absolute on the platforms that have them.
    if (length >= 2 && text[1] == ':') return false;
    size_t componentStart = 0;
    for (size_t i = 0; i <= length; ++i) {
        const char c = i < length ? text[i] : '/';
        if (i < length && (static_cast<unsigned char>(c) < 0x20 || c == '\\')) return false;
        if (c != '/') continue;
        if (i - componentStart == 2 && text[componentStart] == '.' && text[componentStart + 1] == '.') return false;
        componentStart = i + 1;
    }
    return true;
}

void cPreloadList::clear() {
    mEffects.clear();
    mModels.clear();
    mEnvironmentModels.clear();
    mSoundAliases.clear();
    mRejected = 0;
}

bool cPreloadList::read(const void* data, size_t size, const char* environment, const char* name) {
    clear();
    if (!name) name = "";
    if (!data || size == 0 || size > 0x7fffffffu) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: empty or unreadable, nothing preloaded from it", name);
        return false;
    }
    cJsonText doc(4096);
    const json_node root = doc.parse(data, size);
    if (!root || root.type() != eJsonType::Object) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: %s at line %d, nothing preloaded from it", name,
                             root ? "the root is not an object"
                                  : (doc.errorDesc() ? doc.errorDesc() : "no root object"),
                             doc.errorLine());
        return false;
    }
    walkArray(root, "general", eEntryKind::File, name, &mModels, &mEffects, mRejected);
    if (environment && *environment) {
        walkArray(root, environment, eEntryKind::File, name, &mEnvironmentModels, nullptr, mRejected);
    }
    walkArray(root, "sound_aliases", eEntryKind::Alias, name, &mSoundAliases, nullptr, mRejected);
    return true;
}
