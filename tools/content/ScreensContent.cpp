#include "tools/content/ScreensContent.h"

#include "tools/content/EnvironmentsContent.h"  // pngBytes
#include "tools/content/GameDataContent.h"      // synthWav

#include <stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace orvocontent {

namespace {

using S = eScreenShape;

// Colours of the screens, each used for one family of pictures.
const Rgb kBlue{0.15f, 0.35f, 0.85f}, kGreen{0.15f, 0.7f, 0.25f}, kRed{0.85f, 0.15f, 0.15f},
    kYellow{0.95f, 0.8f, 0.1f}, kOrange{0.95f, 0.5f, 0.1f}, kPurple{0.55f, 0.25f, 0.75f}, kTeal{0.1f, 0.65f, 0.65f},
    kGrey{0.45f, 0.45f, 0.5f}, kDark{0.12f, 0.12f, 0.16f}, kWhite{0.95f, 0.95f, 0.95f}, kPink{0.95f, 0.45f, 0.7f},
    kBrown{0.5f, 0.32f, 0.15f}, kBronze{0.6f, 0.4f, 0.2f}, kSilver{0.7f, 0.7f, 0.75f}, kGold{0.95f, 0.75f, 0.2f},
    kNavy{0.08f, 0.12f, 0.35f}, kSky{0.4f, 0.65f, 0.95f}, kSlate{0.3f, 0.5f, 0.72f}, kLime{0.6f, 0.9f, 0.2f};

void writeJpegBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

std::string jpegBytes(int width, int height, const std::vector<unsigned char>& rgba) {
    std::string out;
    stbi_write_jpg_to_func(writeJpegBytes, &out, width, height, 4, rgba.data(), 90);
    return out;
}

bool endsWith(const std::string& s, const char* tail) {
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Signed distance (pixels) of a point (dx, dy) from the centre to a box of half size (hx, hy) with
// rounded corners: negative inside.
float roundedBox(float dx, float dy, float hx, float hy, float radius) {
    const float qx = std::fabs(dx) - hx + radius, qy = std::fabs(dy) - hy + radius;
    return std::sqrt(std::max(qx, 0.0f) * std::max(qx, 0.0f) + std::max(qy, 0.0f) * std::max(qy, 0.0f)) +
           std::min(std::max(qx, qy), 0.0f) - radius;
}

unsigned char channel(float v) { return static_cast<unsigned char>(std::lround(255.0f * std::min(1.0f, std::max(0.0f, v)))); }

}  // namespace

const std::vector<sScreenImage>& screenImageTable() {
    using I = eScreenIcon;
    using M = eMarkPlace;
    // Sizes in layout units of the 960 x 640 base (the loading window's 1136 x 640).
    static const std::vector<sScreenImage> table = {
        // Boot: the splash pictures (JPEG), the studio's first, then the game's.
        {"splash.jpg", 960, 640, kNavy, S::Stripes, I::None, "QUILLMOTH GAMES"},
        {"images/splash.jpg", 960, 640, kTeal, S::Stripes, I::None, "ZINDLE VRENN"},
        {"images/splash_wide.jpg", 1136, 640, kPurple, S::Stripes, I::None, "ZINDLE VRENN"},
        // Loading window.
        {"images/loading/loading_top.png", 1136, 128, kDark, S::Bar},
        {"images/loading/loading_bottom.png", 1136, 128, kDark, S::Bar},
        {"images/loading/loading_indicator.png", 64, 64, kYellow, S::Clear, I::Spinner},
        {"images/loading/loading_collection.jpg", 1136, 384, kBrown, S::Stripes},
        // Buttons (the code writes their texts), pointer, message box, lock.
        {"images/button.png", 200, 64, kBlue, S::Button},
        {"images/button_green.png", 200, 64, kGreen, S::Button},
        {"images/button_small.png", 128, 56, kBlue, S::Button},
        {"images/button_small_green.png", 128, 56, kGreen, S::Button},
        {"images/button_wide.png", 280, 64, kTeal, S::Button},
        {"images/button_x.png", 56, 56, kRed, S::Cross},
        {"images/pointer.png", 48, 48, kWhite, S::Disc},
        {"images/message_box.png", 640, 400, kNavy, S::Panel},
        {"images/message_box_small.png", 480, 260, kNavy, S::Panel},
        {"images/lock.png", 64, 80, kYellow, S::Lock},
        // Main menu. The play button stays narrow enough that the car selection button, whose right edge
        // the menu puts 150 from the right, does not cover it.
        {"images/main_menu/mainmenu_zindle_vrenn.png", 480, 150, kOrange, S::Button, I::None, "ZINDLE VRENN"},
        {"images/main_menu/mainmenu_play_button.png", 128, 128, kGreen, S::Button, I::Play, "PLAY"},
        {"images/main_menu/mainmenu_car_selection_button.png", 160, 96, kPurple, S::Button, I::Car, "CARS"},
        {"images/main_menu/mainmenu_settings_button.png", 88, 88, kGrey, S::Disc, I::Gear},
        {"images/main_menu/mainmenu_news_button.png", 88, 88, kPink, S::Disc, I::News},
        {"images/main_menu/mainmenu_achievements_button.png", 88, 88, kYellow, S::Disc, I::Trophy},
        {"images/main_menu/mainmenu_leaderboard_button.png", 88, 88, kTeal, S::Disc, I::Podium},
        {"images/main_menu/mainmenu_car_progress.png", 44, 44, kWhite, S::Clear, I::Car},
        {"images/icon_googleplay.png", 88, 88, kGreen, S::Disc, I::Gamepad},
        {"images/icon_facebook.png", 88, 88, kBlue, S::Disc, I::LetterF},
        {"images/icon_twitter.png", 88, 88, kSky, S::Disc, I::Bird},
        {"images/quillmoth_games_icon.png", 88, 88, kOrange, S::Disc, I::Grid},
        {"images/quillmoth_games_da_team.png", 400, 200, kBrown, S::Panel, I::None, "QUILLMOTH GAMES"},
        {"images/car_selection/car_selection_winacar_button.png", 150, 110, kPink, S::Button, I::Gift, "WIN A CAR"},
        {"images/car_selection/car_selection_winacar_button_badge.png", 40, 40, kRed, S::Disc},
        {"images/daily_reward/box_timer.png", 180, 56, kBrown, S::Plate, I::Gift, nullptr, M::IconLeft},
        // The daily gift of three tiers (bronze, silver, gold): a wrapped box whose lid lifts off, and the badge
        // the results' main-menu button wears while a gift waits.
        {"images/daily_reward/box1_base.png", 128, 96, kBronze, S::Wrapped},
        {"images/daily_reward/box1_top.png", 136, 56, kBronze, S::Wrapped},
        {"images/daily_reward/box2_base.png", 128, 96, kSilver, S::Wrapped},
        {"images/daily_reward/box2_top.png", 136, 56, kSilver, S::Wrapped},
        {"images/daily_reward/box3_base.png", 128, 96, kGold, S::Wrapped},
        {"images/daily_reward/box3_top.png", 136, 56, kGold, S::Wrapped},
        {"images/daily_reward/reward_badge.png", 48, 48, kRed, S::Disc, I::Gift},
        // Themes screens.
        {"images/map_selection/map_selection_name.png", 200, 44, kDark, S::Panel},
        {"images/gamemode/gamemode_oneway_button.png", 220, 220, kBlue, S::Button, I::OneWay, "ONE WAY"},
        {"images/gamemode/gamemode_twoway_button.png", 220, 220, kOrange, S::Button, I::TwoWay, "TWO WAY"},
        {"images/gamemode/gamemode_freeride_button.png", 220, 220, kLime, S::Button, I::Infinity, "FREE RIDE"},
        {"images/general/back_button.png", 88, 88, kRed, S::Arrow},
        {"images/results_pause_menu/button_getcoin.png", 200, 64, kYellow, S::Button, I::Video, "FREE COINS"},
        // Shared panels. The top strips draw over the counters, so they keep to the screen's edge.
        {"images/general/frame_top.png", 960, 40, kNavy, S::TopStrip},
        {"images/general/frame_top_side.png", 200, 48, kNavy, S::TopStrip},
        {"images/general/frame_bottom.png", 960, 16, kNavy, S::Bar},
        // The coin counter in the top right corner: narrow enough that the results panel, 85 % of its
        // 700 on screens wider than 1.6 x their height, reaches up beside it without covering it.
        {"images/general/frame_coin.png", 176, 56, kYellow, S::Plate},
        {"images/general/frame_coin_flip.png", 200, 56, kOrange, S::Plate},
        // The stretching panel of the results and missions: wide enough that the new-best mark, 200 right of
        // the middle, stays on it; its caps together no taller than the 75 it is built at (the middle part's
        // stretch would turn negative), all three one colour so the panel reads as one at every height. The
        // caps are of one height: the middle part is stretched about the panel's middle to the height between
        // them, so with a taller top it would overlap the top and leave a gap above the bottom.
        {"images/results_pause_menu/results_top.png", 700, 36, kSlate, S::PanelTop},
        {"images/results_pause_menu/results_center.png", 700, 200, kSlate, S::PanelMiddle},
        {"images/results_pause_menu/results_bottom.png", 700, 36, kSlate, S::PanelBottom},
        {"images/results_pause_menu/line.png", 500, 4, kWhite, S::Bar},
        {"images/results_pause_menu/new_best.png", 130, 56, kRed, S::Button, I::None, "NEW BEST!"},
        // Results, pause and revive buttons.
        {"images/results_pause_menu/results_main_menu_button.png", 96, 96, kBlue, S::Disc, I::Home},
        {"images/results_pause_menu/results_restart_button.png", 96, 96, kGreen, S::Disc, I::Restart},
        {"images/general/share_button.png", 96, 96, kOrange, S::Disc, I::Share},
        {"images/results_pause_menu/revive_panel.png", 400, 220, kNavy, S::Panel, I::None, "REVIVE?", M::LabelTop},
        {"images/results_pause_menu/button_revive.png", 240, 80, kGreen, S::Button, I::Video, "REVIVE"},
        {"images/results_pause_menu/button_skip.png", 160, 50, kGrey, S::Button, I::None, "SKIP"},
        {"images/general/high_score_badge.png", 80, 80, kYellow, S::Disc, I::Trophy},
        // Options and collections, and the HUD buttons those screens show.
        // The marker laid centred over the chosen control method's button ("images/button.png"): a frame around it.
        {"images/options/options_control_selected_button.png", 216, 80, kLime, S::Frame},
        // The collections screen's row of cards, one per collection 50 apart, marking the current one.
        {"images/collection/collection_card_selected.png", 34, 44, kYellow, S::Button},
        {"images/collection/collection_card_not_selected.png", 34, 44, kGrey, S::Button},
        {"images/HUD/HUD_accelerator_button.png", 120, 160, kGreen, S::Button, I::ArrowUp, "GAS"},
        {"images/HUD/HUD_brake_button.png", 120, 160, kRed, S::Button, I::ArrowDown, "BRAKE"},
        {"images/HUD/HUD_arrow_button.png", 120, 120, kBlue, S::ArrowRight},
        {"images/HUD/HUD_arrow_left_button.png", 120, 120, kBlue, S::Arrow},
        {"images/HUD/HUD_horn_button.png", 96, 96, kYellow, S::Disc, I::Horn},
        {"images/HUD/HUD_pause_button.png", 80, 80, kGrey, S::Disc, I::Pause},
        {"images/HUD/HUD_crash_time.png", 200, 60, kRed, S::Button, I::None, "CRASHED!"},
        // The tilt hint after a crash (steering moves the wreck): a phone that the code rocks.
        {"images/phone.png", 72, 72, kWhite, S::Clear, I::Phone},
        // The HUD's tags (the code writes their texts and numbers) and marks.
        {"images/HUD/HUD_coin_tag.png", 180, 50, kYellow, S::Plate},
        {"images/HUD/HUD_tag_left.png", 200, 40, kSky, S::Plate},
        {"images/HUD/HUD_tag_right.png", 160, 40, kPink, S::Plate},
        {"images/HUD/HUD_tag_hi_speed.png", 160, 40, kOrange, S::Plate},
        {"images/HUD/HUD_hi_speed_icon.png", 48, 48, kOrange, S::Disc, I::Gauge},
        {"images/HUD/HUD_hi_speed_badge.png", 64, 40, kYellow, S::Plate},
        {"images/hit_effect.png", 128, 128, kWhite, S::Clear, I::Star},
        // Controller glyphs: 4 x 2 tiles of 32 x 32 (drawn tile by tile below).
        {"images/controller_buttons.png", 128, 64, kWhite, S::Panel},
    };
    return table;
}

std::vector<unsigned char> screenImagePixels(const sScreenImage& image) {
    const int w = image.width, h = image.height;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4, 0);
    const Rgb c = image.colour;
    auto put = [&](int x, int y, float k, float alpha) {
        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = channel(c.r * k);
        p[1] = channel(c.g * k);
        p[2] = channel(c.b * k);
        p[3] = channel(alpha);
    };
    if (std::string(image.path) == "images/controller_buttons.png") {
        // One lettered disc per glyph: the four bindings in two colour sets (row 2 for controller types 1 and 2).
        const Rgb glyphs[8] = {kGreen, kRed, kBlue, kYellow, kLime, kPink, kSky, kOrange};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const int tile = (y / 32) * 4 + x / 32;
                const float dx = static_cast<float>(x % 32) - 15.5f, dy = static_cast<float>(y % 32) - 15.5f;
                const bool in = dx * dx + dy * dy <= 14.0f * 14.0f;
                unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                p[0] = channel(glyphs[tile].r);
                p[1] = channel(glyphs[tile].g);
                p[2] = channel(glyphs[tile].b);
                p[3] = in ? 255 : 0;
            }
        }
        // The pad's letter on each: the main action, back, and the two extra bindings.
        const char* const letters[4] = {"A", "B", "X", "Y"};
        for (int tile = 0; tile < 8; ++tile)
            paintLabel(px, w, h, letters[tile % 4], static_cast<float>((tile % 4) * 32), static_cast<float>((tile / 4) * 32),
                       32.0f, 32.0f, 18.0f);
        return px;
    }
    const float cx = (static_cast<float>(w) - 1.0f) * 0.5f, cy = (static_cast<float>(h) - 1.0f) * 0.5f;
    const float r = static_cast<float>(std::min(w, h)) * 0.5f;
    const int border = std::max(2, std::min(w, h) / 16);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
            const float d = std::sqrt(dx * dx + dy * dy);
            const bool edge = x < border || y < border || x >= w - border || y >= h - border;
            switch (image.shape) {
                case S::Panel:
                    put(x, y, edge ? 0.45f : 1.0f, 1.0f);
                    break;
                case S::Bar:
                    put(x, y, 1.0f, 1.0f);
                    break;
                case S::Button: {
                    // Rounded corners of radius h / 4; a light band over the top third.
                    const float rr = static_cast<float>(h) * 0.25f;
                    const float qx = std::max(0.0f, std::fabs(dx) - (cx - rr)), qy = std::max(0.0f, std::fabs(dy) - (cy - rr));
                    if (qx * qx + qy * qy > rr * rr) break;
                    const float k = edge ? 0.5f : (y < h / 3 ? 1.25f : 1.0f);
                    put(x, y, k, 1.0f);
                    break;
                }
                case S::Disc:
                    if (d <= r - 0.5f) put(x, y, d > r - 1.5f - border ? 0.5f : 1.0f, 1.0f);
                    break;
                case S::Arrow:
                case S::ArrowRight: {
                    if (d > r - 0.5f) break;
                    // A white arrow pointing left (or, mirrored, right): head triangle and shaft.
                    const float u = (image.shape == S::ArrowRight ? -dx : dx) / r, v = dy / r;
                    const bool head = u >= -0.6f && u <= 0.0f && std::fabs(v) <= (u + 0.6f) * 0.9f;
                    const bool shaft = u > 0.0f && u <= 0.55f && std::fabs(v) <= 0.16f;
                    if (head || shaft) {
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        p[0] = p[1] = p[2] = p[3] = 255;
                    } else {
                        put(x, y, 1.0f, 1.0f);
                    }
                    break;
                }
                case S::Cross: {
                    if (d > r - 0.5f) break;
                    const float u = dx / r, v = dy / r;
                    const bool bar = std::fabs(u - v) < 0.2f || std::fabs(u + v) < 0.2f;
                    if (bar && d < r * 0.7f) {
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        p[0] = p[1] = p[2] = p[3] = 255;
                    } else {
                        put(x, y, 1.0f, 1.0f);
                    }
                    break;
                }
                case S::Lock: {
                    // Body: the lower 60 %; shackle: a ring above it.
                    const float top = static_cast<float>(h) * 0.4f;
                    if (static_cast<float>(y) >= top) {
                        put(x, y, edge ? 0.5f : 1.0f, 1.0f);
                    } else {
                        const float sy = static_cast<float>(y) - top, sd = std::sqrt(dx * dx + sy * sy);
                        if (sd <= static_cast<float>(w) * 0.38f && sd >= static_cast<float>(w) * 0.24f) put(x, y, 0.7f, 1.0f);
                    }
                    break;
                }
                case S::Stripes: {
                    const bool stripe = ((x + y) / 40) % 2 == 0;
                    const bool frame = x < 8 || y < 8 || x >= w - 8 || y >= h - 8;
                    put(x, y, frame ? 0.3f : (stripe ? 1.0f : 0.7f), 1.0f);
                    break;
                }
                case S::Clear:
                    break;
                case S::Frame: {
                    const float outer = roundedBox(dx, dy, cx, cy, static_cast<float>(std::min(w, h)) / 4.0f);
                    const float thick = 5.0f;
                    const float cover = std::min(1.0f, std::max(0.0f, 0.5f - outer)) *
                                        std::min(1.0f, std::max(0.0f, outer + thick + 0.5f));
                    if (cover > 0.0f) put(x, y, 1.0f, cover);
                    break;
                }
                case S::Plate: {
                    const float outer = roundedBox(dx, dy, cx, cy, static_cast<float>(h) / 4.0f);
                    const float cover = std::min(1.0f, std::max(0.0f, 0.5f - outer));
                    if (cover <= 0.0f) break;
                    if (outer > -3.0f) {
                        put(x, y, 1.0f, cover);
                    } else {
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        p[0] = channel(kNavy.r * 0.7f), p[1] = channel(kNavy.g * 0.7f), p[2] = channel(kNavy.b * 0.7f);
                        p[3] = 235;
                    }
                    break;
                }
                case S::PanelTop:
                case S::PanelMiddle:
                case S::PanelBottom: {
                    // Rounded corners only where the panel ends; the rim runs down the sides of every part.
                    const float radius = 16.0f, rim = 5.0f;
                    const bool top = image.shape == S::PanelTop, bottom = image.shape == S::PanelBottom;
                    const float stretch = top || bottom ? static_cast<float>(h) : 0.0f;
                    // Extend the box past the open side so its corners there stay square.
                    const float ex = cx, ey = top || bottom ? cy + 0.5f * stretch : cy + 1.0e5f;
                    const float oy = top ? dy - 0.5f * stretch : bottom ? dy + 0.5f * stretch : 0.0f;
                    const float d = roundedBox(dx, oy, ex, ey, top || bottom ? radius : 0.0f);
                    if (d > 0.5f) break;
                    put(x, y, d > -rim ? 0.45f : 1.0f, std::min(1.0f, std::max(0.0f, 0.5f - d)));
                    break;
                }
                case S::Wrapped: {
                    const float d = roundedBox(dx, dy, cx, cy, static_cast<float>(std::min(w, h)) / 10.0f);
                    const float cover = std::min(1.0f, std::max(0.0f, 0.5f - d));
                    if (cover <= 0.0f) break;
                    if (std::fabs(dx) < static_cast<float>(w) / 14.0f) {
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        const float k = d > -static_cast<float>(border) ? 0.6f : 1.0f;
                        p[0] = channel(0.9f * k), p[1] = channel(0.15f * k), p[2] = channel(0.2f * k);
                        p[3] = channel(cover);
                    } else {
                        put(x, y, d > -static_cast<float>(border) ? 0.55f : (y < h / 4 ? 1.15f : 1.0f), cover);
                    }
                    break;
                }
                case S::TopStrip: {
                    if (y < 10) put(x, y, 1.0f, 1.0f);
                    else if (y < 13) {
                        unsigned char* p = &px[(static_cast<size_t>(y) * w + x) * 4];
                        p[0] = channel(kYellow.r), p[1] = channel(kYellow.g), p[2] = channel(kYellow.b), p[3] = 255;
                    }
                    break;
                }
            }
        }
    }
    switch (image.place) {
        case eMarkPlace::Auto:
            paintScreenMarks(px, w, h, image.icon, image.label);
            break;
        case eMarkPlace::IconLeft:
            paintScreenIcon(px, w, h, image.icon, 0.5f * static_cast<float>(h) + 6.0f, 0.5f * static_cast<float>(h),
                            0.32f * static_cast<float>(h));
            break;
        case eMarkPlace::LabelTop:
            paintLabel(px, w, h, image.label, 0.05f * static_cast<float>(w), 0.06f * static_cast<float>(h),
                       0.9f * static_cast<float>(w), 0.24f * static_cast<float>(h), 0.2f * static_cast<float>(h));
            break;
    }
    return px;
}

