/*
 * Gathers the generated files into one map, then writes that map twice, as loose files under
 * "data/" and as the package "data.opk". writeContentSet drives both steps: buildContentSet fills
 * and checks the map before anything reaches the disk, and packContentSet encodes the same map
 * afterwards, so the two outputs have equal contents. A failure stops the run with a message in
 * error, but files already written stay.
 */
#include "tools/content/ContentSet.h"

#include "tools/content/CarFxContent.h"
#include "tools/content/CarriersContent.h"
#include "tools/content/CrossingContent.h"
#include "tools/content/EnvironmentsContent.h"
#include "tools/content/GameDataContent.h"
#include "tools/content/GarageContent.h"
#include "tools/content/HudContent.h"
#include "tools/content/ForwardShader.h"
#include "tools/content/LevelsContent.h"
#include "tools/content/PreloadContent.h"
#include "tools/content/ProgressContent.h"
#include "tools/content/ProgressContent2.h"
#include "tools/content/RoadBlockContent.h"
#include "tools/content/DenseContent.h"
#include "tools/content/RunContent.h"
#include "tools/content/RunViewContent.h"
#include "tools/content/ScreensContent.h"
#include "tools/guicontent/GuiContent.h"
#include "tools/package/PackageWriter.h"

#include <map>

namespace orvocontent {

bool buildContentSet(FileMap& files, std::string& error) {
    std::string guiError;
    // The GUI's error can only be tested after the loop, because the call that fills guiError also
    // returns the files. On failure the map may already hold some of them.
    for (const auto& f : guicontent::makeGuiFiles(&guiError)) files[f.first] = f.second;
    if (!guiError.empty()) {
        error = "GUI content: " + guiError;
        return false;
    }
    files["engine/heron3d/shaders/forward.shader"] = forwardShader();
    // The order of the calls from here on counts, since they share one map: a later assignment
    // replaces an earlier one, and addCrossingContent adds its train sound only if the path is
    // still free.
    for (const sBoxModel& m : levelModels()) addBoxModel(files, m);
    addRunViewContent(files);
    addEnvironments(files, themeNames());
    if (!addLevels(files, error)) return false;
    if (!addRunContent(files, error)) return false;
    addGameData(files);
    addCrossingContent(files);
    addCarFxContent(files);
    addCarriersContent(files);
    addProgressContent(files);
    addDailyContent(files);
    addScreensContent(files);
    addGarageContent(files);
    addHudContent(files);
    addRoadBlockContent(files);
    addPreloadContent(files);
    if (!addDenseContent(files, error)) return false;
    // Catches generators that report no error themselves, such as a PNG encode that yielded no
    // bytes.
    for (const auto& f : files) {
        if (f.second.empty()) {
            error = "empty content file " + f.first;
            return false;
        }
    }
    return true;
}

namespace {

// The package looks names up lower-cased, so its entries are stored so.
std::string lower(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

}  // namespace

bool packContentSet(const FileMap& files, std::vector<unsigned char>& package, std::string& error) {
    opak::cPackageWriter writer;
    // Maps each lowered name to its original path. A first pass over all the files finds clashes
    // before anything is added: "a/B.png" and "a/b.png" can both exist as loose files but would be
    // one entry in the package.
    std::map<std::string, std::string> names;
    for (const auto& f : files) {
        const std::string name = lower(f.first);
        if (!names.insert(std::make_pair(name, f.first)).second) {
            error = "two content files differ only in case: " + names[name] + ", " + f.first;
            return false;
        }
    }
    for (const auto& f : files) {
        // PNG data is already deflated, so it is added with the flag false. The length test comes
        // first because size() - 4 would wrap round for a shorter name. The suffix is compared as
        // written, so ".PNG" does not count.
        const bool packed = f.first.size() < 4 || f.first.compare(f.first.size() - 4, 4, ".png") != 0;
        writer.add(lower(f.first), opak::Bytes(f.second.begin(), f.second.end()), packed);
    }
    return writer.write(package, &error);
}

bool writeContentSet(const std::string& root, std::string& error) {
    FileMap files;
    if (!buildContentSet(files, error)) return false;
    // "out" becomes "out/", while an empty root stays empty and gives paths relative to the
    // current directory, not to "/".
    const std::string base = root.empty() || root.back() == '/' ? root : root + "/";
    for (const auto& f : files) {
        if (!writeFile(base + "data/" + f.first, f.second)) {
            error = "cannot write " + base + "data/" + f.first;
            return false;
        }
    }
    std::vector<unsigned char> package;
    if (!packContentSet(files, package, error)) return false;
    if (!writeFile(base + "data.opk", std::string(package.begin(), package.end()))) {
        error = "cannot write " + base + "data.opk";
        return false;
    }
    return true;
}

}  // namespace orvocontent
