// Fills GUI resources. cGuiResourceLoader_cFile reads them through the file
// manager (packages first, then loose files), under the GUI manager's path
// prefix of the resource's type.
#pragma once

namespace Orvo {

class cGuiResource;

class cGuiResourceLoader {
public:
    virtual ~cGuiResourceLoader() = default;
    virtual void loadResource(cGuiResource* resource) = 0;
};

class cGuiResourceLoader_cFile : public cGuiResourceLoader {
public:
    explicit cGuiResourceLoader_cFile(bool highResolution = false) : mHighResolution(highResolution) {}
    void loadResource(cGuiResource* resource) override;

    bool isHighResolution() const { return mHighResolution; }

private:
    bool mHighResolution;
};

}  // namespace Orvo
