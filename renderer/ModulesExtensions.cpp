/*
 * Owns the installed extensions in one list, whose order decides name lookup, context resets and
 * the final release.
 */
#include "renderer/ModulesExtensions.h"

namespace Heron3D {

ExtensionManager::~ExtensionManager() {
    for (IExtension* extension : _extensions) {
        // release() runs while the object is still whole, before its destructor.
        extension->release();
        delete extension;
    }
    _extensions.clear();
}

bool ExtensionManager::installExtension(IExtension* extension) {
    if (extension == nullptr) return false;
    // Stored before init() runs, so an extension whose init() fails is still released and deleted
    // with the others.
    _extensions.push_back(extension);
    return extension->init();
}

bool ExtensionManager::checkExtension(const std::string& name) { return getExtension(name) != nullptr; }

IExtension* ExtensionManager::getExtension(const std::string& name) {
    for (IExtension* extension : _extensions) {
        const char* extName = extension->getName();
        // Comparing a std::string with a null pointer is undefined, hence the null test.
        if (extName != nullptr && name == extName) return extension;
    }
    return nullptr;
}

void ExtensionManager::handleContextReset() {
    for (IExtension* extension : _extensions) extension->handleContextReset();
}

}  // namespace Heron3D
