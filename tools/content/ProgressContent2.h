// The content of the word game, the daily reward and the tutorial:
// "etc/wordgame.json" with a box model per letter, the gift layer's loot
// boxes and background, the fireworks effect, the word-game tag and the
// tutorial's overlay pieces and pointer hand.
#pragma once

#include "tools/content/ModelsContent.h"  // FileMap

#include <string>
#include <vector>

namespace orvocontent {

// The words of the word game and the letters they use, in the file's order.
std::vector<std::string> wordGameWords();
std::string wordGameLetters();
std::string wordGameJson();

void addDailyContent(FileMap& files);

}  // namespace orvocontent
