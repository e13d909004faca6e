// The XML layout loader: its value syntax and token reader as tables, then one
// layout that uses every element and common attribute, templates with their
// parameters (file-local, global and from a second file), and bad files.
#include "game/shell/kit/GenericNode.h"

#include "Core/files/FileManager.h"
#include "game/shell/kit/ButtonNormal.h"
#include "gui/widgets/Label.h"
#include "gui/widgets/ScrollArea.h"
#include "gui/widgets/Slider.h"
#include "gui/widgets/Sprite.h"
#include "gui/widgets/WidgetTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace Orvo;

namespace {

// The helpers are static, so these tables call them without a fixture, a file or a widget. Text
// that does not parse never fails loudly: vectors and rectangles fall back to zero, colours to
// white and modes to 0, so a caller cannot tell a bad value from one that spells out the fallback.
TEST(LayoutValues, ParametersVectorsRectanglesColoursAndModes) {
    const GenericNode::Params none, w80 = {{"w", "80"}};
    // A parameter is written $name[default]. A given value wins over the bracket text, the bracket
    // text stands in for a missing one, and a missing one without brackets gives an empty string.
    // Text without a dollar sign passes through unchanged, and null reads as empty.
    EXPECT_EQ(GenericNode::substitute("$w[120]", none), "120");
    EXPECT_EQ(GenericNode::substitute("$w[120]", w80), "80");
    EXPECT_EQ(GenericNode::substitute("$w", w80), "80");
    EXPECT_EQ(GenericNode::substitute("$v", w80), "");
    EXPECT_EQ(GenericNode::substitute("{1,2}", w80), "{1,2}");
    EXPECT_EQ(GenericNode::substitute(nullptr, w80), "");

    // Both braces and exactly two non-empty parts are required, while blanks around the whole or a
    // part are accepted. A refusal clears both members: "{10,}" gives 0,0 and not 10,0.
    const struct {
        const char* text;
        float x, y;
    } vectors[] = {{"{10,20}", 10, 20}, {" {1.5, -2} ", 1.5f, -2}, {"{10}", 0, 0}, {"{10,20,30}", 0, 0},
                   {"{,20}", 0, 0},     {"{10,}", 0, 0},           {"10,20", 0, 0}, {"{{1,2},{3,4}}", 0, 0},
                   {"{1,2", 0, 0},      {"", 0, 0}};
    for (const auto& v : vectors) {
        const sGuiVec2 got = GenericNode::parseVector(v.text);
        EXPECT_EQ(got.x, v.x) << v.text;
        EXPECT_EQ(got.y, v.y) << v.text;
    }

    // A rectangle is a pair of vectors inside one more pair of braces. The halves are read
    // separately, so one can survive while the other falls to zero, as the row without a comma
    // between them shows: 1,2 is kept and the size is 0,0.
    const struct {
        const char* text;
        float x, y, w, h;
    } rects[] = {{"{{1,2},{3,4}}", 1, 2, 3, 4},
                 {"{{0, 8}, {64, 16}}", 0, 8, 64, 16},
                 {"{{1,2},{3,4}", 0, 0, 0, 0},
                 {"{1,2}", 0, 0, 0, 0},
                 {"{{1,2}{3,4}}", 1, 2, 0, 0},  // split at the comma inside the second
                 {"", 0, 0, 0, 0}};
    for (const auto& r : rects) {
        const sGuiRectangle got = GenericNode::parseRectangle(r.text);
        EXPECT_EQ(got.x, r.x) << r.text;
        EXPECT_EQ(got.y, r.y) << r.text;
        EXPECT_EQ(got.width, r.w) << r.text;
        EXPECT_EQ(got.height, r.h) << r.text;
    }

    // Blanks, commas and tabs all separate the components, and there must be exactly three. Two or
    // four give white instead of a partly read colour.
    const struct {
        const char* text;
        float r, g, b;
    } colours[] = {{"0.5 0.25 1", 0.5f, 0.25f, 1}, {"1,0,\t0", 1, 0, 0}, {"0 0", 1, 1, 1}, {"0 0 0 0", 1, 1, 1}, {"", 1, 1, 1}};
    for (const auto& c : colours) {
        const sGuiColor3f got = GenericNode::parseColor(c.text);
        EXPECT_EQ(got.r, c.r) << c.text;
        EXPECT_EQ(got.g, c.g) << c.text;
        EXPECT_EQ(got.b, c.b) << c.text;
    }

    // The order of this array matters, as the index of a name is the value parseMode must return
    // for it. Names are case sensitive, and an unknown or null name gives 0, the same as "Root".
    const char* const modes[] = {"Root", "NoTransform", "Left", "Bottom", "Center", "CenterKeepWidth"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(GenericNode::parseMode(modes[i]), i) << modes[i];
    EXPECT_EQ(GenericNode::parseMode("center"), 0);
    EXPECT_EQ(GenericNode::parseMode(nullptr), 0);
}

TEST(LayoutTokens, CountsAndConvertsTokens) {
    // A run of separators counts as one, so the double comma makes no empty token: the text holds
    // 1, 2 and 3.
    const char* text = " 1, 2,,3 ";
    EXPECT_EQ(GetStringTokenCount(text), 3);
    EXPECT_EQ(GetStringTokenCount(""), 0);
    EXPECT_EQ(GetStringTokenCount(nullptr), 0);
    EXPECT_EQ(GetStringTokenCount(" ,\t, "), 0);

    // The target starts at -1, a value no token here has, so a call that left it unwritten would
    // show.
    float f = -1;
    EXPECT_TRUE(GetTokenFromString(text, 2, f));
    EXPECT_EQ(f, 3);
    // A missing token converts the last one seen.
    EXPECT_FALSE(GetTokenFromString(text, 5, f));
    EXPECT_EQ(f, 3);
    // With no token at all the call returns false but still writes 0, so the old value does not
    // survive a failed read.
    EXPECT_FALSE(GetTokenFromString("", 0, f));
    EXPECT_EQ(f, 0);

    int i = -1;
    // The result says whether a token stands at that index, not whether it is a number: "0x10"
    // below returns true although the int form stops at the x and gives 0.
    EXPECT_TRUE(GetTokenFromString("7 0x10", 0, i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(GetTokenFromString("7 0x10", 1, i));
    EXPECT_EQ(i, 0);  // base 10
    unsigned u = 0;
    EXPECT_TRUE(GetTokenFromString("7 0x10", 1, u));
    EXPECT_EQ(u, 16u);  // automatic base
    unsigned char c = 0;
    // 0x1ff is 511, more than a byte holds; 255 is what its low eight bits leave.
    EXPECT_TRUE(GetTokenFromString("0x1ff", 0, c));
    EXPECT_EQ(c, 0xff);

    // The text form writes into the caller's array, here 32 characters: at most 31 of the token
    // plus the terminating zero. The token of 40 is cut, and the call still returns true.
    char word[32];
    EXPECT_TRUE(GetTokenFromString("alpha beta", 1, word));
    EXPECT_STREQ(word, "beta");
    const std::string longToken(40, 'x');
    EXPECT_TRUE(GetTokenFromString(longToken.c_str(), 0, word));
    EXPECT_EQ(std::string(word), std::string(31, 'x'));
    // The float form reads up to 71 characters, the others 31.
    const std::string longNumber = "1" + std::string(35, '0');
    // The number has 36 characters and equals 1e35, which a float can hold. A read cut at 31
    // characters would give 1e30, so this checks the longer limit.
    EXPECT_TRUE(GetTokenFromString(longNumber.c_str(), 0, f));
    EXPECT_FLOAT_EQ(f, 1e35f);
    EXPECT_TRUE(GetTokenFromString(longNumber.c_str(), 0, u));
    EXPECT_EQ(u, 4294967295u);  // 31 digits: out of range either way
}

// Every number a layout holds (tokens, vectors, colours) reads as strtod
// reads it, bit for bit: the short plain decimals that layouts are made of,
// and everything around them (signs, points at either end, exponents,
// hexadecimal, infinities, long digit runs, white space, trailing text).
TEST(LayoutTokens, NumbersReadExactlyAsStrtodReadsThem) {
    // clang-format off
    std::vector<std::string> numbers = {
        "0", "-0", "+0", "007", "1.", ".5", "-.5", ".", "-", "+", "", "+-1", "1e3", "1E-2", "1.5e", "2e+", "0x1A",
        "0X1p4", "0x", "1x", "1p3", "inf", "-INF", "nan", "infinity", "123456789012345", "1234567890123456",
        "12345678901234567890", "0.000000000000001", "0.00000000000001", "999999999999999", "9999999999999999",
        "3.4028235e38", "3.4028236e38", "1e-50", "16777217", "16777217.5", "0.1", "0.2", "0.3", "2.5", "-2.5",
        "1.2.3", "5abc", "12-3", "1..2", "-0.0", "00000000000000000001", "1.00000000000000000001", "4.35",
        "0.999999999999999", "123.456", "-987654.321", "1234567.8", "\n7", "\v-7.25"};
    // clang-format on
    // And many made up: up to 17 digits with the point anywhere, a sign now and then.
    uint32_t seed = 12345;
    // A small linear congruential generator with a fixed seed makes the same list on each run, so
    // a failure can be repeated. The unsigned product wraps at 32 bits by design, and the low
    // eight bits are dropped because they repeat with a short period. The argument must not be 0.
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (int i = 0; i < 20000; ++i) {
        std::string n;
        if (next(4) == 0) n += next(2) ? '-' : '+';
        // The point index runs from 0 to digits + 1, but the loop below stops at digits - 1, so
        // the two highest values give a plain integer. With 3 digits, point 0 gives ".ddd", point
        // 1 "d.dd", and points 3 and 4 "ddd". The call order is part of the sequence: swapping the
        // two draws changes the numbers.
        const uint32_t digits = 1 + next(17), point = next(digits + 2);
        for (uint32_t d = 0; d < digits; ++d) {
            if (d == point) n += '.';
            n += static_cast<char>('0' + next(10));
        }
        numbers.push_back(n);
    }
    // The reference goes through double and is then narrowed. Calling strtof instead could round
    // differently in the last bit, and the comparison is for equal bits.
    auto strtodFloat = [](const std::string& s) { return static_cast<float>(std::strtod(s.c_str(), nullptr)); };
    // Comparing bytes tells -0 from 0, which == would not, and lets a NaN match itself, which ==
    // would refuse.
    auto same = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (size_t i = 0; i < numbers.size(); ++i) {
        const std::string& n = numbers[i];
        // The second component comes from elsewhere in the list, so most pairs mix different
        // spellings. The remainder keeps the index in range for a list of whatever length.
        const std::string& m = numbers[(i * 7 + 3) % numbers.size()];
        const float want = strtodFloat(n), wantM = strtodFloat(m);
        float got = -1;
        // The result is ignored on purpose: for the empty entry the call returns false but writes
        // 0, which is also what strtod gives for it.
        GetTokenFromString(n.c_str(), 0, got);
        EXPECT_TRUE(same(got, want)) << "token \"" << n << "\": " << got << " for " << want;
        const sGuiVec2 v = GenericNode::parseVector(("{" + n + "," + m + "}").c_str());
        // An empty part makes the whole vector zero, as "{,20}" does in the table above, so such
        // pairs cannot be held against strtod.
        if (!n.empty() && !m.empty()) {
            EXPECT_TRUE(same(v.x, want) && same(v.y, wantM)) << "vector {" << n << "," << m << "}";
        }
        // The leading 0.5 makes n the second and m the third token, so green and blue are
        // compared. An n with a separator in it would raise the count past three and give white,
        // hence the extra condition.
        const sGuiColor3f c = GenericNode::parseColor(("0.5 " + n + " " + m).c_str());
        if (!n.empty() && !m.empty() && n.find_first_of(" \t,") == std::string::npos) {
            EXPECT_TRUE(same(c.g, want) && same(c.b, wantM)) << "colour 0.5 " << n << " " << m;
        }
    }
}

// Gives the layout tests a real directory to write XML into, a file manager, and images of known
// size that the expected scales and button sizes are worked out from. Templates live in static
// members of GenericNode, so they would outlast a test unless they are removed.
class LayoutFiles : public widgettest::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        // The process id keeps test processes that run side by side in one working directory from
        // overwriting or deleting each other's files.
        dir = "layout-files-" + std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        // No test calls the manager directly; it is held for its lifetime, which starts after the
        // base set-up and ends before the directory is removed.
        files.reset(new cFileManager());
        image("images/box.png", 40, 20);
        image("images/slider.png", 64, 64);
        image(cButtonNormal::kDefaultImage, 100, 50);
    }
    void TearDown() override {
        // Runs first so that templates left by a test, even one that stopped at a failed ASSERT,
        // do not reach the next one. The rest undoes SetUp in reverse order.
        GenericNode::RemoveTemplates();
        files.reset();
        std::filesystem::remove_all(dir);
        WidgetFixture::TearDown();
    }
    // Returns the path to hand to the loader. The stream is a temporary and closes at the end of
    // its statement, so the text is complete on disk before the path is returned. Writing a name
    // again replaces the old text.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name) << text;
        return dir + "/" + name;
    }
    std::string dir;
    std::unique_ptr<cFileManager> files;
};

// The names here are looked up by the test below, and some elements are meant to fail: "broken"
// has no look, "fontless" no font, and "Unknown" is no known element. Of the two parameters, $p is
// given by the caller and $x is not.
const char* kEveryElement = R"(<GenericNode VirtualBaseSize="{960,640}" mode="Bottom">
  <Node name="panel" pos="{100,50}" size="{400,300}" anchor="{0,0}" z="3">
    <Position name="left" pos="{-10,5}"/>
    <Sprite name="box" file="images/box.png" relpos="{0.5,0.25}" scale="2" rot="0.5" color="1 0 0" alpha="0.5" flip="x"/>
    <ColoredLayer name="shade" border="10" color="0,0,1"/>
    <Sprite name="hidden" file="images/box.png" visible="0" scale="2,3"/>
    <Sprite name="fitted" file="images/box.png" scaletosize="{80,10}"/>
  </Node>
  <Button name="play" normalfile="images/box.png" text="PLAY" pos="$x[{5,7}]" size="{50,20}"/>
  <Button name="plain" normalsize="{30,12}" normalcolor="0 1 0" normalalpha="0.25" text="X"/>
  <Button name="broken" text="no look"><Node name="orphan" pos="{1,2}"/></Button>
  <Label name="title" text="HELLO" font="any.fnt"/>
  <Label name="fontless" text="NO FONT"/>
  <MultiLabel name="lines" text="one\ntwo" width="120" font="fonts/x.fnt" align="left" mwicw="1"/>
  <Layer name="layer" mode="Center" vsize="{480,320}"/>
  <Scroller name="scroll" scissor="1" vcontentsize="{100,900}" vposmin="{0,-800}" vposmax="{0,0}"/>
  <Slider name="slider" image="images/slider.png" baseRect="{{0,0},{64,16}}" extraRect="{{0,16},{64,16}}"
          extraRect2="{{0,32},{16,16}}" type="KnobAndOverlay" baseborder="4"/>
  <Node name="child" parent="panel" pos="$p" z="9"/>
  <Unknown name="nothing"/>
</GenericNode>)";

