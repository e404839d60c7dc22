#pragma once
// Text in pictures: one font (DejaVu Sans from Debian's fonts-dejavu-core), rasterised by
// FreeType at the sizes asked for, laid out in lines (wrapped at spaces to a width, or at
// any character when a word is wider than the line) and drawn by a Painter.
//
// The font is `Fonts/DejaVuSans.ttf` in the streaming-assets folder when there is one (so
// `--assets` can change it), else the file the setting RETABLO_FONT names (by default
// Debian's installed DejaVu Sans). A font that cannot be read is reported once; texts are
// then not drawn.
#include "platform/render/Draw2D.h"

#include <string>
#include <string_view>
#include <vector>

namespace retablo {

inline constexpr std::string_view kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr size_t kFontMaxFileBytes = 32u << 20;
// Sizes drawn, in pixels; a size outside is taken to the nearer bound.
inline constexpr int kFontMinSize = 1;
inline constexpr int kFontMaxSize = 512;

// Where a text sits in its rectangle, as a text component says.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };

std::string_view TextAnchorName(TextAnchor anchor);

struct TextStyle {
    int size = 14;  // pixels from line to line, roughly
    TextAnchor anchor = TextAnchor::UpperLeft;
    bool wrap = true;
    Color color{0, 0, 0, 1};
};

// Whether the font can be drawn with (loading it on the first call).
bool FontAvailable();
// The lines the text takes in a box that wide, and each line's width in pixels.
struct TextLine {
    std::u32string text;
    float width = 0;
};
std::vector<TextLine> LayOutText(std::string_view utf8, int size, float width, bool wrap);
// Height of one line at that size.
float LineHeight(int size);
// Draws the text in the rectangle (clipped to it).
void DrawText(Painter& painter, const ScreenRect& rect, std::string_view utf8, const TextStyle& style);
// The largest size at most `size` at which the text fits the rectangle on one line each
// way (captions shrink to fit their buttons).
int FitTextSize(std::string_view utf8, const ScreenRect& rect, int size, bool wrap);

}  // namespace retablo
