/*
 * Turns short tables of missions and achievements into XML text and paints a few small pictures
 * pixel by pixel, then stores them all in the file map with one synthesised sound. A mission row
 * refers to its wording by type number, so the text table and the mission table have to agree. The
 * pictures share one painter that asks a shading function for each pixel's colour, clamps it and
 * hands the bytes to the PNG writer.
 */
#include "tools/content/ProgressContent.h"

#include "tools/content/EnvironmentsContent.h"  // pngBytes
#include "tools/content/GameDataContent.h"      // synthWav

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvocontent {

namespace {

// Works in one pass over the source, so the ampersand of an entity just written is not escaped
// again. An apostrophe passes unchanged, which is fine because the attributes are delimited by
// double quotes. The text must not be null.
std::string escaped(const char* text) {
    std::string out;
    for (const char* c = text; *c; ++c) {
        switch (*c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += *c;
        }
    }
    return out;
}

// A w x h picture whose pixel (x, y) (y from the top) is shade(x, y): r, g, b, a in 0..1.
template <class Shade>
std::string picture(int w, int h, Shade&& shade) {
    // The cast comes first so that the whole product is computed in size_t rather than int.
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Not initialised, so the shading function has to set all four channels, alpha
            // included.
            float c[4];
            shade(x, y, c);
            for (int k = 0; k < 4; ++k) {
                // Clamped before the cast, since converting a float outside the byte's range is
                // undefined. The cast truncates: an alpha of 0.92 gives 234.6 and is stored as
                // 234.
                px[(static_cast<size_t>(y) * w + x) * 4 + k] =
                    static_cast<unsigned char>(255.0f * std::min(1.0f, std::max(0.0f, c[k])));
            }
        }
    }
    return pngBytes(w, h, px);
}

// A panel: the colour with a lighter rim of `rim` pixels.
std::string panel(int w, int h, float r, float g, float b, int rim) {
    return picture(w, h, [=](int x, int y, float* c) {
        const bool edge = x < rim || y < rim || x >= w - rim || y >= h - rim;
        // The rim may exceed 1 for a bright colour and then relies on the painter's clamp. A blue
        // of 0.6 becomes 0.84 on the rim, stored as 214.
        const float k = edge ? 1.4f : 1.0f;
        c[0] = r * k, c[1] = g * k, c[2] = b * k, c[3] = 0.92f;
    });
}

}  // namespace

// The numbers are keys, not positions: 11 and 16 are absent, so look an entry up by its type and
// not by index. The %d marks go into the XML as they stand, for the reader to fill in.
std::vector<sMissionTextTable> missionTextTables() {
    return {
        {0, "Score %d points", "%d left of %d"},
        {1, "Score %d points in one run", "%d left of %d"},
        {2, "Collect %d coins", "%d left of %d"},
        {3, "Collect %d coins in one run", "%d left of %d"},
        {4, "Finish %d runs", "%d left of %d"},
        {5, "Drive %d m", "%d m left of %d"},
        {6, "Drive %d m in one run", "%d m left of %d"},
        {7, "Drive %d m at top speed", "%d m left of %d"},
        {8, "Drive %d m at top speed in one run", "%d m left of %d"},
        {9, "Drive %d m in one lane", "%d m left of %d"},
        {10, "Drive %d m in one lane in one run", "%d m left of %d"},
        {12, "Overtake %d cars", "%d left of %d"},
        {13, "Overtake %d cars in one run", "%d left of %d"},
        {14, "Drive %d m against the traffic", "%d m left of %d"},
        {15, "Drive %d m against the traffic in one run", "%d m left of %d"},
        {17, "Make %d near misses", "%d left of %d"},
        {18, "Make %d near misses in one run", "%d left of %d"},
        {19, "Complete %d word games", "%d left of %d"},
        {20, "Complete %d word games in a row", "%d left of %d"},
        {21, "Speed for %d seconds in one run", "%d s left of %d"},
        {22, "Pass %d road works", "%d left of %d"},
        {23, "Pass %d road works in one run", "%d left of %d"},
        {24, "Pass %d crossings", "%d left of %d"},
        {25, "Pass %d crossings in one run", "%d left of %d"},
        {26, "Ride the helicopter %d times", "%d left of %d"},
        {27, "Ride the trailer %d times", "%d left of %d"},
        {28, "Survive %d hits on the trailer", "%d left of %d"},
    };
}

