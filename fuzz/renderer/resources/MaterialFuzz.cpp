// Arbitrary bytes as an XML material file and as a JSON material, into a manager that already holds
// materials the input can link to. Malformed text is reported, never thrown; no chain of links loops.
#include "FuzzResources.h"

#include "Core/files/JsonDoc.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace Heron3D;

namespace {

void checkLinks(const MaterialResource* mat, bool hadData = true) {
    size_t steps = 0;
    for (const MaterialResource* m = mat; m != nullptr; m = m->getLink())
        if (++steps > 16) abort();
    if (mat->isLoaded() != hadData) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    fuzzres::Resources resources;
    // a.xml links to b.xml; the input is loaded into b.xml, so a link to a.xml (or b.xml) must fail.
    MaterialResource* a = resources.add<MaterialResource>(ResourceTypes::Material, "a.xml");
    const char kLinkToB[] = "<Material link=\"b.xml\"/>";
    a->load(kLinkToB, int(sizeof(kLinkToB) - 1));
    MaterialResource* b = resources.add<MaterialResource>(ResourceTypes::Material, "b.xml");

    b->load(reinterpret_cast<const char*>(data), int(size));
    checkLinks(a);
    checkLinks(b, size > 0);
    b->setShaderFlag("_F20_GreyAlbedo", true);
    b->setElemParamI(MaterialResData::MaterialElem, 0, MaterialResData::MatLinkI, a->getHandle());
    checkLinks(a);
    checkLinks(b, size > 0);

    std::vector<char> text(data, data + size);
    text.push_back('\0');
    JsonDoc doc;
    const JsonValue value = doc.parse(text.data(), int(text.size()));
    if (!value.isNull()) {
        MaterialResource* j = resources.add<MaterialResource>(ResourceTypes::Material, "embedded");
        j->load(value);
        checkLinks(j);
    }
    return 0;
}