TEST_F(LayoutFiles, OneLayoutUsesEveryElementAndCommonAttribute) {
    testsupport::LogCapture log;
    // The V form takes its parameters as name and value strings in turn, and the closing nullptr
    // ends the list; without it the call would read past its arguments.
    std::unique_ptr<GenericNode> node(GenericNode::createWithFileV(write("every.xml", kEveryElement).c_str(), "p",
                                                                   "{42,1}", nullptr));
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->isInitialised());
    EXPECT_EQ(node->getMode(), eDockLayout::FitWidth);
    EXPECT_EQ(node->getBaseVirtualSize().x, 960);
    EXPECT_EQ(node->getContentSize().y, 640);

    cWidget* panel = node->GetNode("panel");
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->getParent(), node.get());
    EXPECT_EQ(panel->getZOrder(), 3);
    // With one name this gives the position of the node itself, with two that of a Position
    // element inside it. An unknown second name falls back to the node, and an unknown node gives
    // zero.
    EXPECT_EQ(node->GetNodePosition("panel").x, 100);
    EXPECT_EQ(node->GetNodePosition("panel", "left").x, -10);
    EXPECT_EQ(node->GetNodePosition("panel", "right").x, 100);  // no such position: the node's own
    EXPECT_EQ(node->GetNodePosition("missing", "left").x, 0);

    auto* box = dynamic_cast<cSprite*>(node->GetNode("box"));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->getParent(), panel);
    EXPECT_EQ(box->getPosition().x, 200);  // 0.5 of the parent's 400
    // 0.25 of the parent's height of 300.
    EXPECT_EQ(box->getPosition().y, 75);
    // A single number in "scale" sets both axes; "hidden" below gives two, and they are taken
    // apart.
    EXPECT_EQ(box->getScaleXY().x, 2);
    EXPECT_EQ(box->getScaleXY().y, 2);
    EXPECT_FLOAT_EQ(box->getRotation(), 0.5f);
    EXPECT_EQ(box->getColor().g, 0);
    EXPECT_EQ(box->getOpacity(), 0.5f);

    cWidget* shade = node->GetNode("shade");
    ASSERT_TRUE(shade);
    // The layer fills its parent less the border on both sides: 400 - 2 * 10 = 380 and 300 - 2 *
    // 10 = 280. Its anchor is the lower left corner, so its position equals the border.
    EXPECT_EQ(shade->getPosition().x, 10);
    EXPECT_EQ(shade->getContentSize().x, 380);
    EXPECT_EQ(shade->getContentSize().y, 280);
    EXPECT_EQ(shade->getAnchorPoint().x, 0);
    EXPECT_EQ(shade->getColor().b, 1);
    EXPECT_FALSE(node->GetNode("hidden")->getVisible());
    EXPECT_EQ(node->GetNode("hidden")->getScaleXY().y, 3);
    EXPECT_EQ(node->GetNode("fitted")->getScaleXY().x, 2);      // 80 / 40
    EXPECT_EQ(node->GetNode("fitted")->getScaleXY().y, 0.5f);   // 10 / 20

    auto* play = dynamic_cast<cButtonNormal*>(node->GetNode("play"));
    ASSERT_TRUE(play);
    // The "size" attribute decides, not the image, which is 40 wide.
    EXPECT_EQ(play->getContentSize().x, 50);
    EXPECT_EQ(play->getPosition().y, 7);  // the default of the missing parameter
    auto* plain = dynamic_cast<cButtonNormal*>(node->GetNode("plain"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->getContentSize().x, 30);
    EXPECT_EQ(plain->getOpacity(), 0.25f);
    // A button with neither look makes nothing; its children are built but not attached.
    EXPECT_FALSE(node->GetNode("broken"));
    ASSERT_TRUE(node->GetNode("orphan"));
    EXPECT_FALSE(node->GetNode("orphan")->getParent());

    auto* title = dynamic_cast<cLabel*>(node->GetNode("title"));
    ASSERT_TRUE(title);
    // A label without a font is not made at all, so its name finds nothing.
    EXPECT_FALSE(node->GetNode("fontless"));
    auto* lines = dynamic_cast<cMultiLabel*>(node->GetNode("lines"));
    ASSERT_TRUE(lines);
    // The layout is a raw string, so the file holds a backslash and an n. The real line break
    // expected here shows that the text is unescaped on the way to the label.
    EXPECT_STREQ(lines->getLocalizedText(), "one\ntwo");
    EXPECT_EQ(lines->getMaxWidth(), 120);
    EXPECT_EQ(lines->getAlignment(), eMultiLabelAlign::Left);
    EXPECT_TRUE(lines->getMaxWidthIsContentWidth());

    auto* layer = dynamic_cast<cDockLayout*>(node->GetNode("layer"));
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->getMode(), eDockLayout::FitInsideCentred);
    EXPECT_EQ(layer->getBaseVirtualSize().x, 480);
    auto* scroll = dynamic_cast<cScrollArea*>(node->GetNode("scroll"));
    ASSERT_TRUE(scroll);
    auto* slider = dynamic_cast<cSlider*>(node->GetNode("slider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->getType(), eSliderType::FillKnob);
    EXPECT_EQ(slider->getBaseBorder(), 4);

    cWidget* child = node->GetNode("child");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->getParent(), panel);  // by "parent", not the root
    // The value {42,1} passed for "p" at creation.
    EXPECT_EQ(child->getPosition().x, 42);
    EXPECT_EQ(child->getZOrder(), 9);
    EXPECT_FALSE(node->GetNode("nothing"));

    GenericNode::NodeTable table;
    node->GetNamedNodes(table);
    // Counts the widgets that were really made: panel, box, shade, hidden, fitted, play, plain,
    // orphan, title, lines, layer, scroll, slider and child. The Position "left" is no widget, the
    // three failed elements are absent, and the unattached "orphan" still counts.
    EXPECT_EQ(table.size(), 14u);
}

