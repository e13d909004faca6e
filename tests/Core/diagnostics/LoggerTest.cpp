/*
 * Checks which messages the logger passes to the system log, with what priority, tag and length,
 * and how the timer measures differences. Tests that look at the output create a LogCapture before
 * they log and read its lines afterwards. The logging calls are static and work without a cLogger
 * object; a single test constructs one, to check the singleton pointer and the file left behind.
 */
#include "Core/diagnostics/Logger.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace Orvo;

TEST(Logger, OnlyAssetErrorCodeErrorAndImportantInfoReachTheSystemLog) {
    const struct {
        eLogSeverity::Enum severity;
        bool written;
    } cases[] = {
        {eLogSeverity::AssetInfo, false},  {eLogSeverity::AssetWarning, false}, {eLogSeverity::AssetError, true},
        {eLogSeverity::CodeInfo, false},   {eLogSeverity::CodeWarning, false},  {eLogSeverity::CodeError, true},
        {eLogSeverity::ImportantInfo, true},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so that lines() holds what this one severity wrote.
        testsupport::LogCapture log;
        cLogger::logInternal(c.severity, "severity %s", cLogger::getSeverityName(c.severity));
        auto lines = log.lines();
        // ASSERT, not EXPECT: lines[0] is read below and must exist.
        ASSERT_EQ(lines.size(), c.written ? 1u : 0u) << cLogger::getSeverityName(c.severity);
        if (c.written) {
            EXPECT_EQ(lines[0].prio, 4);  // information priority whatever the severity
            EXPECT_EQ(lines[0].tag, "game");
            EXPECT_EQ(lines[0].text, std::string("severity ") + cLogger::getSeverityName(c.severity));
        }
    }
}

TEST(Logger, FormatsArgumentsIntoTheMessage) {
    testsupport::LogCapture log;
    cLogger::logInternal(eLogSeverity::CodeError, "Invalid state name : %s", "abc");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "Invalid state name : abc");
}

// Tagged traces keep their tag and the debug priority, whatever the severity mask, and are cut
// like every message.
TEST(Logger, DebugTracesKeepTheirTagAtDebugPriority) {
    const std::string big(5000, 'y');
    testsupport::LogCapture log;
    cLogger::logDebug("apk", "inst = %d\n", -12);
    cLogger::logDebug("soundlib", "%s", big.c_str());
    cLogger::logDebug(nullptr, "no tag");
    auto lines = log.lines();
    // Three calls but two lines: the trace with a null tag writes nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].prio, 3);  // debug
    EXPECT_EQ(lines[0].tag, "apk");
    EXPECT_EQ(lines[0].text, "inst = -12\n");
    EXPECT_EQ(lines[1].tag, "soundlib");
    EXPECT_EQ(lines[1].text.size(), 4095u);
}

TEST(Logger, LongMessagesAreCutTo4095Characters) {
    std::string big(10000, 'x');
    testsupport::LogCapture log;
    cLogger::logInternal(eLogSeverity::CodeError, "%s", big.c_str());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // One call stays one line: the 5905 characters beyond the limit are dropped, not carried into
    // a second line.
    EXPECT_EQ(lines[0].text.size(), 4095u);
}

TEST(Logger, SeverityNames) {
    EXPECT_STREQ(cLogger::getSeverityName(eLogSeverity::AssetInfo), "AssetInfo");
    EXPECT_STREQ(cLogger::getSeverityName(eLogSeverity::ImportantInfo), "ImportantInfo");
    // Values without a name of their own yield this literal, spelled exactly so.
    EXPECT_STREQ(cLogger::getSeverityName(static_cast<eLogSeverity::Enum>(3)), "Unkown");
    EXPECT_STREQ(cLogger::getSeverityName(static_cast<eLogSeverity::Enum>(128)), "Unkown");
}

TEST(Logger, SingletonAndEmptyLogFile) {
    {
        // The inner scope destroys the logger before the file is opened and the singleton pointer
        // is checked for null.
        cLogger logger;
        EXPECT_EQ(cSingleton<cLogger>::getSingleton(), &logger);
        cLogger::logInternal(eLogSeverity::CodeError, "not written into the file");
    }
    EXPECT_EQ(cSingleton<cLogger>::getSingleton(), nullptr);
    FILE* f = std::fopen("Engine.log", "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), 0);
    std::fclose(f);
}

TEST(Logger, ConcurrentWritersKeepWholeLines) {
    testsupport::LogCapture log;
    // Each thread has its own prefix, so count() can tell the writers apart. The order in which
    // their lines interleave is left open.
    std::thread a([] { for (int i = 0; i < 200; ++i) cLogger::logInternal(eLogSeverity::CodeError, "thread a %d", i); });
    std::thread b([] { for (int i = 0; i < 200; ++i) cLogger::logInternal(eLogSeverity::CodeError, "thread b %d", i); });
    a.join();
    b.join();
    EXPECT_EQ(log.count("thread a "), 200u);
    EXPECT_EQ(log.count("thread b "), 200u);
}

TEST(Timer, DifferencesAreSecondsAcrossTheWrapOf32Bits) {
    // base is 4294467296, and 1500000 us later is 2^32 + 1000000. With the low 32 bits alone the
    // end would be 1000000, smaller than the start.
    const unsigned long long base = (1ull << 32) - 500000;  // 0.5 s before a multiple of 2^32 us
    EXPECT_DOUBLE_EQ(cTimer::getPCDifference(base, base + 1500000), 1.5);
    unsigned long long a = cTimer::getPC();
    unsigned long long b = cTimer::getPC();
    // Equality is allowed, as both readings may fall in the same tick.
    EXPECT_GE(b, a);  // monotonic
    EXPECT_GT(cTimer::getUnixTime(), 1600000000);
}
