// Reading the news service's reply: a JSON object whose member "id" is the
// number of the latest news item (a number, or a string holding one).
#pragma once

#include <cstddef>

struct eNewsReply {
    enum Enum {
        Ok = 0,
        Failed,    // no bytes: the request failed
        TooLarge,  // more than kMaxNewsReplySize bytes
        NotJson,   // the text does not parse
        NoId,      // no top-level "id"
        NotANumber,  // "id" is not a number nor a string holding one
    };
};

// Replies larger than this are not read.
static const unsigned kMaxNewsReplySize = 64 * 1024;

// Reads the item number of a reply of `size` bytes (not NUL-terminated);
// `*id` is set only for Ok. Numbers beyond the int range are clamped, and
// fractions are cut.
eNewsReply::Enum readNewsReply(const void* data, unsigned size, int* id);

// A line for the log ("reply is not JSON", ...).
const char* newsReplyText(eNewsReply::Enum result);
