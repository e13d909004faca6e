// The game's printf-style formatter for texts shown to the player.
#pragma once

#include <string>

// The formatted text, at any length; empty when the format cannot be applied.
std::string format(const char* text, ...) __attribute__((format(printf, 1, 2)));