// Every type used here needs a row in the text table. The oneRound flag is set exactly where that
// row's wording says "in one run", so change the two together. Ids run in blocks: 1 to 6 easy, 11
// to 16 medium, 21 to 26 hard.
std::vector<sMissionTable> missionTables() {
    return {
        {1, 2, 50, false, "easy", 10},       {2, 12, 20, false, "easy", 10},
        {3, 17, 5, false, "easy", 15},       {4, 4, 3, false, "easy", 10},
        {5, 5, 2000, false, "easy", 10},     {6, 26, 1, false, "easy", 15},
        {11, 3, 40, true, "medium", 25},     {12, 13, 25, true, "medium", 25},
        {13, 6, 3000, true, "medium", 30},   {14, 14, 500, false, "medium", 25},
        {15, 19, 1, false, "medium", 30},    {16, 27, 2, false, "medium", 30},
        {21, 1, 25000, true, "hard", 60},    {22, 18, 15, true, "hard", 60},
        {23, 10, 1500, true, "hard", 75},    {24, 21, 60, true, "hard", 75},
        {25, 15, 1000, true, "hard", 70},    {26, 28, 3, false, "hard", 80},
    };
}

std::string missionsXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<MissionsXML>\n  <Texts>\n";
    char line[512];
    for (const sMissionTextTable& t : missionTextTables()) {
        // The escaped strings are temporaries that live until the end of this statement, so their
        // pointers stay valid during the call. A line of 512 characters or more would be cut and
        // leave its element unclosed.
        std::snprintf(line, sizeof(line), "    <Text missionType=\"%d\" str=\"%s\" statusStrFormat=\"%s\"/>\n", t.type,
                      escaped(t.text).c_str(), escaped(t.status).c_str());
        xml += line;
    }
    xml += "  </Texts>\n  <Missions>\n";
    for (const sMissionTable& m : missionTables()) {
        // The difficulty goes in unescaped, so it must hold no markup characters. Mission 11 comes
        // out with type 3, targetValue 40, oneRound 1 and a reward value of 25.
        std::snprintf(line, sizeof(line),
                      "    <Mission id=\"%d\" type=\"%d\" targetValue=\"%d\" oneRound=\"%d\" difficulty=\"%s\">"
                      "<Reward type=\"0\" value=\"%d\"/></Mission>\n",
                      m.id, m.type, m.target, m.oneRound ? 1 : 0, m.difficulty, m.reward);
        xml += line;
    }
    xml += "  </Missions>\n</MissionsXML>\n";
    return xml;
}

// These types are numbered separately from the mission types: 12 is close calls here but
// overtaking in the mission tables.
std::vector<sAchievementTable> achievementTables() {
    return {
        {"Long Haul", 1, 100000, false, "CgkIorvoACH001"},
        {"Overtaker", 2, 500, false, "CgkIorvoACH002"},
        {"Hundred In A Run", 3, 100, true, "CgkIorvoACH003"},
        {"Coin Hoarder", 4, 1000, false, "CgkIorvoACH004"},
        {"Close Call", 11, 100, false, "CgkIorvoACH005"},
        {"Twenty Close Calls", 12, 20, true, "CgkIorvoACH006"},
        {"Airlifted", 13, 10, false, "CgkIorvoACH007"},
        {"Hitchhiker", 14, 10, false, "CgkIorvoACH008"},
        {"Crossing Crusher", 15, 25, false, "CgkIorvoACH009"},
        {"Five At The Crossing", 16, 5, true, "CgkIorvoACH010"},
        {"Roadblocked", 17, 10, false, "CgkIorvoACH011"},
        {"High Scorer", 18, 100000, false, "CgkIorvoACH012"},
        {"Street Collector", 10, 1, false, "CgkIorvoACH013"},
        {"Specials Collector", 8, 1, false, "CgkIorvoACH014"},
    };
}

