/*
 * Builds the settings on first call, then returns the same object.
 */
#include "Core/files/FileSettings.h"

namespace Orvo {

sFileSettings& fileSettings() {
    static sFileSettings settings;
    return settings;
}

}  // namespace Orvo
