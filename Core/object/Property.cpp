/*
 * Turns property values into text and back, and holds the parts of properties that need no value
 * type. The overloads are picked by value type, so the typed property templates can call one name
 * for each kind. Reading reports no error: text that does not parse gives 0 or false.
 */
#include "Core/object/Property.h"

#include "Core/diagnostics/Logger.h"
#include "Core/diagnostics/StringUtils.h"

#include <strings.h>
#include <climits>
#include <cstdarg>
#include <cstdlib>

namespace Orvo {

// ---------------------------------------------------------------------------
// cAttributes, cProperty

void cAttributes::editorEnum(const char* name, int value, ...) {
    if (mEnumList) cLogger::logInternal(eLogSeverity::CodeError, "only one editorEnum attribute is allowed.");
    std::unique_ptr<EnumList> list(new EnumList());
    va_list args;
    va_start(args, value);
    while (name) {
        list->emplace_back(name, value);
        name = va_arg(args, const char*);
        // The closing null has no value after it, so none may be read then.
        if (name) value = va_arg(args, int);
    }
    va_end(args);
    // Replacing the pointer frees an earlier list; a null first name leaves an empty list, not a
    // null pointer.
    mEnumList = std::move(list);
}

cProperty::cProperty(const char* name, ePropertyType::Enum type, uint32_t flags)
    : mName(name ? name : ""), mType(type), mAttributes(flags) {}

// ---------------------------------------------------------------------------
// Text forms

namespace {
const int kTextSize = 128;

// The decimal prefix of `text` (blanks and a sign allowed, 0 when none), saturated to int.
int decimalPrefix(const char* text) {
    // Where long is wider than int, a plain cast would wrap: "3000000000" gives INT_MAX instead.
    long v = std::strtol(text, nullptr, 10);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}
}  // namespace

std::string PropertyToString(const char* value) { return value ? value : ""; }

std::string PropertyToString(int value) {
    char buffer[kTextSize];
    sprintf_s(buffer, "%d", value);
    return buffer;
}

std::string PropertyToString(bool value) { return value ? "true" : "false"; }

std::string PropertyToString(float value) {
    char buffer[kTextSize];
    // Six decimals are written, so 0.0000001 becomes "0.000000" and reads back as 0.
    sprintf_s(buffer, "%f", value);
    return buffer;
}

std::string PropertyToString(const float2& value) {
    char buffer[kTextSize];
    sprintf_s(buffer, "%f %f", value.x, value.y);
    return buffer;
}

std::string PropertyToString(const float3& value) {
    char buffer[kTextSize];
    sprintf_s(buffer, "%f %f %f", value.x, value.y, value.z);
    return buffer;
}

std::string PropertyToString(const float4& value) {
    char buffer[kTextSize];
    sprintf_s(buffer, "%f %f %f %f", value.x, value.y, value.z, value.w);
    return buffer;
}

// No copy is made: the value points into the caller's text, which must live as long as the value
// is used.
void PropertyFromString(const char* text, const char*& value) { value = text ? text : ""; }

void PropertyFromString(const char* text, int& value) {
    if (!text) text = "";
    // The prefix must come first: "0x1F" gives 31, but "-0x1F" takes the decimal path and gives 0.
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // As "%x" into an unsigned int: 0 when no digit follows.
        unsigned int hex = 0;
        if (sscanf_s(text + 2, "%x", &hex) != 1) hex = 0;
        // Eight digits fill all 32 bits, so "0xFFFFFFFF" becomes -1.
        value = static_cast<int>(hex);
        return;
    }
    value = decimalPrefix(text);
}

void PropertyFromString(const char* text, bool& value) {
    if (!text) text = "";
    // "TRUE" and "-3" give true; "yes" and "0x1" give false, as their decimal prefix is 0.
    value = strcasecmp(text, "true") == 0 || decimalPrefix(text) != 0;
}

void PropertyFromString(const char* text, float& value) { value = text ? std::strtof(text, nullptr) : 0.0f; }

void PropertyFromString(const char* text, float2& value) {
    // Cleared first because the scan leaves components it does not reach untouched: "3" gives (3,
    // 0).
    value = float2();
    sscanf_s(text, "%f %f", &value.x, &value.y);
}

void PropertyFromString(const char* text, float3& value) {
    value = float3();
    sscanf_s(text, "%f %f %f", &value.x, &value.y, &value.z);
}

void PropertyFromString(const char* text, float4& value) {
    // With three numbers w stays 0, so "1 2 3" gives (1, 2, 3, 0).
    value = float4();
    sscanf_s(text, "%f %f %f %f", &value.x, &value.y, &value.z, &value.w);
}

}  // namespace Orvo
