// The sound decoders over bytes: WAV chunks and their bounds, Ogg Vorbis.
#include "AudioTestUtil.h"
#include "Core/audio/SoundBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

using namespace Orvo;
using namespace audiotest;

namespace {

struct Decoded {
    bool ok = false;
    ALenum format = 0;
    void* samples = nullptr;
    unsigned bytes = 0, rate = 0;
    bool allocated = false;
};

Decoded wav(const Bytes& file) {
    Decoded d;
    d.ok = cSoundBuffer::loadWav(file.data(), static_cast<unsigned>(file.size()), d.format, d.samples, d.bytes, d.rate,
                                 d.allocated);
    return d;
}

}  // namespace

TEST(Wav, FormatsTable) {
    struct Case {
        uint16_t channels, bits;
        ALenum format;
    };
    const Case cases[] = {
        {1, 8, AL_FORMAT_MONO8}, {1, 16, AL_FORMAT_MONO16}, {2, 8, AL_FORMAT_STEREO8}, {2, 16, AL_FORMAT_STEREO16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
        Bytes chunks, samples(64, 0x11);
        putChunk(chunks, "fmt ", fmtBody(1, c.channels, 22050, c.bits));
        putChunk(chunks, "data", samples);
        Bytes file = riff(chunks);
        Decoded d = wav(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, c.format);
        EXPECT_EQ(d.rate, 22050u);
        EXPECT_EQ(d.bytes, 64u);
        EXPECT_FALSE(d.allocated);
        EXPECT_EQ(d.samples, file.data() + 44);  // used in place
    }
}

TEST(Wav, RejectedFilesTable) {
    struct Case {
        const char* what;
        Bytes file;
    };
    std::vector<Case> cases;
    auto withFmt = [](const Bytes& fmt, uint32_t declared) {
        Bytes chunks;
        putChunk(chunks, "fmt ", fmt, declared);
        putChunk(chunks, "data", Bytes(16, 0));
        return riff(chunks);
    };
    cases.push_back({"format tag 3 (float)", withFmt(fmtBody(3, 1, 44100, 32), 16)});
    cases.push_back({"24 bits per sample", withFmt(fmtBody(1, 1, 44100, 24), 16)});
    cases.push_back({"three channels", withFmt(fmtBody(1, 3, 44100, 16), 16)});
    Bytes fullFmt = fmtBody(1, 1, 44100, 16);
    cases.push_back({"fmt chunk shorter than its fields", withFmt(Bytes(fullFmt.begin(), fullFmt.begin() + 12), 12)});
    {
        Bytes chunks;  // data first, then a fmt chunk cut by the end of the file
        putChunk(chunks, "data", Bytes(16, 0));
        Bytes fmt = fmtBody(1, 1, 44100, 16);
        putChunk(chunks, "fmt ", Bytes(fmt.begin(), fmt.begin() + 10), 16);
        cases.push_back({"fmt chunk past the end of the file", riff(chunks)});
    }
    {
        Bytes chunks;
        putChunk(chunks, "fmt ", fmtBody(1, 1, 44100, 16));
        cases.push_back({"no data chunk", riff(chunks)});
    }
    {
        Bytes chunks;
        putChunk(chunks, "data", Bytes(16, 0));
        cases.push_back({"no fmt chunk", riff(chunks)});
    }
    {
        Bytes chunks;  // a size that would wrap a 32-bit offset and land on the data chunk
        putChunk(chunks, "fmt ", fmtBody(1, 1, 44100, 16));
        putChunk(chunks, "junk", Bytes(), 0xFFFFFFF8u);
        putChunk(chunks, "data", Bytes(16, 0));
        cases.push_back({"chunk size that would wrap", riff(chunks)});
    }
    Bytes good = wav16(8000, 0.01f, 440);
    Bytes notRiff = good;
    notRiff[0] = 'X';
    cases.push_back({"not RIFF", notRiff});
    Bytes notWave = good;
    notWave[8] = 'X';
    cases.push_back({"not WAVE", notWave});
    cases.push_back({"12 bytes", Bytes(good.begin(), good.begin() + 12)});
    cases.push_back({"empty", Bytes()});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(wav(c.file).ok);
    }
}

TEST(Wav, ChunkWalk) {
    // Unknown chunks are skipped (with the pad byte after an odd one); a later
    // chunk of the same id replaces an earlier one.
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtBody(1, 1, 11025, 8));
    putChunk(chunks, "LIST", Bytes(3, 'x'));
    putChunk(chunks, "data", Bytes(10, 1));
    putChunk(chunks, "fmt ", fmtBody(1, 2, 22050, 16));
    putChunk(chunks, "data", Bytes(8, 2));
    Bytes file = riff(chunks);
    Decoded d = wav(file);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(d.rate, 22050u);
    EXPECT_EQ(d.bytes, 8u);
    EXPECT_EQ(static_cast<uint8_t*>(d.samples)[0], 2);
}

