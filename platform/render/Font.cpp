/*
 * Lays UTF-8 text out in lines and paints it glyph by glyph through a Painter, with one font face
 * loaded on first need. One FontState holds the face and what was measured with it, the finished
 * layouts and the fitted sizes, and a reset drops them together. Drawing bounds the size, looks
 * the lines up by a key of text, size, width and wrapping, lays them out on a miss, then places
 * them by the anchor. Fitting repeats the layout at shrinking sizes until the text fits.
 */
#include "platform/render/Font.h"

#include "platform/engine/Log.h"
#include "platform/engine/Module.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Settings.h"
#include "platform/render/Art.h"
#include "platform/render/FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <memory>

namespace retablo {
namespace {

using Glyph = GlyphBitmap;

// The module's face, with the glyphs and line metrics asked for so far.
class CachedFace {
public:
    explicit CachedFace(std::unique_ptr<FontFace> face) : face_(std::move(face)) {}
    const Glyph& Get(char32_t c, int size) {
        // Rendered on the first request only. References into an unordered_map outlive later
        // insertions, so a caller may hold one glyph while asking for another.
        auto [it, added] = glyphs_.try_emplace({size, c});
        if (added) it->second = face_->Render(c, size);
        return it->second;
    }
    float Ascender(int size) {
        // The size itself is the starting value, and stays the ascender if the face writes none.
        auto [it, added] = ascenders_.try_emplace(size, static_cast<float>(size));
        if (added) face_->Ascender(size, it->second);
        return it->second;
    }

private:
    std::unique_ptr<FontFace> face_;
    struct KeyHash {
        size_t operator()(const std::pair<int, char32_t>& k) const {
            // Size in the upper 32 bits, character in the lower, so different keys give different
            // 64-bit values before hashing.
            return std::hash<uint64_t>()(static_cast<uint64_t>(k.first) << 32 | k.second);
        }
    };
    std::unordered_map<std::pair<int, char32_t>, Glyph, KeyHash> glyphs_;
    std::unordered_map<int, float> ascenders_;
};

struct FontState {
    // Set before loading starts, so a failed load is not repeated on each call; a reset clears it.
    bool tried = false;
    std::unique_ptr<CachedFace> face;
    std::unordered_map<std::string, int> fitted;
    // Texts are drawn again every frame, mostly as they were: their lines are kept.
    std::unordered_map<std::string, std::vector<TextLine>> laidOut;
};
// Entries kept of each, before they are forgotten all at once.
constexpr size_t kKeptLayouts = 4096;

// What a text's layout depends on, as a key.
std::string LayoutKey(std::string_view utf8, int size, float width, bool wrap) {
    std::string key(utf8);
    // The tail has a fixed length, so texts with zero bytes of their own cannot be confused with
    // another key. The width counts by its exact bits: the slightest difference makes a new entry.
    char tail[sizeof size + sizeof width + 1];
    std::memcpy(tail, &size, sizeof size);
    std::memcpy(tail + sizeof size, &width, sizeof width);
    tail[sizeof tail - 1] = wrap ? 'w' : 'n';
    key.push_back('\0');
    key.append(tail, sizeof tail);
    return key;
}
FontState& State() {
    static FontState s;
    return s;
}
// Replacing the state ends the life of pointers from Face and references from LinesOf; neither may
// be kept across a reset.
const bool kFontResets = RegisterReset(Service::Fonts, [] { State() = FontState{}; });

CachedFace* Face() {
    FontState& s = State();
    if (s.tried) return s.face.get();
    s.tried = true;
    std::string bytes, why, path = "Fonts/DejaVuSans.ttf";
    bool read = ReadArtFile(path, kFontMaxFileBytes, bytes, why);
    // Only this exact wording from ReadArtFile leads to the configured font. An asset font that
    // exists but fails to read is reported instead of being replaced.
    if (!read && why == "no such file") {
        path = Settings::Get("FONT", kDefaultFontPath);
        read = ReadBoundedFile(path, kFontMaxFileBytes, bytes, why);
    }
    std::unique_ptr<FontFace> face;
    if (read) {
        try {
            face = LoadFontEngine().Open(std::move(bytes), why);
        } catch (const ModuleError& e) {
            // Said once a program, whichever font: every reset would say the same.
            static bool said = false;
            if (!said) Debug::LogError(std::string(e.what()) + "; texts are not drawn");
            said = true;
            return nullptr;
        }
    }
    // Reached with no face both when reading failed and when the engine refused the bytes; why
    // then holds the reason from whichever came last.
    if (!face) {
        WarnArtOnce(path, why + "; texts are not drawn");
        return nullptr;
    }
    s.face = std::make_unique<CachedFace>(std::move(face));
    return s.face.get();
}

int Bound(int size) { return std::clamp(size, kFontMinSize, kFontMaxSize); }
int Fit(std::string_view utf8, const ScreenRect& rect, int size, bool wrap);

// A malformed sequence gives one U+FFFD for its first byte, and decoding resumes at the very next
// byte: a text ending in E2 82 yields two of them.
std::u32string Decode(std::string_view s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits tell how many continuation bytes follow, -1 marking a byte that
        // cannot lead. C3 A9 has n = 1: v starts as 3, then becomes 3 << 6 | 0x29 = 0xE9.
        int n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        char32_t v = n == 0 ? c : n == 1 ? c & 0x1f : n == 2 ? c & 0x0f : c & 0x07;
        bool ok = n >= 0;
        for (int k = 1; ok && k <= n; ++k) {
            if (i + static_cast<size_t>(k) >= s.size()) ok = false;
            else {
                const unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                ok = (d >> 6) == 2;
                v = v << 6 | (d & 0x3f);
            }
        }
        if (!ok) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(v);
        i += static_cast<size_t>(n) + 1;
    }
    return out;
}

// A tab is as wide as four spaces wherever it stands, with no tab stops. Layout and drawing both
// measure with this, which keeps the pen in step with the line widths.
float Advance(CachedFace& f, char32_t c, int size) { return c == U'\t' ? f.Get(U' ', size).advance * 4 : f.Get(c, size).advance; }

}  // namespace

