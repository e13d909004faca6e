// The config store through the file manager and the Java file helper: which
// copy loads, where saves go, and what an interrupted save leaves.
#include "Core/files/Config.h"
#include "Core/files/FileManager.h"
#include "Core/files/FileSettings.h"
#include "Core/files/MD5.h"
#include "FilesTestUtil.h"
#include "support/Jvm.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace Orvo;
using filestest::Bytes;
using testsupport::Jvm;

namespace {

const char* const kKey = "TestKey0123456789abcd";

struct LoadResult {
    int calls = 0;
    bool valid = false;
    void onLoaded(bool v) {
        ++calls;
        valid = v;
    }
};

uint32_t counterOf(const Bytes& b) {
    return b.size() < 8 ? 0xffffffffu : b[4] | (b[5] << 8) | (b[6] << 16) | (static_cast<uint32_t>(b[7]) << 24);
}

// A store with a recognisable set of values for generation g.
void fill(cConfig& c, int g) {
    c.setFloat("FxVolume", 0.25f * g);
    c.setInt("ControlMethod", g);
    c.setInt("Coins", 1000 + g);
    c.setString("Player", ("player-" + std::to_string(g)).c_str());
    Bytes blob = filestest::pattern(40 + g, g);
    c.setBlob("UserData", blob.data(), static_cast<unsigned>(blob.size()));
}

}  // namespace

class ConfigJava : public testsupport::JvmTest {
protected:
    void SetUp() override {
        testsupport::JvmTest::SetUp();
        jstring d = env->NewStringUTF(data.path().c_str());
        jstring a = env->NewStringUTF(data.path().c_str());
        Jvm::callStaticVoid("com/utils/FileHelper", "configure", "(Ljava/lang/String;Ljava/lang/String;)V", d, a);
        env->DeleteLocalRef(d);
        env->DeleteLocalRef(a);
        files = new cFileManager();
    }
    void TearDown() override {
        delete files;
        testsupport::JvmTest::TearDown();
    }
    // A valid copy of generation g with counter c.
    Bytes copyOf(int g, uint32_t c) {
        cConfig tmp("config.dat", kKey);
        fill(tmp, g);
        return tmp.serialize(c);
    }
    // The same values in the old "OCFG" layout (no counter word), sealed as the store seals.
    Bytes oldFormatCopyOf(int g) {
        Bytes body = copyOf(g, 0);
        body.resize(body.size() - 32);
        body.erase(body.begin() + 4, body.begin() + 8);
        body[0] = 'O';
        MD5 m;
        m.update(kKey, std::strlen(kKey));
        m.update(body.data(), body.size());
        m.update(fileSettings().digestSuffix.data(), fileSettings().digestSuffix.size());
        const std::string hex = m.finalize().hexdigest();
        body.insert(body.end(), hex.begin(), hex.end());
        return body;
    }
    void put(const char* name, const Bytes& b) { filestest::writeFile(data / name, b); }
    Bytes get(const char* name) { return filestest::readFile(data / name); }
    bool exists(const char* name) { return std::filesystem::exists(data / name); }
    // Loads a fresh store; its values as bytes (serialized with counter 0) for exact comparison.
    Bytes loadValues(bool* valid = nullptr) {
        cConfig c("config.dat", kKey);
        LoadResult r;
        c.loadAsync(fastdelegate::MakeDelegate(&r, &LoadResult::onLoaded));
        EXPECT_EQ(r.calls, 1);
        if (valid) *valid = r.valid;
        return c.serialize(0);
    }
    Bytes valuesOf(int g) {
        cConfig tmp("config.dat", kKey);
        fill(tmp, g);
        return tmp.serialize(0);
    }

    filestest::TempDir data;
    cFileManager* files = nullptr;
};