std::string benchmarkOverlayShader() {
    return R"([[PARAMETERS]]
float4 unused = {0.0, 0.0, 0.0, 0.0};

[[CONTEXTS]]
context OVERLAY
{
	VertexShader = compile VS_OVERLAY;
	PixelShader = compile FS_OVERLAY;
	ZEnable = false;
	ZWriteEnable = false;
	CullMode = None;
	BlendMode = Blend;
}

[[VS_OVERLAY]]
uniform mat4 projMat;
attribute vec2 vertPos;
attribute vec2 texCoords0;
varying vec2 vUV;
void main() {
	vUV = texCoords0;
	gl_Position = projMat * vec4(vertPos, 0.0, 1.0);
}

[[FS_OVERLAY]]
precision mediump float;
uniform vec4 olayColor;
varying vec2 vUV;
void main() {
	gl_FragColor = olayColor;
}
)";
}

std::string benchmarkOverlayMaterial() { return "<Material>\n  <Shader source=\"benchmark_overlay.shader\"/>\n</Material>\n"; }

std::string benchmarkPipeline() {
    // No scene: the clear, then the overlays the benchmark shows (24 full-screen fills a frame).
    return "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"Benchmark\">\n"
           "      <SwitchTarget target=\"\"/>\n"
           "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"0\" col_G=\"0\" col_B=\"0\" col_A=\"1\"/>\n"
           "      <DrawOverlays context=\"OVERLAY\"/>\n"
           "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
}

