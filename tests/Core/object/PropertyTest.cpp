// Typed properties: the text forms of every kind, richer value types,
// properties without a setter, editor enumerations; and the GUI values.
#include "Core/object/Property.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace Orvo;
using fastdelegate::MakeDelegate;

namespace {

// An object with one field of every kind.
struct cHolder {
    std::string name;
    int i = 0;
    bool b = false;
    float f = 0;
    float2 f2;
    float3 f3;
    float4 f4;
    vec3 position;
    ypr angles;
    quat orientation;
    sGuiVec2 size;
    sGuiColor3f color;
    // Counts the calls of setI alone. It lets a test tell a setter that was not called from one
    // that was called with the value already there.
    int setCalls = 0;

    // Points into the name member, so the pointer is good only until the name changes or the
    // object goes.
    const char* getName() const { return name.c_str(); }
    void setName(const char* n) { name = n; }
    int getI() const { return i; }
    void setI(int v) { i = v, ++setCalls; }
    bool getB() const { return b; }
    void setB(bool v) { b = v; }
    float getF() const { return f; }
    void setF(float v) { f = v; }
    float2 getF2() const { return f2; }
    void setF2(const float2& v) { f2 = v; }
    float3 getF3() const { return f3; }
    void setF3(const float3& v) { f3 = v; }
    float4 getF4() const { return f4; }
    void setF4(const float4& v) { f4 = v; }
    vec3 getPosition() const { return position; }
    void setPosition(const vec3& v) { position = v; }
    ypr getAngles() const { return angles; }
    void setAngles(const ypr& v) { angles = v; }
    quat getOrientation() const { return orientation; }
    void setOrientation(const quat& v) { orientation = v; }
    sGuiVec2 getSize() const { return size; }
    void setSize(const sGuiVec2& v) { size = v; }
    sGuiColor3f getColor() const { return color; }
    void setColor(const sGuiColor3f& v) { color = v; }
};

// Null objects that only give MakeDelegate its types: the const one goes with the const getters,
// the other with the setters. The real object is passed with each call on a property.
const cHolder* const kNone = nullptr;
cHolder* const kNoneW = nullptr;

// One property for each accessor pair of cHolder. The objects hold no value themselves, so a
// single set can serve several holders in a test.
struct Properties {
    cProperty_string name{"Name", 0, "", MakeDelegate(kNone, &cHolder::getName),
                          MakeDelegate(kNoneW, &cHolder::setName)};
    // The template takes the stored type, the number of the kind and the type the setter receives.
    // The KindsAndFlags test ties the numbers 1 to 6 to Int, Bool, Float, Float2, Float3 and
    // Float4.
    cProperty_typed<int, 1, int> i{"I", 4, "", MakeDelegate(kNone, &cHolder::getI),
                                   MakeDelegate(kNoneW, &cHolder::setI)};
    cProperty_typed<bool, 2, bool> b{"B", 0, "", MakeDelegate(kNone, &cHolder::getB),
                                     MakeDelegate(kNoneW, &cHolder::setB)};
    cProperty_typed<float, 3, float> f{"F", 0, "", MakeDelegate(kNone, &cHolder::getF),
                                       MakeDelegate(kNoneW, &cHolder::setF)};
    // From here on the setters take a const reference, and the third argument must say so to match
    // the delegate's signature.
    cProperty_typed<float2, 4, const float2&> f2{"F2", 0, "", MakeDelegate(kNone, &cHolder::getF2),
                                                 MakeDelegate(kNoneW, &cHolder::setF2)};
    cProperty_typed<float3, 5, const float3&> f3{"F3", 0, "", MakeDelegate(kNone, &cHolder::getF3),
                                                 MakeDelegate(kNoneW, &cHolder::setF3)};
    cProperty_typed<float4, 6, const float4&> f4{"F4", 0, "", MakeDelegate(kNone, &cHolder::getF4),
                                                 MakeDelegate(kNoneW, &cHolder::setF4)};
    // The richer types have property classes of their own. They report a plain kind, Float3 for
    // this one, but call accessors that work with vec3.
    cProperty_vec3 position{"Position", 4, "", MakeDelegate(kNone, &cHolder::getPosition),
                            MakeDelegate(kNoneW, &cHolder::setPosition)};
    cProperty_ypr angles{"OrientationYPR", 6, "", MakeDelegate(kNone, &cHolder::getAngles),
                         MakeDelegate(kNoneW, &cHolder::setAngles)};
    cProperty_quat orientation{"Orientation", 4, "", MakeDelegate(kNone, &cHolder::getOrientation),
                               MakeDelegate(kNoneW, &cHolder::setOrientation)};
    cProperty_sGuiVec2 size{"Size", 0, "", MakeDelegate(kNone, &cHolder::getSize),
                            MakeDelegate(kNoneW, &cHolder::setSize)};
    cProperty_sGuiColor3f color{"Color", 0, "", MakeDelegate(kNone, &cHolder::getColor),
                                MakeDelegate(kNoneW, &cHolder::setColor)};
};

TEST(Property, KindsAndFlags) {
    Properties p;
    const struct {
        const cProperty* property;
        ePropertyType::Enum type;
        uint32_t flags;
    } cases[] = {
        {&p.name, ePropertyType::String, 0},   {&p.i, ePropertyType::Int, 4},
        {&p.b, ePropertyType::Bool, 0},        {&p.f, ePropertyType::Float, 0},
        {&p.f2, ePropertyType::Float2, 0},     {&p.f3, ePropertyType::Float3, 0},
        {&p.f4, ePropertyType::Float4, 0},     {&p.position, ePropertyType::Float3, 4},
        {&p.angles, ePropertyType::Float3, 6}, {&p.orientation, ePropertyType::Float4, 4},
        {&p.size, ePropertyType::Float2, 0},   {&p.color, ePropertyType::Float3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.property->getType(), c.type) << c.property->getName();
        // The flags come back exactly as given because every property here has a setter; without
        // one, bit 1 is added, as WithoutASetterNothingChanges shows.
        EXPECT_EQ(c.property->getFlags(), c.flags) << c.property->getName();
        EXPECT_TRUE(c.property->hasSetter()) << c.property->getName();
        EXPECT_TRUE(c.property->getAttributes().mDescription.empty()) << c.property->getName();
    }
}

TEST(Property, TextIsReadIntoEveryKind) {
    // A leading 0x or 0X selects hexadecimal, and reading stops at the first character that does
    // not fit, so "  42xyz" gives 42. "0xFFFFFFFF" fills all 32 bits and becomes -1, while the
    // decimal 99999999999 is too large and stops at 2147483647.
    const struct {
        const char* text;
        int value;
    } ints[] = {{"0x1F", 31}, {"0X10", 16}, {"-12", -12}, {"abc", 0},         {"  42xyz", 42},
                {"+7", 7},    {"0x", 0},    {"", 0},      {"0xFFFFFFFF", -1}, {"99999999999", 2147483647}};
    // True is the word "true" in any case, or a number other than 0, so "-3" counts. "yes" is
    // neither and reads as false.
    const struct {
        const char* text;
        bool value;
    } bools[] = {{"TRUE", true},   {"true", true}, {"tRuE", true}, {"1", true}, {"7", true},
                 {"false", false}, {"0", false},   {"yes", false}, {"", false}, {"-3", true}};
    // The exponent is honoured and the trailing letter ignored: "-2.25e1x" is -2.25 * 10 = -22.5.
    const struct {
        const char* text;
        float value;
    } floats[] = {{"1.5", 1.5f}, {"-2.25e1x", -22.5f}, {"abc", 0.0f}, {" 3", 3.0f}};
    Properties p;
    cHolder h;
    // The same holder is used for all rows, so a row that wrote nothing would show the value of
    // the row before: "abc" must replace the -12 with 0.
    for (const auto& c : ints) {
        p.i.fromString(&h, c.text);
        EXPECT_EQ(h.i, c.value) << c.text;
    }
    for (const auto& c : bools) {
        p.b.fromString(&h, c.text);
        EXPECT_EQ(h.b, c.value) << c.text;
    }
    for (const auto& c : floats) {
        p.f.fromString(&h, c.text);
        EXPECT_EQ(h.f, c.value) << c.text;
    }
    p.name.fromString(&h, "a name");
    EXPECT_EQ(h.name, "a name");
    // Null text is accepted and reads as 0. The last row of the table left 2147483647 here, so the
    // 0 was really written.
    p.i.fromString(&h, nullptr);
    EXPECT_EQ(h.i, 0);

    // Components the text lacks are 0, never left as they were.
    h.f3 = float3{9, 9, 9};
    // The text has two numbers for three components, so z must go from 9 to 0.
    p.f3.fromString(&h, "1 2");
    EXPECT_EQ(h.f3.x, 1);
    EXPECT_EQ(h.f3.y, 2);
    EXPECT_EQ(h.f3.z, 0);
    h.f4 = float4{9, 9, 9, 9};
    p.f4.fromString(&h, "");
    // Had the empty text left the old components alone, the sum would be 36.
    EXPECT_EQ(h.f4.x + h.f4.y + h.f4.z + h.f4.w, 0);
    p.f2.fromString(&h, "0.5 -1");
    EXPECT_EQ(h.f2.x, 0.5f);
    EXPECT_EQ(h.f2.y, -1.0f);
}

TEST(Property, ValuesAreWrittenAsText) {
    Properties p;
    cHolder h;
    h.name = "car";
    h.i = -31;
    h.b = true;
    h.f = 1.5f;
    h.f2 = float2{1, -2};
    h.f3 = float3{1, 2, 3};
    h.f4 = float4{0.5f, 0, 0, 1};
    EXPECT_EQ(p.name.toString(&h), "car");
    EXPECT_EQ(p.i.toString(&h), "-31");
    EXPECT_EQ(p.b.toString(&h), "true");
    // Floats are written with six decimals, whatever their value.
    EXPECT_EQ(p.f.toString(&h), "1.500000");
    EXPECT_EQ(p.f2.toString(&h), "1.000000 -2.000000");
    EXPECT_EQ(p.f3.toString(&h), "1.000000 2.000000 3.000000");
    EXPECT_EQ(p.f4.toString(&h), "0.500000 0.000000 0.000000 1.000000");
    h.b = false;
    EXPECT_EQ(p.b.toString(&h), "false");
    // Very long numbers are cut at 127 characters.
    h.f4 = float4{3e38f, 3e38f, 3e38f, 3e38f};
    // 3e38 has 39 digits before the point, so with the point and six decimals each number takes 46
    // characters. Four of them and three spaces would make 187, well past the limit.
    EXPECT_EQ(p.f4.toString(&h).size(), 127u);
}

TEST(Property, RicherValueTypesConvertToTheirKind) {
    Properties p;
    cHolder h;
    h.position = vec3(1, 2, 3);
    h.angles = ypr(0.5f, 0.25f, 0.125f);
    h.orientation = quat(0, 0, 0.5f, 1);
    h.size = sGuiVec2(640, 480);
    h.color = sGuiColor3f(1, 0.5f, 0);
    EXPECT_EQ(p.position.toString(&h), "1.000000 2.000000 3.000000");
    EXPECT_EQ(p.angles.toString(&h), "0.500000 0.250000 0.125000");
    EXPECT_EQ(p.orientation.toString(&h), "0.000000 0.000000 0.500000 1.000000");  // x, y, z, w
    EXPECT_EQ(p.size.toString(&h), "640.000000 480.000000");
    EXPECT_EQ(p.color.toString(&h), "1.000000 0.500000 0.000000");

    p.position.fromString(&h, "4 5 6");
    EXPECT_EQ(h.position, vec3(4, 5, 6));
    p.orientation.fromString(&h, "0 1 0 0");
    EXPECT_EQ(h.orientation, quat(0, 1, 0, 0));
    p.color.fromString(&h, "0.25 0.5 0.75");
    EXPECT_EQ(h.color.g, 0.5f);
    EXPECT_EQ(h.color.b, 0.75f);
    p.angles.fromString(&h, "1 2 3");
    // The third number lands in roll, which fixes the order of the components in the text.
    EXPECT_EQ(h.angles.roll, 3.0f);
    // setValue and getValue work with the richer type itself, here sGuiVec2, without going through
    // text.
    p.size.setValue(&h, sGuiVec2(2, 3));
    EXPECT_EQ(p.size.getValue(&h).y, 3.0f);
    EXPECT_EQ(p.size.get(&h).x, 2.0f);  // the base kind

    // Copying between objects goes through the richer accessors too.
    cHolder other;
    // The target comes first and the source second. The value copied is the 4 5 6 read from text
    // above.
    p.position.set(&other, &h);
    EXPECT_EQ(other.position, vec3(4, 5, 6));
    // set has two forms: this one takes a value, the one below takes another object to copy from.
    p.i.set(&other, 77);
    cHolder third;
    p.i.set(&third, &other);
    EXPECT_EQ(third.i, 77);
}

// A text read once and set on many objects gives each what fromString gives it, bit for bit,
// in every kind (the richer types through their own accessors); a string takes the text it is
// handed at the set.
TEST(Property, APreparedTextSetsWhatFromStringSets) {
    Properties p;
    // The cases include cut-off, empty and partly numeric texts, and "nan" and "-0", which an
    // ordinary float comparison would judge wrongly.
    const struct {
        const cProperty* property;
        const char* text;
    } cases[] = {
        {&p.i, "0x1F"},       {&p.i, "-12"},           {&p.i, "abc"},          {&p.b, "tRuE"},
        {&p.b, "0"},          {&p.f, "-2.25e1x"},      {&p.f, "nan"},          {&p.f, "-0"},
        {&p.f2, "0.5 -1"},    {&p.f3, "1 2"},          {&p.f4, ""},            {&p.position, "4 5 6"},
        {&p.angles, "1 2 3"}, {&p.orientation, "0 1 0 0.1"}, {&p.size, "640 480"}, {&p.color, "0.25 0.5 0.75"},
    };
    // Floats are compared by their bytes: NaN is not equal to itself under ==, and -0 equals 0, so
    // == would reject a correct NaN and miss a lost sign. The name is left out because no case in
    // the table sets it.
    const auto same = [](const cHolder& a, const cHolder& b) {
        return a.i == b.i && a.b == b.b && std::memcmp(&a.f, &b.f, sizeof(float)) == 0 &&
               std::memcmp(&a.f2, &b.f2, sizeof(float2)) == 0 && std::memcmp(&a.f3, &b.f3, sizeof(float3)) == 0 &&
               std::memcmp(&a.f4, &b.f4, sizeof(float4)) == 0 && std::memcmp(&a.position, &b.position, sizeof(vec3)) == 0 &&
               std::memcmp(&a.angles, &b.angles, sizeof(ypr)) == 0 &&
               std::memcmp(&a.orientation, &b.orientation, sizeof(quat)) == 0 &&
               std::memcmp(&a.size, &b.size, sizeof(sGuiVec2)) == 0 && std::memcmp(&a.color, &b.color, sizeof(sGuiColor3f)) == 0;
    };
    for (const auto& c : cases) {
        // Three fresh holders, so any field a case does not touch has the same default in each and
        // cannot cause a difference.
        cHolder byText, first, second;
        c.property->fromString(&byText, c.text);
        sPreparedValue prepared;
        c.property->prepare(c.text, prepared);
        c.property->setPrepared(&first, prepared, c.text);
        // The second use of the same prepared value shows that setting it does not consume or
        // change it.
        c.property->setPrepared(&second, prepared, c.text);
        EXPECT_TRUE(same(byText, first)) << c.property->getName() << " " << c.text;
        EXPECT_TRUE(same(byText, second)) << c.property->getName() << " " << c.text;
    }
    sPreparedValue prepared;
    p.name.prepare("first", prepared);
    cHolder h;
    // The two texts differ on purpose. For a string the prepared value does not stand in for the
    // text, so a caller must still pass the right text with each set.
    p.name.setPrepared(&h, prepared, "second");
    EXPECT_EQ(h.name, "second");

    // Without a setter a prepared value changes nothing either.
    cProperty_typed<int, 1, int> count("TriangleCount", 0, "", MakeDelegate(kNone, &cHolder::getI),
                                       cProperty_typed<int, 1, int>::Setter());
    // Preparing needs no object and works without a setter; it is the set below that does nothing.
    count.prepare("99", prepared);
    h.i = 12;
    count.setPrepared(&h, prepared, "99");
    EXPECT_EQ(h.i, 12);
    EXPECT_EQ(h.setCalls, 0);
}

TEST(Property, WithoutASetterNothingChanges) {
    cProperty_typed<int, 1, int> count("TriangleCount", 0, "", MakeDelegate(kNone, &cHolder::getI),
                                       cProperty_typed<int, 1, int>::Setter());
    cProperty_vec3 fixed("Fixed", 4, "", MakeDelegate(kNone, &cHolder::getPosition), cProperty_vec3::Setter());
    // Zero was passed as flags, so bit 1 was added by the property itself because the setter is
    // empty.
    EXPECT_EQ(count.getFlags() & 1u, 1u);
    EXPECT_FALSE(count.hasSetter());
    // The 4 that was passed plus the added 1.
    EXPECT_EQ(fixed.getFlags(), 5u);

    cHolder h;
    h.i = 12;
    h.position = vec3(1, 1, 1);
    // Text, value and object copy are the three ways to write. They use 99, 98 and 97, so if one
    // got through, the number left in the holder would tell which.
    count.fromString(&h, "99");
    count.set(&h, 98);
    cHolder source;
    source.i = 97;
    count.set(&h, &source);
    fixed.fromString(&h, "5 5 5");
    EXPECT_EQ(h.i, 12);
    // Shows that setI was not called at all, which the unchanged 12 alone would not prove.
    EXPECT_EQ(h.setCalls, 0);
    EXPECT_EQ(h.position, vec3(1, 1, 1));
    EXPECT_EQ(count.toString(&h), "12");  // still readable

    // Without a getter the value reads as the kind's default.
    cProperty_typed<int, 1, int> writeOnly("W", 0, "", cProperty_typed<int, 1, int>::Getter(),
                                           MakeDelegate(kNoneW, &cHolder::setI));
    // The holder's field is still 12, so this 0 is the default of the kind and not a value read
    // from the object.
    EXPECT_EQ(writeOnly.toString(&h), "0");
}

TEST(Property, OnlyOneEditorEnumIsKept) {
    cAttributes a(4);
    // Pairs of a name and a number, ended by a null name; the cast gives that end mark the same
    // type as the names.
    a.editorEnum("Off", 0, "On", 1, "Auto", 7, static_cast<const char*>(nullptr));
    // Stops the test here if no list was made, because the checks below dereference it.
    ASSERT_TRUE(a.mEnumList);
    ASSERT_EQ(a.mEnumList->size(), 3u);
    EXPECT_EQ((*a.mEnumList)[2].first, "Auto");
    EXPECT_EQ((*a.mEnumList)[2].second, 7);

    testsupport::LogCapture log;
    // A second list is reported in the log but still replaces the first: the later call wins, and
    // its single entry is not appended to the earlier three.
    a.editorEnum("Only", 5, static_cast<const char*>(nullptr));
    EXPECT_EQ(log.count("only one editorEnum attribute is allowed."), 1u) << log.dump();
    ASSERT_EQ(a.mEnumList->size(), 1u);
    EXPECT_EQ((*a.mEnumList)[0].second, 5);
}

TEST(GuiValues, VectorOperations) {
    sGuiVec2 v(5, -2);
    // Each component moves towards 0 by 3 and stops there: 5 becomes 2, while -2 would pass 0 and
    // so ends at 0.
    v.dampen(3);
    EXPECT_EQ(v.x, 2.0f);
    EXPECT_EQ(v.y, 0.0f);
    sGuiVec2 zero;
    // A component already at 0 stays put and is not pushed to either side.
    zero.dampen(3);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);

    sGuiVec2 tiny(0.0001f, 0);
    // A vector this short is left as it is and 0 is returned, so a caller can tell from the result
    // that no direction was obtained.
    EXPECT_EQ(tiny.normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 0.0001f);
    sGuiVec2 n(3, 4);
    // normalize returns the length from before the scaling: 3 and 4 give 5, and x becomes 3 / 5 =
    // 0.6.
    EXPECT_FLOAT_EQ(n.normalize(), 5.0f);
    EXPECT_FLOAT_EQ(n.x, 0.6f);
    // The difference of the two points is (3, 4), hence 5 again.
    EXPECT_FLOAT_EQ(sGuiVec2(1, 1).distance(sGuiVec2(4, 5)), 5.0f);
    EXPECT_FLOAT_EQ(sGuiVec2(3, 4).length(), 5.0f);
}

}  // namespace
