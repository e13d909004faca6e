/*
 * Fetches a data file's bytes and parses them with pugixml, logging each failure and reporting it
 * as a null pointer or false, so callers can stop without logging again.
 */
#include "game/shell/progress/DataFile.h"

#include "Core/diagnostics/Logger.h"
#include "Core/files/FileManager.h"

using namespace Orvo;

namespace datafile {

shared_ptr<cFile> load(const char* path) {
    cFileManager* files = cFileManager::getSingleton();
    shared_ptr<cFile> file = files && path ? files->load(path) : shared_ptr<cFile>();
    if (!file || !file->isLoaded() || !file->getData() || file->getSize() == 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "File not found:%s", path ? path : "");
        return shared_ptr<cFile>();
    }
    return file;
}

bool parse(pugi::xml_document& doc, const void* data, unsigned size, const char* name) {
    // Null data is parsed as zero bytes, which pugixml rejects, so it ends in the logged failure
    // below.
    if (!data) size = 0;
    const pugi::xml_parse_result result = doc.load_buffer(data ? data : "", size);
    if (!result) {
        cLogger::logInternal(eLogSeverity::AssetError, "%s: %s at offset %ld", name ? name : "", result.description(),
                             static_cast<long>(result.offset));
        return false;
    }
    return true;
}

}  // namespace datafile
