// The game's content set: every generated file by path, and "data.opk" packed
// from them with the package writer. The same code gives the same bytes.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

// Every file of the content set: the GUI's (tools/guicontent), then the level project's.
bool buildContentSet(FileMap& files, std::string& error);
// The package of those files (entry names as the paths, in path order).
bool packContentSet(const FileMap& files, std::vector<unsigned char>& package, std::string& error);
// The loose tree below `root` and `root`/data.opk.
bool writeContentSet(const std::string& root, std::string& error);

}  // namespace orvocontent
