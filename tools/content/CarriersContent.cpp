/*
 * Generates the helicopter's model, its physics and its rotor sound. The model is written twice on
 * purpose: addBoxModel first makes the files from the parts in place, then the geometry and model
 * entries are replaced by versions whose rotors are centred on the origin and moved back by a
 * translation. The order matters, as the replacement must come last, while the physics keeps the
 * placed boxes.
 */
#include "tools/content/CarriersContent.h"

#include "tools/content/CarFxContent.h"

#include <cstdio>
#include <string>

namespace orvocontent {

const char* const kHelicopterModel = "models/helicpter/heli.h3d";
const char* const kHelicopterRotorSound = "sounds/heli.wav";

namespace {

const Rgb kBody{0.9f, 0.15f, 0.1f}, kRotor{0.12f, 0.12f, 0.14f}, kArrow{0.95f, 0.8f, 0.1f}, kMagnet{0.5f, 0.5f, 0.5f};

bool isRotor(const std::string& name) { return name == "heli_prop001" || name == "heli_prop_2"; }

}  // namespace

std::vector<sBoxPart> helicopterParts() {
    // Drawn 2.75 m above the carrier's place: the arrow lies on the road, the magnet hangs over the car.
    return {boxPart("heli_body", 0, 1.5f, 0, 1.0f, 1.0f, 3.0f, kBody),
            boxPart("heli_prop001", 0, 2.6f, 0, 4.0f, 0.05f, 0.2f, kRotor),
            boxPart("heli_prop_2", 0.3f, 1.8f, 3.8f, 0.05f, 0.8f, 0.1f, kRotor),
            boxPart("arrow", 0, -2.7f, 0, 0.8f, 0.01f, 1.5f, kArrow),
            boxPart("rope_magnet", 0, -1.0f, 0, 0.3f, 0.2f, 0.3f, kMagnet)};
}

void addCarriersContent(FileMap& files) {
    // The physics box over the parts in place.
    sBoxModel placed;
    placed.path = kHelicopterModel;
    placed.parts = helicopterParts();
    placed.physics = true;
    placed.mass = 500.0f;
    addBoxModel(files, placed);
    // Then the geometry and the model again, the rotors about their hubs.
    std::vector<sBoxPart> hubs = placed.parts;
    for (sBoxPart& p : hubs) {
        // Only the copy is changed. The loop below still reads the true hub positions from
        // placed.parts.
        if (isRotor(p.name)) p.centre[0] = p.centre[1] = p.centre[2] = 0.0f;
    }
    const std::string geometry = geometryPathOf(kHelicopterModel);
    files[geometry] = partsGeometry(hubs);
    std::string xml = partsModelXml(geometry, hubs);
    for (const sBoxPart& p : placed.parts) {
        if (!isRotor(p.name)) continue;
        // The closing quote makes the whole name match, and the trailing space puts the insertion
        // point between two attributes. The text has to follow partsModelXml's attribute layout; a
        // mesh that is not found gets no translation.
        const std::string mesh = "<Mesh name=\"" + p.name + "\" ";
        const size_t at = xml.find(mesh);
        if (at == std::string::npos) continue;
        char hub[96];
        // For "heli_prop_2" this yields tx="0.3" ty="1.8" tz="3.8", the centre that was taken out
        // of its vertices.
        std::snprintf(hub, sizeof hub, "tx=\"%g\" ty=\"%g\" tz=\"%g\" ", static_cast<double>(p.centre[0]),
                      static_cast<double>(p.centre[1]), static_cast<double>(p.centre[2]));
        xml.insert(at + mesh.size(), hub);
    }
    files[kHelicopterModel] = xml;
    files[kHelicopterRotorSound] = sineLoopWav(kHelicopterRotorHz, 1);
}

}  // namespace orvocontent