std::string_view TextAnchorName(TextAnchor a) {
    static constexpr std::string_view kNames[] = {"UpperLeft", "UpperCenter", "UpperRight", "MiddleLeft", "MiddleCenter",
                                                  "MiddleRight", "LowerLeft", "LowerCenter", "LowerRight"};
    // Indexed by the enum's value, so the names must keep the order of TextAnchor.
    return kNames[static_cast<int>(a)];
}

bool FontAvailable() { return Face() != nullptr; }

// Rounded up to whole pixels: size 14 gives 16.38, so 17.
float LineHeight(int size) { return std::ceil(static_cast<float>(Bound(size)) * 1.17f); }

namespace {
std::vector<TextLine> LayOut(CachedFace* f, std::string_view utf8, int size, float width, bool wrap);

// The lines as LayOutText gives them, kept for the next time.
const std::vector<TextLine>& LinesOf(CachedFace* f, std::string_view utf8, int size, float width, bool wrap) {
    // The face is not in the key, since layouts are dropped along with it. The reference returned
    // holds only until a later miss empties the full map, or a reset.
    FontState& state = State();
    std::string key = LayoutKey(utf8, size, width, wrap);
    if (auto it = state.laidOut.find(key); it != state.laidOut.end()) return it->second;
    if (state.laidOut.size() >= kKeptLayouts) state.laidOut.clear();
    return state.laidOut.emplace(std::move(key), LayOut(f, utf8, size, width, wrap)).first->second;
}
}  // namespace

// Returns a copy, which stays valid when the kept layouts are cleared. Without a font there are no
// lines.
std::vector<TextLine> LayOutText(std::string_view utf8, int size, float width, bool wrap) {
    CachedFace* f = Face();
    if (!f) return {};
    return LinesOf(f, utf8, Bound(size), width, wrap);
}

namespace {
std::vector<TextLine> LayOut(CachedFace* f, std::string_view utf8, int size, float width, bool wrap) {
    std::vector<TextLine> lines;
    TextLine line;
    size_t lastSpace = std::u32string::npos;
    auto finish = [&] {
        lines.push_back(std::move(line));
        // Moving from a line leaves its width as it was, so it must be set back to zero here.
        line = {};
        lastSpace = std::u32string::npos;
    };
    for (char32_t c : Decode(utf8)) {
        if (c == U'\n') {
            finish();
            continue;
        }
        if (c == U'\r') continue;
        const float a = Advance(*f, c, size);
        // A space never starts a new line but may run past the width, to be trimmed at the end.
        // The first character of a line is taken even if it is too wide, so narrow boxes still
        // make progress.
        if (wrap && line.width + a > width && !line.text.empty() && c != U' ') {
            // With characters 10 wide and a width of 45, "ab cd" overflows at d: "ab" is finished
            // at width 20, "c" is carried over, and d joins it below. The carried part holds no
            // space, so lastSpace rightly stays unset.
            if (lastSpace != std::u32string::npos) {
                // The word so far goes to the next line; the space ends this one.
                std::u32string rest = line.text.substr(lastSpace + 1);
                line.text.resize(lastSpace);
                line.width = 0;
                for (char32_t k : line.text) line.width += Advance(*f, k, size);
                finish();
                line.text = std::move(rest);
                for (char32_t r : line.text) line.width += Advance(*f, r, size);
            } else {
                finish();
            }
        }
        if (c == U' ') lastSpace = line.text.size();
        line.text.push_back(c);
        line.width += a;
    }
    // Runs even with nothing pending: an empty text gives one empty line, and a final newline adds
    // one.
    finish();
    // Spaces at the end of a line take no room.
    for (TextLine& l : lines)
        while (!l.text.empty() && l.text.back() == U' ') {
            l.width -= Advance(*f, U' ', size);
            l.text.pop_back();
        }
    return lines;
}
}  // namespace

