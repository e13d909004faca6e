#include "tools/content/ProgressContent2.h"

#include "tests/kits/pyro/PyroWriter.h"
#include "tools/content/EnvironmentsContent.h"  // pngBytes

#include <algorithm>
#include <cmath>

namespace orvocontent {

namespace {

const char* const kDefaultLetterModel = "models/letters/letter.h3d";

std::string letterModelOf(char c) {
    return std::string("models/letters/letter_") + static_cast<char>(c - 'A' + 'a') + ".h3d";
}

// A w x h picture: `fill` inside, with a darker rim when `rim`; alpha from `alpha(x, y)`.
template <class Alpha>
std::string image(int w, int h, const Rgb& fill, bool rim, Alpha&& alpha) {
    std::vector<unsigned char> px(static_cast<size_t>(w * h * 4));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const bool edge = rim && (x < 3 || y < 3 || x >= w - 3 || y >= h - 3);
            const float k = edge ? 0.5f : 1.0f;
            unsigned char* p = &px[static_cast<size_t>((y * w + x) * 4)];
            p[0] = static_cast<unsigned char>(255.0f * fill.r * k);
            p[1] = static_cast<unsigned char>(255.0f * fill.g * k);
            p[2] = static_cast<unsigned char>(255.0f * fill.b * k);
            p[3] = static_cast<unsigned char>(255.0f * std::min(1.0f, std::max(0.0f, alpha(x, y))));
        }
    }
    return pngBytes(w, h, px);
}

std::string solid(int w, int h, const Rgb& fill, bool rim) {
    return image(w, h, fill, rim, [](int, int) { return 1.0f; });
}

// A burst of sparks that fades out once.
std::string fireworks() {
    namespace pf = PyroParticles::PyroFile;
    pf::sLayer sparks = pyrotest::MakeLayer("sparks", 120.0f, 0.8f, 6.0f, 160.0f);
    pf::sLayer glow = pyrotest::MakeLayer("glow", 20.0f, 0.5f, 24.0f, 40.0f);
    pf::sEmitter burst = pyrotest::MakeEmitter("Fireworks", 0.6f, false, {sparks, glow});
    const std::vector<uint8_t> bytes = pyrotest::WritePyro(pyrotest::MakeFile({burst}));
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<std::string> wordGameWords() { return {"SPEED", "DRIVE", "ROAD", "TRUCK", "RACE", "DRIFT", "CAR"}; }

std::string wordGameLetters() {
    std::string letters;
    for (const std::string& w : wordGameWords()) {
        for (char c : w) {
            if (letters.find(c) == std::string::npos) letters += c;
        }
    }
    return letters;
}

std::string wordGameJson() {
    std::string json = "// The word game: one of these words a day, its letters on the lanes.\n{\n";
    json += "  \"default_letter_mesh\": \"" + std::string(kDefaultLetterModel) + "\",\n";
    json += "  \"phy\": \"" + physicsPathOf(kDefaultLetterModel) + "\",\n";
    json += "  \"letters\": [\n";
    const std::string letters = wordGameLetters();
    for (size_t i = 0; i < letters.size(); ++i) {
        json +=
            "    {\"letter\": \"" + std::string(1, letters[i]) + "\", \"mesh\": \"" + letterModelOf(letters[i]) + "\"}";
        json += i + 1 < letters.size() ? ",\n" : "\n";
    }
    json += "  ],\n  \"words\": [";
    const std::vector<std::string> words = wordGameWords();
    for (size_t i = 0; i < words.size(); ++i) json += (i ? ", \"" : "\"") + words[i] + "\"";
    json += "]\n}\n";
    return json;
}

void addDailyContent(FileMap& files) {
    files["etc/wordgame.json"] = wordGameJson();
    // The letters: a plate with a stripe per letter, so each reads differently.
    sBoxModel plate{kDefaultLetterModel, {{"letter", {0, 0.6f, 0}, {0.45f, 0.45f, 0.08f}, {1.0f, 0.8f, 0.1f}}}, true};
    addBoxModel(files, plate);
    const std::string letters = wordGameLetters();
    for (size_t i = 0; i < letters.size(); ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(letters.size());
        sBoxModel m{letterModelOf(letters[i]),
                    {{"letter", {0, 0.6f, 0}, {0.45f, 0.45f, 0.08f}, {1.0f, 0.8f, 0.1f}},
                     {"glyph", {0.3f - 0.6f * t, 0.6f, 0.09f}, {0.06f, 0.35f, 0.02f}, {0.2f, 0.1f, 0.6f}}},
                    false};
        addBoxModel(files, m);
    }

    // The word game's tag on the HUD and in the menu: tall enough that the word, its top at 35 % of the
    // height, stands clear of the reward below it (from 10 %, 13 high) and the title above.
    files["images/HUD/HUD_tag_word_game.png"] = solid(300, 120, {0.95f, 0.55f, 0.1f}, true);

    // The gift layer's background (the boxes of the three tiers are the screens' pictures).
    files["images/general/background.png"] = solid(96, 64, {0.1f, 0.15f, 0.3f}, false);
    files["particles/fireworks.pyro"] = fireworks();

    // The tutorial's overlay: a dark tile and a dark square that clears towards its middle.
    files["images/general/dark.png"] = image(16, 16, {0, 0, 0}, false, [](int, int) { return 0.7f; });
    files["images/general/dark_gradient.png"] = image(256, 256, {0, 0, 0}, false, [](int x, int y) {
        const float dx = (x - 127.5f) / 128.0f, dy = (y - 127.5f) / 128.0f;
        const float r = std::sqrt(dx * dx + dy * dy);
        return 0.7f * std::min(1.0f, std::max(0.0f, (r - 0.6f) / 0.4f));
    });
    files["images/pointer_hand.png"] = image(64, 64, {1.0f, 0.9f, 0.8f}, true,
                                             [](int x, int y) { return (x > 20 && x < 44) || (y > 36) ? 1.0f : 0.0f; });
}

}  // namespace orvocontent
