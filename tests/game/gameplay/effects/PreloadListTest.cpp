// The walker of "etc/preload.json": the generated file, and the bad inputs that
// outside data may bring (each gives a log line, the rest is still used).
#include "game/gameplay/world/PreloadList.h"
#include "support/LogCapture.h"
#include "tools/content/PreloadContent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The environment picks which member fills the environment models, and the default is why the rows
// further down put theirs under theme_green. The length goes along with the pointer, so the empty
// text arrives as zero bytes.
bool read(cPreloadList& list, const std::string& text, const char* environment = "theme_green") {
    return list.read(text.data(), text.size(), environment, "etc/preload.json");
}

// The key stands bare and each string, the last one too, is followed by a comma. The reader has to
// take both forms, or the huge array would be refused as text and never reach the entry limit it
// is there to test.
std::string manyStrings(size_t n) {
    std::string text = "{ general: [";
    for (size_t i = 0; i < n; ++i) text += "\"models/m" + std::to_string(i) + ".h3d\",";
    return text + "] }";
}

TEST(PreloadList, TheGeneratedFileSortsEffectsModelsAndAliases) {
    cPreloadList list;
    testsupport::LogCapture log;
    ASSERT_TRUE(read(list, orvocontent::preloadJson()));
    EXPECT_EQ(list.getRejectedCount(), 0u) << log.dump();
    std::vector<std::string> general, green, aliases;
    // The expected names come from the content's own arrays and not from a copy kept here, so a
    // change of content needs no change to this test.
    for (const orvocontent::sPreloadArray& a : orvocontent::preloadArrays()) {
        if (a.member == "general") general = a.names;
        if (a.member == "theme_green") green = a.names;
        if (a.member == "sound_aliases") aliases = a.names;
    }
    // ".pyro" names are effects, the rest of "general" models, in file order.
    std::vector<std::string> effects, models;
    // One pass over "general" keeps the file order within each half, and the vector comparisons
    // below fail on a changed order as well as on a missing name.
    for (const std::string& n : general) (n.find(".pyro") != std::string::npos ? effects : models).push_back(n);
    EXPECT_FALSE(effects.empty());
    EXPECT_EQ(list.getEffects(), effects);
    EXPECT_EQ(list.getModels(), models);
    EXPECT_EQ(list.getEnvironmentModels(), green);
    EXPECT_EQ(list.getSoundAliases(), aliases);

    // Another environment reads its own array; none reads no environment models.
    ASSERT_TRUE(read(list, orvocontent::preloadJson(), "theme_desert"));
    EXPECT_NE(list.getEnvironmentModels(), green);
    EXPECT_FALSE(list.getEnvironmentModels().empty());
    // The same list is read a third time and the theme_desert names must be gone: a read replaces
    // the earlier result, it does not add to it.
    ASSERT_TRUE(read(list, orvocontent::preloadJson(), ""));
    EXPECT_TRUE(list.getEnvironmentModels().empty());
}

TEST(PreloadList, BadInputsAreLoggedAndSkipped) {
    // The rows fill these fields by position, so the order of the five counts matters. A text that
    // is unusable as a whole makes read return false; a bad member or entry still returns true and
    // is counted in rejected.
    struct sCase {
        const char* what;
        std::string text;
        bool parses;
        size_t models, effects, environmentModels, aliases, rejected;
        const char* logged;  // a piece of the log line
    };
    // A member of the wrong kind is one rejection whatever it holds, and a bad entry is one each.
    // Of the six entries of other kinds one is a string: 1 model, 5 rejected. Of the four dotted
    // names, three have ".." as a whole path part and are dropped, while models/..a.h3d only
    // starts a part with dots and stays.
    const sCase cases[] = {
        {"not JSON", "{ general: [ \"a.h3d\" ", false, 0, 0, 0, 0, 0, "nothing preloaded"},
        {"empty text", "", false, 0, 0, 0, 0, 0, "empty"},
        {"root is an array", "[ \"models/a.h3d\" ]", false, 0, 0, 0, 0, 0, "root is not an object"},
        {"general is a string", "{ general: \"models/a.h3d\", sound_aliases: [\"honk\"] }", true, 0, 0, 0, 1, 1,
         "\"general\" is not an array"},
        {"environment is an object", "{ theme_green: { a: \"models/a.h3d\" } }", true, 0, 0, 0, 0, 1,
         "\"theme_green\" is not an array"},
        {"entries of other kinds", "{ general: [ 1, \"models/a.h3d\", [\"x\"], {a: 1}, true, null ] }", true, 1, 0, 0,
         0, 5, "not strings"},
        {"absolute names", "{ general: [ \"/etc/passwd\", \"C:/x.h3d\", \"models/a.h3d\" ] }", true, 1, 0, 0, 0, 2,
         "absolute"},
        {"names leaving the data tree",
         "{ theme_green: [ \"../x.h3d\", \"models/../../x.h3d\", \"models/..\", \"models/..a.h3d\" ] }", true, 0, 0, 1,
         0, 3, "\"..\""},
        {"backslashes and empty names", "{ general: [ \"models\\\\a.h3d\", \"\" , \"particles/a.pyro\"] }", true, 0, 1,
         0, 0, 2, "names"},
        {"an over-long name", "{ general: [ \"" + std::string(cPreloadList::kMaxNameLength + 1, 'a') + "\" ] }", true,
         0, 0, 0, 0, 1, "over-long"},
        {"a huge array", manyStrings(cPreloadList::kMaxEntries + 100), true, cPreloadList::kMaxEntries, 0, 0, 0, 100,
         "beyond the first"},
        {"bad aliases", "{ sound_aliases: [ \"honk\", \"\", 7 ] }", true, 0, 0, 0, 1, 2, "sound_aliases"},
        {"no arrays at all", "{ other: [ \"models/a.h3d\" ] }", true, 0, 0, 0, 0, 0, nullptr},
    };
    for (const sCase& c : cases) {
        // A new list and a new log for each row, so no count or line carries over from the row
        // before.
        cPreloadList list;
        testsupport::LogCapture log;
        EXPECT_EQ(read(list, c.text), c.parses) << c.what;
        EXPECT_EQ(list.getModels().size(), c.models) << c.what;
        EXPECT_EQ(list.getEffects().size(), c.effects) << c.what;
        EXPECT_EQ(list.getEnvironmentModels().size(), c.environmentModels) << c.what;
        EXPECT_EQ(list.getSoundAliases().size(), c.aliases) << c.what;
        EXPECT_EQ(list.getRejectedCount(), c.rejected) << c.what;
        // A null here marks the row that must stay silent: a member nobody asked for is neither
        // logged nor counted as rejected.
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged)) << c.what << "\n" << log.dump();
            // One line per array and kind, never one per entry.
            EXPECT_LE(log.lines().size(), 3u) << c.what << "\n" << log.dump();
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.what << "\n" << log.dump();
        }
    }
}

}  // namespace
