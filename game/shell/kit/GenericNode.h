// A screen's widget tree read from an XML layout file: a dock layout whose
// children are described element by element (plain nodes, sprites, buttons,
// labels, layers, scroll areas, sliders), with reusable templates that take
// parameters, and a table of named nodes the code looks up afterwards. With it
// the small readers of blank- or comma-separated numbers that layouts use.
// The game builds its own screens in code; layouts serve tools and tests.
#pragma once

#include "Core/SmartPtr.h"
#include "gui/GuiValues.h"
#include "gui/widgets/DockLayout.h"

#include <pugixml.hpp>

#include <cstdarg>
#include <map>
#include <string>
#include <vector>

struct sNodeDesc {
    Orvo::cWidget* widget = nullptr;  // not owned
    Orvo::sGuiVec2 position;          // the node's "pos"
    std::map<std::string, Orvo::sGuiVec2> positions;
};

class GenericNode : public Orvo::cDockLayout {
public:
    typedef std::map<std::string, std::string> Params;
    typedef std::map<std::string, sNodeDesc> NodeTable;

    // Templates nested deeper than this are not built (a template that builds
    // itself, directly or through others, would never end).
    static constexpr int kMaxTemplateDepth = 8;

    GenericNode();
    ~GenericNode() override = default;

    bool initWithFile(const char* file, const Params& params);
    // The parameters as (name, value) pairs of C texts, ended by a null name or value.
    bool initWithFileV(const char* file, ...);
    static GenericNode* createWithFile(const char* file, const Params& params);
    static GenericNode* createWithFileV(const char* file, ...);
    static GenericNode* createWithFileVL(const char* file, va_list pairs);

    bool initWithTemplate(const char* name, const Params& params);
    bool initWithTemplateV(const char* name, ...);
    static GenericNode* createWithTemplate(const char* name, const Params& params);
    static GenericNode* createWithTemplateV(const char* name, ...);

    bool initWithFileTemplate(const char* file, const char* name, const Params& params);
    bool initWithFileTemplateV(const char* file, const char* name, ...);
    static GenericNode* createWithFileTemplate(const char* file, const char* name, const Params& params);
    static GenericNode* createWithFileTemplateV(const char* file, const char* name, ...);
    static GenericNode* createWithFileTemplateVL(const char* file, const char* name, va_list pairs);

    // Replaces the global templates with those of a file, kept until RemoveTemplates.
    static void AddTemplatesFromFile(const char* file);
    static void RemoveTemplates();

    Orvo::cWidget* GetNode(const char* name) const;
    // The node's named position when one is asked for and it has it, else its
    // position; (0, 0) for a name not in the table.
    Orvo::sGuiVec2 GetNodePosition(const char* name, const char* positionName = nullptr) const;
    void GetNamedNodes(NodeTable& out) const;
    bool isInitialised() const { return mInitialised != 0; }

    // The value syntax of attributes.
    // "$name" or "$name[default]" becomes the parameter (or the default, or
    // empty text); any other value stays as written.
    static std::string substitute(const char* value, const Params& params);
    static Orvo::sGuiVec2 parseVector(const char* text);             // "{x,y}", else (0, 0)
    static Orvo::sGuiRectangle parseRectangle(const char* text);     // "{{x,y},{w,h}}", else zeros
    static Orvo::sGuiColor3f parseColor(const char* text);           // three numbers, else white
    static Orvo::eDockLayout::Enum parseMode(const char* text);      // "Root" ... "CenterKeepWidth", else 0
    static Params paramsFromPairs(va_list pairs);

    // The global templates by name, and the document that holds those of AddTemplatesFromFile.
    static std::map<std::string, pugi::xml_node> m_Templates;
    static pugi::xml_document* m_TemplateDoc;

private:
    bool buildFromTemplate(const char* name, const Params& params, int depth);
    // Builds the widget of one element (and its children) under `parent`.
    void readNode(const pugi::xml_node& element, Orvo::cWidget* parent, NodeTable& table, const Params& params,
                  int depth);
    struct sAttributes;  // an element's attributes, read once
    Orvo::cWidget* makeWidget(const pugi::xml_node& element, const sAttributes& attributes, NodeTable& table,
                              const Params& params, int depth);

    NodeTable mNamedNodes;
    uint8_t mInitialised = 0;
    // Widgets of elements under an element that made none: not in the tree,
    // kept while the layout lives since the table may name them.
    std::vector<Orvo::shared_ptr<Orvo::cWidget>> mDetached;
};

// Tokens are the runs of characters other than blank, tab and comma.
int GetStringTokenCount(const char* text);
// Token `index` (from 0) converted; false when there is no such token, and then
// `out` is converted from the last token seen (or from empty text).
bool GetTokenFromString(const char* text, int index, float& out);
bool GetTokenFromString(const char* text, int index, char (&out)[32]);
bool GetTokenFromString(const char* text, int index, int& out);
bool GetTokenFromString(const char* text, int index, unsigned int& out);
bool GetTokenFromString(const char* text, int index, unsigned char& out);
