/*
 * Wraps RapidXML: a parse fills one buffer and one tree, and element handles walk that tree
 * without owning any of it. Child, sibling, count and root lookups all go through firstElement.
 * The parser works inside the buffer, so names and values returned by the handles hold only until
 * the next parse, which starts with clear(), or until the document is destroyed.
 */
#include "renderer/resources/XMLDoc.h"

#include <rapidxml/rapidxml.hpp>

#include <cstdlib>
#include <cstring>
#include <new>

namespace Heron3D {

namespace {

bool nameIs(const rapidxml::xml_node<char>* node, const char* name) {
    return name == nullptr || std::strcmp(node->name(), name) == 0;
}

// Tests `node` itself before its siblings, so callers pass the first candidate. Text and other
// non-element nodes are skipped.
rapidxml::xml_node<char>* firstElement(rapidxml::xml_node<char>* node, const char* name) {
    for (; node != nullptr; node = node->next_sibling()) {
        if (node->type() == rapidxml::node_element && nameIs(node, name)) return node;
    }
    return nullptr;
}

}  // namespace

const char* XMLNode::getName() const { return _node != nullptr ? _node->name() : ""; }

XMLNode XMLNode::getFirstChild(const char* name) const {
    return XMLNode(_node != nullptr ? firstElement(_node->first_node(), name) : nullptr);
}

XMLNode XMLNode::getNextSibling(const char* name) const {
    return XMLNode(_node != nullptr ? firstElement(_node->next_sibling(), name) : nullptr);
}

const char* XMLNode::getAttribute(const char* name, const char* defValue) const {
    if (_node == nullptr) return defValue;
    for (rapidxml::xml_attribute<char>* attrib = _node->first_attribute(); attrib != nullptr;
         attrib = attrib->next_attribute()) {
        if (name == nullptr || std::strcmp(attrib->name(), name) == 0) return attrib->value();
    }
    return defValue;
}

int XMLNode::countChildNodes(const char* name) const {
    int count = 0;
    for (XMLNode child = getFirstChild(name); !child.isEmpty(); child = child.getNextSibling(name)) ++count;
    return count;
}

XMLDoc::XMLDoc() : _buffer(nullptr), _doc(nullptr), _error(false), _errorText("") {}

XMLDoc::~XMLDoc() { clear(); }

// Also copes with a parse that got only one of its two allocations: free accepts null and the tree
// is checked.
void XMLDoc::clear() {
    if (_doc != nullptr) {
        _doc->clear();  // frees the pool's extra blocks
        delete _doc;
        _doc = nullptr;
    }
    std::free(_buffer);
    _buffer = nullptr;
    _error = false;
    _errorText = "";
}

void XMLDoc::parseString(const char* text) { parseBuffer(text, text != nullptr ? int(std::strlen(text)) : 0); }

// The old document goes first, so `data` must not point into this object's own text. A negative
// size counts as 0, and 0 bytes give an empty document: no root, but no error either.
void XMLDoc::parseBuffer(const char* data, int size) {
    clear();
    if (size < 0) size = 0;
    _buffer = static_cast<char*>(std::malloc(size_t(size) + 1));
    _doc = new (std::nothrow) rapidxml::xml_document<char>();
    if (_buffer == nullptr || _doc == nullptr) {
        _error = true;
        _errorText = "out of memory";
        return;
    }
    if (size > 0) std::memcpy(_buffer, data, size_t(size));
    _buffer[size] = '\0';
    // RapidXML reports malformed text by throwing; it stops here.
    try {
        _doc->parse<rapidxml::parse_validate_closing_tags>(_buffer);
    } catch (const rapidxml::parse_error& e) {
        _error = true;
        // RapidXML's messages are string literals, so the pointer outlives the exception.
        _errorText = e.what();
        _doc->clear();
    } catch (const std::bad_alloc&) {
        _error = true;
        _errorText = "out of memory";
        _doc->clear();
    }
}

XMLNode XMLDoc::getRootNode() const {
    if (_doc == nullptr || _error) return XMLNode();
    return XMLNode(firstElement(_doc->first_node(), nullptr));
}

}  // namespace Heron3D
