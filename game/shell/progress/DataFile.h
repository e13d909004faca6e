// Reading the game's XML data files: the whole file through the file
// manager ("File not found:%s" when it is missing), parsed with pugixml's
// default options; a file that does not parse logs its name and the parser's
// message.
#pragma once

#include "Core/SmartPtr.h"
#include "Core/files/File.h"

#include <pugixml.hpp>

namespace datafile {

// The file's bytes, or null (logged) when it is missing or empty.
Orvo::shared_ptr<Orvo::cFile> load(const char* path);
// Parses a copy of the bytes into `doc`; false (logged with `name`) on a parse error.
bool parse(pugi::xml_document& doc, const void* data, unsigned size, const char* name);

}  // namespace datafile