namespace {

std::string menuPipeline(const char* stage, const Rgb& clear) {
    std::ostringstream out;
    // The stage links the scene's global material, so every shader reads the environment's sun, ambient and fog.
    out << "<Pipeline>\n  <CommandQueue>\n    <Stage id=\"" << stage << "\" link=\"renderWorldGlobal.material\">\n"
        << "      <SwitchTarget target=\"\"/>\n"
        << "      <ClearTarget depthBuf=\"true\" colBuf0=\"true\" col_R=\"" << clear.r << "\" col_G=\"" << clear.g
        << "\" col_B=\"" << clear.b << "\" col_A=\"1\"/>\n"
        << "      <DrawGeometry context=\"AMBIENT\" class=\"\"/>\n"
        << "      <DoForwardLightLoop class=\"\" noShadows=\"false\"/>\n"
        << "      <DrawGeometry context=\"TRANSLUCENT\" class=\"\" order=\"BACK_TO_FRONT\"/>\n"
        << "      <DrawOverlays context=\"OVERLAY\"/>\n"
        << "    </Stage>\n  </CommandQueue>\n</Pipeline>\n";
    return out.str();
}

}  // namespace

std::string forwardColoringPipeline() { return menuPipeline("ForwardColoring", {0.25f, 0.3f, 0.4f}); }
// The bloom look has no post pass of its own here: the same forward passes over a lighter clear.
std::string forwardBloomPipeline() { return menuPipeline("ForwardBloom", {0.3f, 0.36f, 0.48f}); }

