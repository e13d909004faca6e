// The GUI's input event: a kind and three 32-bit payload words that handlers
// read as integers, floats or bytes by kind (and may change in place).
#pragma once

#include "gui/GuiValues.h"

#include <cstdint>
#include <cstring>

namespace Orvo {

struct eGuiEventType {
    enum Enum : int32_t {
        Char = 0,             // word 1: character
        KeyDown = 1,          // word 1: key code; payload bytes 4-6 (event bytes 8-10): modifiers
        KeyUp = 2,            // as KeyDown
        MouseWheel = 3,       // word 1
        MouseDown = 4,        // words 1-3: button, x, y (integers)
        MouseUp = 5,          // as MouseDown
        MouseMove = 6,        // words 1-2: x, y (integers)
        // 7 and 8: kinds without a name or payload
        JoyButtonDown = 9,    // words 1-2: controller id, button
        JoyButtonUp = 10,     // as JoyButtonDown
        JoyAxis = 11,         // words 1-3: controller id, axis, value word
        JoyConnected = 12,    // words 1-2: controller id, second platform word
        JoyDisconnected = 13, // as JoyConnected
        Acceleration = 14,    // words 1-3: x, y, z (floats)
        TouchBegin = 15,      // words 1-3: pointer slot (integer), x, y (floats)
        TouchEnd = 16,
        TouchCancel = 17,
        TouchMove = 18,
        // 19 is never produced
        ImeShown = 20,
        ImeHidden = 21,
        TextInput = 22,       // word 3: byte count n (0-8); the n bytes stand in words 1-2
        DeleteBackward = 23,
    };
};

struct sGuiEvent {
    int32_t type = 0;              // eGuiEventType
    uint32_t word[3] = {0, 0, 0};  // words 1-3 at indices 0-2

    // Payload word n, n from 1 to 3.
    int32_t getInt(int n) const { return static_cast<int32_t>(word[n - 1]); }
    float getFloat(int n) const {
        float f;
        std::memcpy(&f, &word[n - 1], sizeof f);
        return f;
    }
    void setInt(int n, int32_t v) { word[n - 1] = static_cast<uint32_t>(v); }
    void setFloat(int n, float v) { std::memcpy(&word[n - 1], &v, sizeof v); }
    // The 12 payload bytes, word 1 first (byte k of the payload is byte k + 4 of the event).
    uint8_t* bytes() { return reinterpret_cast<uint8_t*>(word); }
    const uint8_t* bytes() const { return reinterpret_cast<const uint8_t*>(word); }

    // Touch kinds: the pointer slot and the position (words 2-3 as floats).
    int32_t getTouchSlot() const { return getInt(1); }
    sGuiVec2 getTouchPosition() const { return sGuiVec2(getFloat(2), getFloat(3)); }
    void setTouchPosition(const sGuiVec2& p) {
        setFloat(2, p.x);
        setFloat(3, p.y);
    }
    bool isTouch() const { return type >= eGuiEventType::TouchBegin && type <= eGuiEventType::TouchMove; }
};

static_assert(sizeof(sGuiEvent) == 16, "sGuiEvent is a kind and three words");

}  // namespace Orvo
