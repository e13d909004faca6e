#include "tools/content/ProgressContent.h"

#include <cstdio>

namespace orvocontent {

namespace {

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

}  // namespace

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
        std::snprintf(line, sizeof(line), "    <Text missionType=\"%d\" str=\"%s\" statusStrFormat=\"%s\"/>\n", t.type,
                      escaped(t.text).c_str(), escaped(t.status).c_str());
        xml += line;
    }
    xml += "  </Texts>\n  <Missions>\n";
    for (const sMissionTable& m : missionTables()) {
        std::snprintf(line, sizeof(line),
                      "    <Mission id=\"%d\" type=\"%d\" targetValue=\"%d\" oneRound=\"%d\" difficulty=\"%s\">"
                      "<Reward type=\"0\" value=\"%d\"/></Mission>\n",
                      m.id, m.type, m.target, m.oneRound ? 1 : 0, m.difficulty, m.reward);
        xml += line;
    }
    xml += "  </Missions>\n</MissionsXML>\n";
    return xml;
}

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
}

}  // namespace orvocontent