std::string achievementsXml() {
    std::string xml = "<?xml version=\"1.0\"?>\n<Achievements>\n";
    char line[512];
    for (const sAchievementTable& a : achievementTables()) {
        // Only the name is escaped; the id is written as it stands.
        std::snprintf(line, sizeof(line),
                      "  <Achievement name=\"%s\" type=\"%d\" targetValue=\"%d\" oneRound=\"%d\">"
                      "<GooglePlay id=\"%s\"/></Achievement>\n",
                      escaped(a.name).c_str(), a.type, a.target, a.oneRound ? 1 : 0, a.id);
        xml += line;
    }
    xml += "</Achievements>\n";
    return xml;
}

void addProgressContent(FileMap& files) {
    files["etc/missions.xml"] = missionsXml();
    files["etc/achievements.xml"] = achievementsXml();
    // The completion banner (also the announcer's), the missions panel's window and line filler.
    files["images/HUD/HUD_mission_completed.png"] = panel(400, 100, 0.1f, 0.35f, 0.6f, 4);
    files["images/results_pause_menu/results_window.png"] = panel(727, 219, 0.08f, 0.1f, 0.2f, 6);
    files["images/results_pause_menu/results_filler.png"] = picture(32, 30, [](int, int, float* c) {
        c[0] = c[1] = c[2] = 1.0f, c[3] = 0.12f;
    });
    // The glow behind a completed line: a soft disc; the tick: a green check mark.
    files["images/light.png"] = picture(64, 64, [](int x, int y, float* c) {
        // 31.5 is the middle of pixels 0 to 63, so the disc is symmetric. The distance is about
        // 0.98 at the middle of a side and 1.39 in a corner.
        const float d = std::hypot(x - 31.5f, y - 31.5f) / 32.0f;
        // The fall-off is squared: half way out the alpha is 0.25. Each factor is clamped before
        // multiplying, because the square of a negative value is positive and would light the
        // corners again.
        c[0] = 1.0f, c[1] = 0.95f, c[2] = 0.6f, c[3] = std::max(0.0f, 1.0f - d) * std::max(0.0f, 1.0f - d);
    });
    files["images/tick.png"] = picture(48, 48, [](int x, int y, float* c) {
        // Two strokes: down-right from (8, 26) to (20, 38), then up-right to (40, 10).
        auto near = [](float px, float py, float ax, float ay, float bx, float by) {
            const float dx = bx - ax, dy = by - ay;
            // Projects the pixel onto the stroke and clamps to its ends, which rounds them off.
            // For the first stroke, pixel (14, 32) gives 144 / 288 = 0.5, the stroke's middle. The
            // two end points must differ, or the divisor is zero.
            const float t = std::min(1.0f, std::max(0.0f, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
            return std::hypot(px - ax - t * dx, py - ay - t * dy) < 4.0f;
        };
        // Both strokes include (20, 38), so their round ends overlap and the corner of the tick
        // has no gap.
        const bool on = near(x, y, 8, 26, 20, 38) || near(x, y, 20, 38, 40, 10);
        c[0] = 0.2f, c[1] = 0.85f, c[2] = 0.25f, c[3] = on ? 1.0f : 0.0f;
    });
    // The line leaving or coming in: a short rush of noise.
    files["sounds/whoosh.wav"] = synthWav(0, 0, 0.35f, 1801);
}

}  // namespace orvocontent