std::string dynRefractShader() {
    // Each level-of-detail define changes the code it guards, so every preamble compiles a different program.
    return R"([[PARAMETERS]]
float4 matDiffuseCol = {0.6, 0.8, 0.95, 1.0};
float4 refractParams = {0.05, 1.0, 0.0, 0.0};

[[CONTEXTS]]
context AMBIENT
{
	VertexShader = compile VS_REFRACT;
	PixelShader = compile FS_REFRACT;
	BlendMode = Blend;
	ZWriteEnable = false;
}

[[VS_REFRACT]]
uniform mat4 viewProjMat;
uniform mat4 worldMat;
attribute vec3 vertPos;
attribute vec3 normal;
attribute vec2 texCoords0;
varying vec2 vUV;
varying vec3 vNormal;
void main() {
	vec4 p = worldMat * vec4(vertPos, 1.0);
	vUV = texCoords0;
#ifdef _DISABLE_NORMAL_AND_PARALLAX
	vNormal = vec3(0.0, 1.0, 0.0);
#else
	vNormal = mat3(worldMat[0].xyz, worldMat[1].xyz, worldMat[2].xyz) * normal;
#endif
	gl_Position = viewProjMat * p;
}

[[FS_REFRACT]]
precision mediump float;
uniform vec4 matDiffuseCol;
uniform vec4 refractParams;
varying vec2 vUV;
varying vec3 vNormal;
void main() {
	vec3 colour = matDiffuseCol.rgb;
#ifndef _DISABLE_REFRACT
	colour *= 0.75 + 0.25 * sin((vUV.x + vUV.y) * 40.0 * refractParams.x);
#endif
#ifdef _FLAG_COLORING_AND_VIGNETTE
	vec2 c = vUV - vec2(0.5);
	colour *= 1.0 - dot(c, c);
#endif
#ifdef _FLAG_BLOOM
	colour += vec3(0.05);
#endif
#ifdef _FLAG_MDR
	colour *= 0.5;
#endif
#ifdef _DISABLE_HW_SHADOW_PCF
	colour = min(colour, vec3(1.0));
#endif
	float light = 0.5 + 0.5 * max(dot(normalize(vNormal), vec3(0.0, 1.0, 0.0)), 0.0);
	gl_FragColor = vec4(colour * light, matDiffuseCol.a * refractParams.y);
}
)";
}