TEST(Wav, OddChunksAreFollowedByTheirPadByte) {
    // Real writers put odd chunks before "data" (a LIST of tags, an 18-byte fmt
    // with an odd extension): the chunk after each pad byte is still found.
    const Bytes samples = {1, 2, 3, 4, 5, 6};
    Bytes fmtExt = fmtBody(1, 1, 8000, 16);
    fmtExt.insert(fmtExt.end(), {0, 0, 7});  // cbSize 0 and one stray byte: 19 bytes
    const struct {
        const char* what;
        std::vector<std::pair<const char*, Bytes>> chunks;
    } cases[] = {
        {"odd LIST before fmt", {{"LIST", Bytes(3, 'L')}, {"fmt ", fmtBody(1, 1, 8000, 16)}, {"data", samples}}},
        {"odd LIST between fmt and data",
         {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"LIST", Bytes(1, 'L')}, {"data", samples}}},
        {"odd fmt", {{"fmt ", fmtExt}, {"data", samples}}},
        {"two odd chunks in a row",
         {{"fmt ", fmtBody(1, 1, 8000, 16)}, {"junk", Bytes(5, 'j')}, {"LIST", Bytes(7, 'L')}, {"data", samples}}},
        {"data, an odd chunk, then fmt", {{"data", samples}, {"JUNK", Bytes(9, 'd')}, {"fmt ", fmtBody(1, 1, 8000, 16)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes chunks;
        for (const auto& chunk : c.chunks) putChunk(chunks, chunk.first, chunk.second);
        const Bytes file = riff(chunks);  // the samples point into it
        Decoded d = wav(file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.format, AL_FORMAT_MONO16);
        EXPECT_EQ(d.rate, 8000u);
        ASSERT_EQ(d.bytes, 6u);
        EXPECT_EQ(Bytes(static_cast<uint8_t*>(d.samples), static_cast<uint8_t*>(d.samples) + 6), samples);
    }
    // An odd "data" chunk at the end of the file may go without its pad byte.
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtBody(1, 1, 8000, 8));
    putChunk(chunks, "data", Bytes(5, 9), 5);
    Decoded d = wav(riff(chunks));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, 5u);
}

TEST(Wav, DataCutAtTheEndOfTheFileInWholeFrames) {
    Bytes chunks;
    putChunk(chunks, "fmt ", fmtBody(1, 2, 44100, 16));
    putChunk(chunks, "data", Bytes(27, 0), 4000);  // claims 4,000 bytes, has 27
    Decoded d = wav(riff(chunks));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.bytes, 24u);  // six whole stereo frames
}

TEST(Vorbis, DecodesAnOggFileMadeAtBuildTime) {
    Bytes file = readFile(ORVO_TEST_OGG);
    ASSERT_FALSE(file.empty()) << ORVO_TEST_OGG;
    Decoded d;
    EXPECT_FALSE(wav(file).ok);
    ASSERT_TRUE(cSoundBuffer::loadVorbis(file.data(), static_cast<unsigned>(file.size()), d.format, d.samples, d.bytes,
                                         d.rate, d.allocated));
    EXPECT_EQ(d.format, AL_FORMAT_STEREO16);
    EXPECT_EQ(d.rate, 22050u);
    EXPECT_TRUE(d.allocated);
    EXPECT_NEAR(d.bytes, 22050u * 2 * 2 / 5, 2048u);  // 0.2 s
    std::free(d.samples);

    Decoded bad;
    Bytes cut(file.begin(), file.begin() + 40);
    EXPECT_FALSE(cSoundBuffer::loadVorbis(cut.data(), static_cast<unsigned>(cut.size()), bad.format, bad.samples,
                                          bad.bytes, bad.rate, bad.allocated));
    Bytes wave = wav16(8000, 0.01f, 440);
    EXPECT_FALSE(cSoundBuffer::loadVorbis(wave.data(), static_cast<unsigned>(wave.size()), bad.format, bad.samples,
                                          bad.bytes, bad.rate, bad.allocated));
}

// Damaged bytes never reach the decoder: pages are checked (their CRC) first,
// and the stream ends before the first page that is damaged or cut short.
TEST(Vorbis, DecodingStopsBeforeTheFirstDamagedPage) {
    const Bytes file = readFile(ORVO_TEST_OGG);
    ASSERT_FALSE(file.empty()) << ORVO_TEST_OGG;
    auto decode = [](const Bytes& bytes, Decoded& d) {
        d = Decoded();
        d.ok = cSoundBuffer::loadVorbis(bytes.data(), static_cast<unsigned>(bytes.size()), d.format, d.samples,
                                        d.bytes, d.rate, d.allocated);
        if (d.ok) std::free(d.samples);
        return d.ok;
    };
    Decoded whole;
    ASSERT_TRUE(decode(file, whole));
    std::vector<size_t> pages;
    for (size_t i = 0; i + 4 <= file.size(); ++i)
        if (file[i] == 'O' && file[i + 1] == 'g' && file[i + 2] == 'g' && file[i + 3] == 'S') pages.push_back(i);
    ASSERT_GE(pages.size(), 3u);  // identification, comments and setup, then the sound

    Bytes lastDamaged = file;
    lastDamaged[pages.back() + 40] ^= 0x5A;  // inside the last page's data
    Decoded d;
    ASSERT_TRUE(decode(lastDamaged, d));
    EXPECT_LT(d.bytes, whole.bytes);
    Bytes lastCut(file.begin(), file.end() - 10);
    ASSERT_TRUE(decode(lastCut, d));
    EXPECT_LT(d.bytes, whole.bytes);

    Bytes firstDamaged = file;
    firstDamaged[pages[0] + 35] ^= 0x01;  // the identification header
    EXPECT_FALSE(decode(firstDamaged, d));
    Bytes noHeader(file.begin() + static_cast<long>(pages[1]), file.end());
    EXPECT_FALSE(decode(noHeader, d));
}
