// The marks drawn on the screens' pictures so a player sees what each button
// does: white icons (play, pause, gear, car, trophy, home, restart, share,
// video, ...) with a soft shadow, and labels in DejaVu Sans Bold with a dark
// outline, painted over a picture's own pixels. Deterministic.
#pragma once

#include <vector>

namespace orvocontent {

struct eScreenIcon {
    enum Enum {
        None,
        Play,       // triangle pointing right
        Pause,      // two bars
        Gear,       // settings
        Car,        // side view of a car
        Trophy,     // cup on a stand
        Podium,     // three bars of a leaderboard
        Home,       // house: back to the main menu
        Restart,    // circular arrow
        Share,      // three joined dots
        Video,      // film camera: a rewarded video
        Gamepad,    // the games service
        Grid,       // four tiles: more games
        News,       // a page with a headline
        Gift,       // a wrapped box
        Horn,       // loudspeaker with sound waves
        Cross,      // X
        ArrowUp,    // up chevrons: accelerate
        ArrowDown,  // down chevrons: brake
        OneWay,     // two arrows up
        TwoWay,     // an arrow up beside one down
        Infinity,   // free ride
        Clock,      // a crash timer
        Star,       // a badge
        Coin,       // a gold coin
        LetterF,    // "f" of the social network
        Bird,       // the short-message network
        Road,       // a road running into the distance (theme buttons)
        Gauge,      // a speedometer: high speed
        Spinner,    // an open ring: loading
        Phone,      // a phone held upright: tilt steering
    };
};

// Paints `icon` and/or `label` onto RGBA8 pixels (rows top first) of a picture
// `width` × `height`. With both, a wide picture gets the icon on its left and
// the label beside it; any other gets the icon above the label. Only pixels
// where the picture is already drawn (alpha > 0) or inside the marks change.
void paintScreenMarks(std::vector<unsigned char>& rgba, int width, int height, eScreenIcon::Enum icon,
                      const char* label);

// Paints one icon centred at (cx, cy) with half size s (pixels).
void paintScreenIcon(std::vector<unsigned char>& rgba, int width, int height, eScreenIcon::Enum icon, float cx, float cy,
                     float s);

// Paints a label centred in the box (x, y, w, h) of the picture, as large as
// fits (at most `maxHeight` pixels tall), white with a dark outline.
void paintLabel(std::vector<unsigned char>& rgba, int width, int height, const char* label, float x, float y,
                float w, float h, float maxHeight);

}  // namespace orvocontent
