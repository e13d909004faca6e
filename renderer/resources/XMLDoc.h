// The renderer's XML reading (materials, pipelines, models): a document that owns a NUL-terminated
// copy of the text and the RapidXML tree parsed from it in place, and element handles with exact,
// case-sensitive name lookups. Malformed text is reported through hasError(), never thrown.
#pragma once

namespace rapidxml {
template <class Ch>
class xml_node;
template <class Ch>
class xml_document;
}  // namespace rapidxml

namespace Heron3D {

// A handle to one element of an XMLDoc (valid while the document lives); empty when null.
class XMLNode {
public:
    XMLNode() : _node(nullptr) {}
    explicit XMLNode(rapidxml::xml_node<char>* node) : _node(node) {}

    bool isEmpty() const { return _node == nullptr; }
    // The element's name; "" for an empty handle.
    const char* getName() const;
    // The first child element named exactly `name` (any element with null); empty when none.
    XMLNode getFirstChild(const char* name = nullptr) const;
    // The next sibling element named exactly `name` (the next element with null); empty when none.
    XMLNode getNextSibling(const char* name = nullptr) const;
    // The value of the first attribute named exactly `name` (the first attribute with null); "" for an
    // attribute without value; `defValue` (which may be null) when there is none.
    const char* getAttribute(const char* name, const char* defValue = "") const;
    // The number of child elements named `name` (all child elements with null).
    int countChildNodes(const char* name = nullptr) const;

private:
    rapidxml::xml_node<char>* _node;
};

class XMLDoc {
public:
    XMLDoc();
    ~XMLDoc();
    XMLDoc(const XMLDoc&) = delete;
    XMLDoc& operator=(const XMLDoc&) = delete;

    // Copies `size` bytes (or the NUL-terminated text) and parses them, closing tags checked. A new
    // parse drops the previous document.
    void parseBuffer(const char* data, int size);
    void parseString(const char* text);

    // True when the last parse failed; getErrorText() then says why.
    bool hasError() const { return _error; }
    const char* getErrorText() const { return _errorText; }
    // The first element of the document; empty when there is none or the parse failed.
    XMLNode getRootNode() const;

private:
    void clear();

    char* _buffer;
    rapidxml::xml_document<char>* _doc;
    bool _error;
    const char* _errorText;
};

}  // namespace Heron3D
