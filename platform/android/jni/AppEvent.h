// The platform layer's input event: a type code and three 32-bit words,
// 16 bytes copied by value from the input natives through the director's
// queue to the GUI. Words carry integers, or floats as their bit patterns
// (touch positions, acceleration), or up to eight text bytes (type 25).
#pragma once

#include <cstdint>
#include <cstring>

struct AppEvent {
    int32_t type = 0;                 // 0 none (ends a frame's draining), 4-26 as the input natives queue them
    uint32_t word[3] = {0, 0, 0};     // words 1-3

    // Word n, n from 1 to 3.
    int32_t getInt(int n) const { return static_cast<int32_t>(word[n - 1]); }
    float getFloat(int n) const {
        float f;
        std::memcpy(&f, &word[n - 1], sizeof f);
        return f;
    }
    void setInt(int n, int32_t v) { word[n - 1] = static_cast<uint32_t>(v); }
    void setFloat(int n, float v) { std::memcpy(&word[n - 1], &v, sizeof v); }
    // The 12 payload bytes (word 1 first).
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(word); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(word); }
};

static_assert(sizeof(AppEvent) == 16, "AppEvent is 16 bytes");
