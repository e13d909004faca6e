#include "tools/content/GarageContent.h"

#include "tools/content/EnvironmentsContent.h"  // pngBytes
#include "tools/content/ForwardShader.h"
#include "tools/content/ScreensContent.h"

#include <string>

namespace orvocontent {

namespace {


const Rgb kGold{1.0f, 0.8f, 0.15f}, kPurple{0.55f, 0.2f, 0.75f}, kRed{0.9f, 0.15f, 0.1f}, kBlue{0.2f, 0.4f, 0.9f},
    kGreen{0.2f, 0.6f, 0.2f}, kYellow{0.95f, 0.8f, 0.1f}, kWhite{0.95f, 0.95f, 0.95f};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// The forward shader with a "time" parameter: its x (the collection's sub number) brightens the box's
// ambient term by a tenth per step, so each collection's box has its own shade.
std::string collectionBoxShader() {
    std::string s = forwardShader();
    replaceAll(s, "[[PARAMETERS]]\n", "[[PARAMETERS]]\nfloat4 time = {0.0, 0.0, 0.0, 0.0};\n");
    replaceAll(s, "uniform vec4 matAmbientCol;\n", "uniform vec4 matAmbientCol;\nuniform vec4 time;\n");
    replaceAll(s, "\tvec4 ambient = matAmbientCol;",
               "\tvec4 ambient = vec4(matAmbientCol.rgb * (1.0 + 0.1 * time.x), matAmbientCol.a);");
    return s;
}

}  // namespace

void addGarageContent(FileMap& files) {
    // The prize box: a purple crate with a gold band and lid.
    sBoxModel prize;
    prize.path = "models/car_win_box/car_win_box.h3d";
    prize.parts = {boxPart("car_win_box", 0, 0.8f, 0, 0.8f, 0.8f, 0.8f, kPurple),
                   boxPart("car_win_box_band", 0, 0.8f, 0, 0.82f, 0.15f, 0.82f, kGold),
                   boxPart("car_win_box_lid", 0, 1.65f, 0, 0.85f, 0.06f, 0.85f, kGold)};
    addBoxModel(files, prize);
    // The collection box (replacing the plain one of the game data): its lid pictures and the ribbon a
    // complete collection shows.
    sBoxModel collection;
    collection.path = "models/car_win_box.h3d";
    collection.parts = {boxPart("collection_box", 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, kBlue),
                        boxPart("collection_box_0", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kRed),
                        boxPart("collection_box_1", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kGreen),
                        boxPart("collection_box_2", 0, 1.05f, 0, 0.55f, 0.05f, 0.55f, kYellow),
                        boxPart("ribbon", 0, 0.5f, 0, 0.52f, 0.52f, 0.08f, kGold)};
    addBoxModel(files, collection);
    std::string boxXml = files[collection.path];
    replaceAll(boxXml, "<Shader source=\"forward.shader\"/>",
               "<Shader source=\"collection_box.shader\"/>\n      <Uniform name=\"time\" a=\"0\" b=\"0\" c=\"0\" d=\"0\"/>");
    files[collection.path] = boxXml;
    files["engine/heron3d/shaders/collection_box.shader"] = collectionBoxShader();
    const sScreenImage images[] = {
        {"images/new.png", 120, 60, kRed, eScreenShape::Button, eScreenIcon::None, "NEW"},
        {"images/rare.png", 120, 60, kGold, eScreenShape::Button, eScreenIcon::None, "RARE"},
        {"images/logo.png", 200, 100, kPurple, eScreenShape::Button, eScreenIcon::None, "ZINDLE VRENN"},
    };
    for (const sScreenImage& image : images) {
        files[image.path] = pngBytes(image.width, image.height, screenImagePixels(image));
    }
}

}  // namespace orvocontent