void DrawText(Painter& painter, const ScreenRect& rect, std::string_view utf8, const TextStyle& style) {
    CachedFace* f = Face();
    // Written as negations so that a NaN width or height is turned away too.
    if (!f || utf8.empty() || !(rect.width > 0) || !(rect.height > 0)) return;
    const int size = Bound(style.size);
    const std::vector<TextLine>& lines = LinesOf(f, utf8, size, rect.width, style.wrap);
    const float lineHeight = LineHeight(size), total = lineHeight * static_cast<float>(lines.size());
    // Relies on the enum's order: MiddleRight is 5, so column 2 and row 1. Screen y grows upwards:
    // a 40 high block centred in a 100 high box at y 0 has its top at 70, leaving 30 on either
    // side.
    const int column = static_cast<int>(style.anchor) % 3, row = static_cast<int>(style.anchor) / 3;
    // The text block's top in screen terms.
    const float top = row == 0 ? rect.top() : row == 1 ? rect.y + (rect.height + total) * 0.5f : rect.y + total;
    const ScreenRect saved = painter.clip();
    painter.IntersectClip(rect);
    // Half of what LineHeight gained by rounding up goes above the text: at size 14, 0.31 of 0.62.
    const float ascender = f->Ascender(size) + (lineHeight - static_cast<float>(size) * 1.17f) * 0.5f;
    for (size_t i = 0; i < lines.size(); ++i) {
        const TextLine& l = lines[i];
        float pen = column == 0 ? rect.x : column == 1 ? rect.x + (rect.width - l.width) * 0.5f : rect.right() - l.width;
        // Baseline in picture rows (down).
        const float baseline = static_cast<float>(painter.height()) - top + lineHeight * static_cast<float>(i) + ascender;
        // Keeps the rounded positions well within an int. Leaving by break still reaches the
        // restoring of the clip.
        if (!std::isfinite(pen) || !std::isfinite(baseline) || std::abs(pen) > 1e7f || std::abs(baseline) > 1e7f) break;
        for (char32_t c : l.text) {
            // A tab or another control character takes room but draws no glyph (a font draws them as boxes).
            const Glyph& g = f->Get(c < U' ' ? U' ' : c, size);
            if (!g.mask.empty())
                painter.Mask(static_cast<int>(std::lround(pen)) + g.left, static_cast<int>(std::lround(baseline)) - g.top,
                             g.mask.data(), g.width, g.height, g.width, style.color);
            // The pen keeps its fraction and is rounded only for placing a glyph, so rounding
            // errors do not add up along the line.
            pen += Advance(*f, c, size);
        }
    }
    painter.SetClip(saved);
}

int FitTextSize(std::string_view utf8, const ScreenRect& rect, int size, bool wrap) {
    size = Bound(size);
    // Captions are fitted every time a picture is drawn: the answer is kept.
    FontState& state = State();
    std::string key = LayoutKey(utf8, size, rect.width, wrap);
    // The height decides the fit though not the layout, so it is added to this key only.
    key.append(reinterpret_cast<const char*>(&rect.height), sizeof rect.height);
    if (auto it = state.fitted.find(key); it != state.fitted.end()) return it->second;
    const int fitted = Fit(utf8, rect, size, wrap);
    if (state.fitted.size() > 4096) state.fitted.clear();
    state.fitted.emplace(key, fitted);
    return fitted;
}

namespace {
// The minimum size is returned untested, so the text may still overflow there.
int Fit(std::string_view utf8, const ScreenRect& rect, int size, bool wrap) {
    while (size > kFontMinSize) {
        const auto lines = LayOutText(utf8, size, rect.width, wrap);
        float widest = 0;
        for (auto& l : lines) widest = std::max(widest, l.width);
        // Wrapping breaks lines at spaces: a word wider than the box shrinks the text.
        if (wrap) {
            std::string words(utf8);
            // Each word gets a line of its own, to be measured unwrapped; the wrapped layout would
            // have split a long word and hidden its width.
            std::replace(words.begin(), words.end(), ' ', '\n');
            for (auto& l : LayOutText(words, size, rect.width, false)) widest = std::max(widest, l.width);
        }
        if (widest <= rect.width && LineHeight(size) * static_cast<float>(lines.size()) <= rect.height) break;
        // Steps down by about a tenth in whole numbers, 40, 36, 32, 28, 25, and the first size in
        // this series that fits is the answer.
        size = std::max(kFontMinSize, size * 9 / 10 == size ? size - 1 : size * 9 / 10);
    }
    return size;
}

}  // namespace

}  // namespace retablo

namespace retablo {

FontEngine& LoadFontEngine() {
    // If the constructor throws, the static stays unset and a later call tries again. A font reset
    // leaves the loaded module in place.
    static Module module("libretablo_font.so", "retablo_font_module", kFontEngineVersion);
    return module.Interface<FontEngine>();
}

}  // namespace retablo