// The first Template has a body and defines "card"; the second is empty and uses it. "size" and
// "speed" stand on both, which lets the tests tell the attributes of the definition, those of the
// use and the bracket defaults apart. The body never refers to "w".
const char* kTemplates = R"(<GenericNode VirtualBaseSize="{960,640}">
  <Template template="card" size="$size[{120,60}]" pos="{5,6}" speed="{1,0}">
    <Sprite name="face" file="images/box.png" pos="$speed[{0,0}]"/>
  </Template>
  <Node name="uses"><Template template="card" name="fast" speed="{9,0}" pos="{300,200}" size="{80,40}" w="80"/></Node>
</GenericNode>)";

TEST_F(LayoutFiles, TemplatesTakeParametersAndTheirOwnAttributes) {
    std::unique_ptr<GenericNode> node(GenericNode::createWithFile(write("t.xml", kTemplates).c_str(), {}));
    ASSERT_TRUE(node);
    // The definition is built once in place, and the use once more.
    int cards = 0;
    // Looks at direct children only: the definition is one, while "fast" hangs below the plain
    // node "uses" and is not counted.
    for (const shared_ptr<cWidget>& c : node->getChildren()) cards += dynamic_cast<GenericNode*>(c.get()) ? 1 : 0;
    EXPECT_EQ(cards, 1);
    ASSERT_TRUE(node->GetNode("uses"));
    EXPECT_EQ(node->GetNode("fast")->getParent(), node->GetNode("uses"));
    auto* fast = dynamic_cast<GenericNode*>(node->GetNode("fast"));
    ASSERT_TRUE(fast);
    // The definition's body is built once in its node, not again beside it.
    auto* definition = dynamic_cast<GenericNode*>(node->getChildren().front().get());
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->getChildren().size(), 1u);
    EXPECT_EQ(fast->getPosition().x, 300);  // "pos" applies to the built node
    EXPECT_EQ(fast->getBaseVirtualSize().x, 120);  // "size" on the use is its own, not a parameter
    EXPECT_EQ(fast->getMode(), eDockLayout::FitWidth);
    // "speed" became a parameter; the last built "face" enters the enclosing table.
    ASSERT_TRUE(node->GetNode("face"));
    // 9 comes from speed="{9,0}" on the use; the bracket default would give 0. The definition has
    // a "face" too, but the later one took over the name.
    EXPECT_EQ(node->GetNode("face")->getPosition().x, 9);
    EXPECT_EQ(fast->GetNode("face"), node->GetNode("face"));
    // A file's templates live only while it is read.
    EXPECT_TRUE(GenericNode::m_Templates.empty());
    EXPECT_FALSE(GenericNode::createWithTemplate("card", {}));
}