TEST_F(ConfigJava, ChoosesTheNewestValidCopyAndSavesToTheOther) {
    Bytes damaged = copyOf(2, 12);
    damaged[10] ^= 0x40;
    Bytes old = oldFormatCopyOf(3);
    const struct {
        const char* name;
        Bytes a, b;  // empty: missing
        bool valid;
        int loaded;  // generation loaded (0: none)
        uint32_t counter;
        const char* firstSave;
        const char* secondSave;
    } cases[] = {
        {"A 7, B 9: B", copyOf(1, 7), copyOf(2, 9), true, 2, 9, "config.dat", "config.datB"},
        {"A 9, B damaged: A", copyOf(1, 9), damaged, true, 1, 9, "config.datB", "config.dat"},
        {"both missing", {}, {}, false, 0, 0, "config.datB", "config.dat"},
        // B valid and older: the save goes to B, never over the A just loaded.
        {"A 9, B 7: A, next save to B", copyOf(1, 9), copyOf(2, 7), true, 1, 9, "config.datB", "config.dat"},
        {"equal counters: A", copyOf(1, 5), copyOf(2, 5), true, 1, 5, "config.datB", "config.dat"},
        {"A old format, B 1: B", old, copyOf(2, 1), true, 2, 1, "config.dat", "config.datB"},
        {"A 1, B old format: A", copyOf(1, 1), old, true, 1, 1, "config.datB", "config.dat"},
        {"A damaged, B 3: B", damaged, copyOf(2, 3), true, 2, 3, "config.dat", "config.datB"},
        {"A 0xffffffff, B 1: A (unsigned)", copyOf(1, 0xffffffffu), copyOf(2, 1), true, 1, 0xffffffffu, "config.datB",
         "config.dat"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(data / "config.dat");
        std::filesystem::remove(data / "config.datB");
        if (!c.a.empty()) put("config.dat", c.a);
        if (!c.b.empty()) put("config.datB", c.b);
        cConfig config("config.dat", kKey);
        LoadResult r;
        config.loadAsync(fastdelegate::MakeDelegate(&r, &LoadResult::onLoaded));
        EXPECT_EQ(r.calls, 1) << c.name;
        EXPECT_EQ(r.valid, c.valid) << c.name;
        EXPECT_EQ(config.getSaveCounter(), c.counter) << c.name;
        EXPECT_EQ(config.serialize(0), c.loaded ? valuesOf(c.loaded) : cConfig("x", kKey).serialize(0)) << c.name;

        const Bytes beforeA = get("config.dat"), beforeB = get("config.datB");
        ASSERT_TRUE(config.save()) << c.name;
        const Bytes first = get(c.firstSave);
        EXPECT_EQ(counterOf(first), c.counter + 1) << c.name;
        // The other copy is untouched.
        EXPECT_EQ(get(std::string(c.firstSave) == "config.dat" ? "config.datB" : "config.dat"),
                  std::string(c.firstSave) == "config.dat" ? beforeB : beforeA)
            << c.name;
        ASSERT_TRUE(config.save()) << c.name;
        EXPECT_EQ(counterOf(get(c.secondSave)), c.counter + 2) << c.name;
        EXPECT_EQ(get(c.firstSave), first) << c.name;
    }
}

TEST_F(ConfigJava, ValuesSurviveASaveAndALoad) {
    {
        cConfig config("config.dat", kKey);
        LoadResult r;
        config.loadAsync(fastdelegate::MakeDelegate(&r, &LoadResult::onLoaded));
        EXPECT_FALSE(r.valid);
        fill(config, 4);
        Bytes big = filestest::pattern(100000);
        config.setBlob("Big", big.data(), static_cast<unsigned>(big.size()));
        ASSERT_TRUE(config.save());
    }
    cConfig again("config.dat", kKey);
    LoadResult r;
    again.loadAsync(fastdelegate::MakeDelegate(&r, &LoadResult::onLoaded));
    EXPECT_TRUE(r.valid);
    EXPECT_EQ(again.getInt("Coins", 0), 1004);
    void* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(again.getBlob("Big", &data, &size));
    EXPECT_EQ(size, 100000u);
    EXPECT_EQ(std::memcmp(data, filestest::pattern(100000).data(), size), 0);
}

// An interrupted save: the copy it wrote is cut at every byte offset (and,
// separately, has one byte flipped). A reload must give exactly the values of
// the save before it, whichever copy the interrupted save went to.
TEST_F(ConfigJava, AnInterruptedSaveLosesNothingOlder) {
    // Two generations on disk: 1 in B, 2 in A (the order a first run writes them).
    put("config.datB", copyOf(1, 1));
    put("config.dat", copyOf(2, 2));
    const Bytes gen2A = get("config.dat"), gen1B = get("config.datB");

    // Session: load (generation 2, from A), change, save generation 3 (to B), then generation 4 (to A).
    for (int savesBefore = 0; savesBefore < 2; ++savesBefore) {
        put("config.dat", gen2A);
        put("config.datB", gen1B);
        cConfig config("config.dat", kKey);
        LoadResult r;
        config.loadAsync(fastdelegate::MakeDelegate(&r, &LoadResult::onLoaded));
        ASSERT_TRUE(r.valid);
        int generation = 2;
        for (int i = 0; i < savesBefore; ++i) {
            fill(config, ++generation);
            ASSERT_TRUE(config.save());
        }
        const Bytes previousValues = valuesOf(generation);
        const char* target = config.getSaveToAlternate() ? "config.datB" : "config.dat";
        const Bytes otherBefore = get(config.getSaveToAlternate() ? "config.dat" : "config.datB");
        const Bytes targetBefore = get(target);
        fill(config, generation + 1);
        ASSERT_TRUE(config.save());
        const Bytes written = get(target);
        ASSERT_GT(written.size(), 100u);
        // The save went to the copy that does not hold the previous generation.
        EXPECT_EQ(get(config.getSaveToAlternate() ? "config.datB" : "config.dat"), otherBefore);
        EXPECT_EQ(loadValues(), valuesOf(generation + 1));

        for (size_t cut = 0; cut < written.size(); ++cut) {
            put(target, Bytes(written.begin(), written.begin() + cut));
            bool valid = false;
            ASSERT_EQ(loadValues(&valid), previousValues) << "cut at " << cut << " of " << target;
            ASSERT_TRUE(valid);
        }
        for (size_t at = 0; at < written.size(); ++at) {
            Bytes flipped = written;
            flipped[at] ^= 0x01;
            put(target, flipped);
            ASSERT_EQ(loadValues(), previousValues) << "flip at " << at << " of " << target;
        }
        put(target, targetBefore);
    }
}
