// The file loader: turns a resource's type and name into a file read through
// the file manager (packages first, then loose files), under the GUI
// manager's path prefix of the type.
#pragma once

#include "gui/resources/GuiResource.h"

namespace Orvo {

class cGuiResourceLoader_cFile : public cGuiResourceLoader {
public:
    explicit cGuiResourceLoader_cFile(bool highResolution = false) : mHighResolution(highResolution) {}
    void loadResource(cGuiResource* resource) override;

    bool isHighResolution() const { return mHighResolution; }

private:
    bool mHighResolution;  // try "_2x" files first; false wherever the game makes a loader
};

}  // namespace Orvo