// The global route keeps templates until RemoveTemplates, while the route through a file leaves
// none behind. Both read the same file as the test above, so a different result comes from the
// route and the parameters.
TEST_F(LayoutFiles, GlobalTemplatesAndTemplatesFromAFile) {
    const std::string path = write("t.xml", kTemplates);
    GenericNode::AddTemplatesFromFile(path.c_str());
    // One entry although the file has two Template elements: the use does not register a second
    // template.
    ASSERT_EQ(GenericNode::m_Templates.size(), 1u);
    ASSERT_TRUE(GenericNode::m_TemplateDoc);
    std::unique_ptr<GenericNode> card(
        GenericNode::createWithTemplateV("card", "size", "{70,35}", "speed", "{3,0}", nullptr));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->getBaseVirtualSize().x, 70);
    EXPECT_EQ(card->getBaseVirtualSize().y, 35);
    EXPECT_EQ(card->getMode(), eDockLayout::FitWidth);
    EXPECT_EQ(card->GetNode("face")->getPosition().x, 3);
    GenericNode::RemoveTemplates();
    // The parsed document goes together with the templates, and from then on the name is unknown.
    EXPECT_FALSE(GenericNode::m_TemplateDoc);
    EXPECT_FALSE(GenericNode::createWithTemplate("card", {}));

    std::unique_ptr<GenericNode> fromFile(GenericNode::createWithFileTemplate(path.c_str(), "card", {{"size", "{50,20}"}}));
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->getBaseVirtualSize().x, 50);
    EXPECT_TRUE(GenericNode::m_Templates.empty());
    EXPECT_FALSE(GenericNode::createWithFileTemplate(path.c_str(), "none", {}));
}