namespace {

// A box model lit by its own colour: the ambient pass shows these models at full colour
// whatever the environment's light (their diffuse colour is black).
void addSelfLitModel(FileMap& files, const std::string& path, const std::vector<sBoxPart>& parts) {
    const std::string geometry = geometryPathOf(path);
    files[geometry] = partsGeometry(parts);
    std::ostringstream out;
    out << "<Model name=\"$path_and_name$\" geometry=\"" << geometry << "\">\n";
    for (size_t p = 0; p < parts.size(); ++p) {
        out << "  <Mesh name=\"" << parts[p].name << "\" material=\"$path_and_name$#m" << p << "\" batchStart=\""
            << 36 * p << "\" batchCount=\"36\" vertRStart=\"" << 24 * p << "\" vertREnd=\"" << 24 * p + 23 << "\"/>\n";
    }
    out << "  <Materials>\n";
    for (size_t p = 0; p < parts.size(); ++p) {
        const Rgb& c = parts[p].colour;
        out << "    <Material name=\"m" << p << "\">\n      <Shader source=\"forward.shader\"/>\n"
            << "      <Uniform name=\"matDiffuseCol\" a=\"0\" b=\"0\" c=\"0\" d=\"1\"/>\n"
            << "      <Uniform name=\"matAmbientCol\" a=\"" << c.r << "\" b=\"" << c.g << "\" c=\"" << c.b << "\" d=\"1\"/>\n"
            << "    </Material>\n";
    }
    out << "  </Materials>\n</Model>\n";
    files[path] = out.str();
}


}  // namespace

