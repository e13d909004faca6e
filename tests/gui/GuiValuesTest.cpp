// GUI values: vector helpers, affine transforms and their products, nearest
// points of rectangles, owned and borrowed texts, FLOC.
#include "gui/GuiValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Orvo;

namespace {

void expectNear(const sGuiVec2& got, float x, float y, float eps = 1e-4f) {
    EXPECT_NEAR(got.x, x, eps);
    EXPECT_NEAR(got.y, y, eps);
}

}  // namespace

TEST(GuiVec2, DampenNormalizeAndLengthTable) {
    struct Case {
        sGuiVec2 v;
        float amount;
        sGuiVec2 want;
    } cases[] = {
        {{5, -2}, 3, {2, 0}},  // never crosses 0
        {{0, 0}, 3, {0, 0}},
        {{-5, 0.5f}, 1, {-4, 0}},
    };
    for (const Case& c : cases) {
        sGuiVec2 v = c.v;
        v.dampen(c.amount);
        expectNear(v, c.want.x, c.want.y);
    }

    sGuiVec2 tiny(0.0001f, 0);
    EXPECT_EQ(tiny.normalize(), 0.0f);
    EXPECT_EQ(tiny.x, 0.0001f);  // left alone
    sGuiVec2 v(3, 4);
    EXPECT_FLOAT_EQ(v.normalize(), 5.0f);
    expectNear(v, 0.6f, 0.8f);
    EXPECT_FLOAT_EQ(sGuiVec2(1, 1).distance(sGuiVec2(4, 5)), 5.0f);
}

TEST(GuiTransform, ProductAppliesTheRightFactorFirst) {
    // T × R: rotate first, then translate.
    sGuiTransform m = sGuiTransform::translation(10, 0) * sGuiTransform::rotation(static_cast<float>(M_PI / 2));
    expectNear(m.transform(sGuiVec2(1, 0)), 10, 1);  // counter-clockwise in y-up
    sGuiTransform n = sGuiTransform::translation(10, 0);
    n.rotateThis(static_cast<float>(M_PI / 2));
    expectNear(n.transform(sGuiVec2(1, 0)), 10, 1);

    sGuiTransform p = sGuiTransform::rotation(static_cast<float>(M_PI / 2));
    p.preMul(sGuiTransform::translation(10, 0));  // same product built the other way
    expectNear(p.transform(sGuiVec2(1, 0)), 10, 1);

    sGuiTransform s = sGuiTransform::identity();
    s.scaleThis(2, 3);
    s.translateThis(1, 1);  // translate first, then scale
    expectNear(s.transform(sGuiVec2(0, 0)), 2, 3);
}

TEST(GuiTransform, InverseUndoesAndRefusesNearlySingular) {
    sGuiTransform m = sGuiTransform::translation(7, -3) * sGuiTransform::rotation(0.7f) * sGuiTransform::scale(2, 0.5f);
    sGuiTransform inv;
    inv.inverse(m);
    const sGuiVec2 p(12.5f, -4.25f);
    expectNear(inv.transform(m.transform(p)), p.x, p.y);

    sGuiTransform degenerate;
    degenerate.inverse(sGuiTransform::scale(0.00001f, 5));  // determinant 0.00005
    EXPECT_EQ(degenerate.a, 1);
    EXPECT_EQ(degenerate.b, 0);
    EXPECT_EQ(degenerate.tx, 0);
    EXPECT_EQ(degenerate.c, 0);
    EXPECT_EQ(degenerate.d, 1);
    EXPECT_EQ(degenerate.ty, 0);
}

TEST(GuiValues, NearestPointsOfRectangles) {
    sGuiVec2 p1, p2;
    // Overlapping, r1's centre inside r2: the same point twice.
    GetNearestPoints(sGuiRectangle(0, 0, 10, 10), sGuiRectangle(2, 2, 20, 20), p1, p2);
    expectNear(p1, 5, 5);
    expectNear(p2, 5, 5);
    // r2 to the upper right: p2 is r2's lower left corner, p1 r1's upper right one.
    GetNearestPoints(sGuiRectangle(0, 0, 10, 10), sGuiRectangle(20, 30, 5, 5), p1, p2);
    expectNear(p2, 20, 30);
    expectNear(p1, 10, 10);
}

TEST(LocalizedString, OwnedTextsAreCopiesBorrowedOnesShared) {
    char source[] = "hello";
    cLocalizedString borrowed(source, false);
    cLocalizedString owned(source, true);
    source[0] = 'j';
    EXPECT_EQ(borrowed.getText(), source);  // the same characters
    EXPECT_STREQ(owned.getText(), "hello");

    cLocalizedString borrowedCopy(borrowed);
    EXPECT_EQ(borrowedCopy.getText(), source);  // shared, no allocation
    cLocalizedString ownedCopy(owned);
    EXPECT_NE(ownedCopy.getText(), owned.getText());
    EXPECT_STREQ(ownedCopy.getText(), "hello");

    // Assignment frees the old owned text and takes the other's kind; self-assignment keeps it.
    ownedCopy = borrowed;
    EXPECT_FALSE(ownedCopy.isOwned());
    EXPECT_EQ(ownedCopy.getText(), source);
    cLocalizedString& alias = owned;
    owned = alias;
    EXPECT_STREQ(owned.getText(), "hello");
    cLocalizedString none(nullptr, true);
    EXPECT_EQ(none.getText(), nullptr);
    EXPECT_STREQ(none.c_str(), "");
}

TEST(LocalizedString, FlocFormatsAndCutsAt4095) {
    cLocalizedString a = FLOC("YOU RECEIVED o%d !", 150);
    EXPECT_STREQ(a.getText(), "YOU RECEIVED o150 !");
    EXPECT_TRUE(a.isOwned());
    cLocalizedString b = FLOC("%s", "second");
    EXPECT_STREQ(a.getText(), "YOU RECEIVED o150 !");  // the first result is a copy

    const std::string longText(5000, 'x');
    cLocalizedString c = FLOC("%s", longText.c_str());
    EXPECT_EQ(std::string(c.getText()).size(), 4095u);
}