// An attribute named twice counts where it first stands, also on an element
// with more attributes than the loader keeps at hand (twenty here, its own
// look after the sixteenth).
TEST_F(LayoutFiles, TheFirstOfTwiceNamedAttributesCountsOnAnyElement) {
    std::string filler;
    // The name stands first and the fillers a0 to a17 take places 2 to 19, so the first
    // "normalsize" is the twentieth attribute and its repeat comes later still.
    for (int i = 0; i < 18; ++i) filler += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    const std::string xml =
        "<GenericNode>"
        "<Node name=\"twice\" pos=\"{1,2}\" size=\"{8,9}\" pos=\"{3,4}\" name=\"other\"/>"
        "<Button name=\"many\"" +
        filler +
        " normalsize=\"{30,12}\" normalcolor=\"0 1 0\""
        " normalsize=\"{5,5}\" pos=\"{7,8}\"/>"
        "</GenericNode>";
    std::unique_ptr<GenericNode> node(GenericNode::createWithFile(write("twice.xml", xml).c_str(), {}));
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->GetNode("twice"));
    // The second name is dropped and not kept as an alias.
    EXPECT_FALSE(node->GetNode("other"));
    EXPECT_EQ(node->GetNode("twice")->getPosition().x, 1);
    EXPECT_EQ(node->GetNode("twice")->getContentSize().y, 9);
    auto* button = dynamic_cast<cButtonNormal*>(node->GetNode("many"));
    ASSERT_TRUE(button);
    // 30 is from the first "normalsize"; the repeat says 5. The position comes after the repeat,
    // so a duplicate must not end the reading of attributes.
    EXPECT_EQ(button->getContentSize().x, 30);
    EXPECT_EQ(button->getColor(), sGuiColor3f(0, 1, 0));
    EXPECT_EQ(button->getPosition().y, 8);
}