void addScreensContent(FileMap& files) {
    for (const sScreenImage& image : screenImageTable()) {
        const std::vector<unsigned char> px = screenImagePixels(image);
        files[image.path] = endsWith(image.path, ".jpg") ? jpegBytes(image.width, image.height, px)
                                                         : pngBytes(image.width, image.height, px);
    }
    // The theme buttons and loading pictures at the sizes the themes screen and the loading window show
    // (they replace the game data's small stand-ins of the same names), one colour per theme.
    const Rgb themeColours[] = {kGreen, kOrange, kSky, kPink};
    int t = 0;
    for (const sThemeTable& theme : themeTables()) {
        const Rgb& c = themeColours[t++ % 4];
        const std::string icon = themeIconOf(theme), loading = themeLoadingOf(theme);
        const sScreenImage button{icon.c_str(), 200, 200, c, S::Button, eScreenIcon::Road};
        // The loading picture names the theme being loaded.
        std::string name = theme.name;
        for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const sScreenImage picture{loading.c_str(), 1136, 384, c, S::Stripes, eScreenIcon::None, name.c_str()};
        files[icon] = pngBytes(button.width, button.height, screenImagePixels(button));
        files[loading] = pngBytes(picture.width, picture.height, screenImagePixels(picture));
    }
    files["engine/heron3d/pipelines/benchmark.pipeline"] = benchmarkPipeline();
    files["engine/heron3d/materials/benchmarkOverlay.material"] = benchmarkOverlayMaterial();
    files["engine/heron3d/shaders/benchmark_overlay.shader"] = benchmarkOverlayShader();
    files["engine/heron3d/pipelines/forward_coloring.pipeline"] = forwardColoringPipeline();
    files["engine/heron3d/pipelines/forward_bloom.pipeline"] = forwardBloomPipeline();
    files["engine/heron3d/shaders/dyn_refract.shader"] = dynRefractShader();
    files["sounds/button.wav"] = synthWav(1200.0f, 800.0f, 0.06f, 77);

    // The garage around the menu's car: a floor with a turntable and a stripe that shows the turn, walls far
    // enough out that the orbiting camera (21.6 m from the car) stays inside them.
    addSelfLitModel(files, "models/theme_green/garage.h3d",
                    {boxPart("floor", 0, -0.1f, 0, 32, 0.1f, 32, {0.32f, 0.32f, 0.36f}),
                     boxPart("turntable", 0, 0.01f, 0, 4.5f, 0.02f, 4.5f, {0.85f, 0.7f, 0.15f}),
                     boxPart("stripe", 0, 0.04f, -8, 0.6f, 0.02f, 4, {0.9f, 0.9f, 0.9f}),
                     boxPart("wall_north", 0, 6, -32, 32, 6, 0.5f, {0.55f, 0.3f, 0.2f}),
                     boxPart("wall_south", 0, 6, 32, 32, 6, 0.5f, {0.2f, 0.35f, 0.55f}),
                     boxPart("wall_east", 32, 6, 0, 0.5f, 6, 32, {0.25f, 0.5f, 0.3f}),
                     boxPart("wall_west", -32, 6, 0, 0.5f, 6, 32, {0.5f, 0.45f, 0.25f})});
    // The background of the themes and options screens: a board whose +z side faces the camera, with a
    // coloured band and a sun stand-in on that side so its orientation shows.
    addSelfLitModel(files, "models/etc/menu_background.h3d",
                    {boxPart("background", 0, 0, 0, 2.0f, 1.2f, 0.02f, {0.35f, 0.55f, 0.85f}),
                     boxPart("band", 0, -0.7f, 0.03f, 2.0f, 0.25f, 0.02f, {0.3f, 0.65f, 0.3f}),
                     boxPart("sun", 1.1f, 0.6f, 0.03f, 0.25f, 0.25f, 0.02f, {0.95f, 0.85f, 0.3f})});

    // The fonts under the short names the screens use: copies of the GUI's fonts (their page names are relative).
    const char* fonts[] = {"font", "font_big", "font_small", "font_small_outline", "font_small_shadow"};
    const char* tails[] = {".fnt", ".png", ".fntx", "_extra.png"};
    for (const char* font : fonts) {
        for (const char* tail : tails) {
            auto it = files.find(std::string("fonts/basic/") + font + tail);
            if (it != files.end()) files[std::string("fonts/") + font + tail] = it->second;
        }
    }
}

}  // namespace orvocontent
