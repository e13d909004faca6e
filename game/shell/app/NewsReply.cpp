/*
 * Turns the raw bytes of a reply into an int in stages: size checks, JSON parse, lookup of "id",
 * text to double, double to int. Each stage that fails ends the read with its own code, which
 * newsReplyText puts into words for the log, and leaves the caller's number alone.
 */
#include "game/shell/app/NewsReply.h"

#include "Core/files/JsonNode.h"

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The number a node's text holds, when it holds only a number.
bool numberOf(const char* text, double* out) {
    if (!text) return false;
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    if (!*text) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // A NaN has to stop here: both range comparisons in readNewsReply are false for it, so it
    // would reach the cast to int, which is undefined for NaN.
    if (end == text || std::isnan(v)) return false;
    while (std::isspace(static_cast<unsigned char>(*end))) ++end;
    // Text left after the number spoils it: " 12 " gives 12, "12a" is refused.
    if (*end) return false;
    *out = v;
    return true;
}

}  // namespace

eNewsReply::Enum readNewsReply(const void* data, unsigned size, int* id) {
    if (!data || size == 0) return eNewsReply::Failed;
    if (size > kMaxNewsReplySize) return eNewsReply::TooLarge;
    cJsonText doc;
    const json_node root = doc.parseToZero(data, size);
    if (!root) return eNewsReply::NotJson;
    if (root.type() != eJsonType::Object) return eNewsReply::NoId;
    json_node member = root.child("id");
    if (!member) return eNewsReply::NoId;
    double value = 0.0;
    switch (member.type()) {
        case eJsonType::Int:
        case eJsonType::Float:
        case eJsonType::String:
            if (!numberOf(member.value_string(), &value)) return eNewsReply::NotANumber;
            break;
        default: return eNewsReply::NotANumber;
    }
    // Clamped while still a double, because casting an out-of-range double to int is undefined.
    // "3000000000" gives INT_MAX, "-2.9" gives -2.
    if (value >= static_cast<double>(INT_MAX)) {
        *id = INT_MAX;
    } else if (value <= static_cast<double>(INT_MIN)) {
        *id = INT_MIN;
    } else {
        *id = static_cast<int>(value);
    }
    return eNewsReply::Ok;
}

const char* newsReplyText(eNewsReply::Enum result) {
    switch (result) {
        case eNewsReply::Ok: return "ok";
        case eNewsReply::Failed: return "the request failed";
        case eNewsReply::TooLarge: return "the reply is too large";
        case eNewsReply::NotJson: return "the reply is not JSON";
        case eNewsReply::NoId: return "the reply has no \"id\"";
        case eNewsReply::NotANumber: return "the reply's \"id\" is not a number";
    }
    return "unknown";
}