TEST_F(LayoutFiles, BadFilesAndRecursiveTemplatesEndWithALogLine) {
    testsupport::LogCapture log;
    // Three ways to fail before anything is built: no file, a wrong root element, and XML that
    // breaks off. Each returns null, so callers must check the result.
    EXPECT_FALSE(GenericNode::createWithFile((dir + "/missing.xml").c_str(), {}));
    EXPECT_FALSE(GenericNode::createWithFile(write("other.xml", "<Layout/>").c_str(), {}));
    EXPECT_FALSE(GenericNode::createWithFile(write("cut.xml", "<GenericNode><Node").c_str(), {}));
    GenericNode::AddTemplatesFromFile((dir + "/missing.xml").c_str());
    EXPECT_FALSE(GenericNode::m_TemplateDoc);

    // A template that builds itself, and two that build each other, stop at the depth limit.
    const char* self = R"(<GenericNode>
      <Template template="loop"><Node name="n"/><Template template="loop"/></Template>
      <Template template="a"><Template template="b"/></Template>
      <Template template="b"><Template template="a"/></Template>
    </GenericNode>)";
    // The limit cuts off the nesting but not the layout: the root is still returned, with what was
    // built above the limit.
    std::unique_ptr<GenericNode> node(GenericNode::createWithFile(write("self.xml", self).c_str(), {}));
    ASSERT_TRUE(node);
    // One line for each of the three definitions. Every body holds a single inner Template, so a
    // chain does not branch and meets the limit once, whether it repeats "loop" or alternates
    // between "a" and "b".
    EXPECT_EQ(log.count("nested deeper than"), 3u) << log.dump();
    ASSERT_TRUE(node->GetNode("n"));
}

}  // namespace
