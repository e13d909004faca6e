/*
 * Builds a path from the GUI manager's prefix for the resource's type plus its name, reads the
 * first candidate file that has any bytes, and passes them to the resource's own load. In high
 * resolution mode, images and BM fonts try a "_2x" variant before the plain path. Only presence
 * decides between candidates: once a file is found, the result of load is not looked at and no
 * other candidate is tried. When none is found, load is not called.
 */
#include "gui/resources/GuiResourceLoaderFile.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"
#include "gui/GuiManager.h"
#include "gui/resources/Font.h"
#include "gui/resources/Image.h"

namespace Orvo {

namespace {

// Folds a missing file manager, a missing file and an empty file into null, so callers need one
// test to move on to the next candidate.
shared_ptr<cFile> readFile(const std::string& path) {
    cFileManager* files = cFileManager::getSingleton();
    if (!files) return nullptr;
    shared_ptr<cFile> file = files->load(path.c_str());
    if (!file || !file->getData() || file->getSize() == 0) return nullptr;
    return file;
}

}  // namespace

void cGuiResourceLoader_cFile::loadResource(cGuiResource* resource) {
    if (!resource) return;
    cGuiManager* manager = cGuiManager::getSingleton();
    const std::string path = (manager ? manager->getPathPrefix(resource->getType()) : std::string()) + resource->getName();
    const bool isImage = resource->getType() == eGuiResourceType::Image;

    if (mHighResolution && (isImage || resource->getType() == eGuiResourceType::BMFont)) {
        std::string dir, base, ext;
        cFileManager::splitPath(cFileManager::cleanPath(path), &dir, &base, &ext);
        // A name without a directory stays relative (no leading "/").
        const std::string stem = (dir.empty() ? std::string() : dir + "/") + base + "_2x.";
        // For example "ui/ok.png" becomes "ui/ok_2x.png", then, for images only, "ui/ok_2x.jpg".
        shared_ptr<cFile> file = readFile(stem + ext);
        if (!file && isImage) file = readFile(stem + "jpg");
        if (file) {
            if (isImage) {
                cImage* image = static_cast<cImage*>(resource);
                if (image->isLoaded())
                    cLogger::logInternal(eLogSeverity::CodeError, "Cannot set this on an already loaded resource");
                image->setScale(2);
            } else {
                static_cast<cBMFont*>(resource)->setScale(2);
            }
            resource->load(file->getData(), file->getSize());
            return;
        }
    }

    // The returned pointer is held until load comes back, so the bytes stay valid throughout.
    if (shared_ptr<cFile> file = readFile(path)) {
        resource->load(file->getData(), file->getSize());
        return;
    }
    // A PNG that is not there may have been shipped as a JPEG.
    if (isImage && path.size() > 4) {
        // Swaps the last three characters: "ui/ok.png" becomes "ui/ok.jpg".
        if (shared_ptr<cFile> file = readFile(path.substr(0, path.size() - 3) + "jpg"))
            resource->load(file->getData(), file->getSize());
    }
}

}  // namespace Orvo
