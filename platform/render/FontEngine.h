#pragma once
// What the program asks of FreeType, behind the interface of the module that holds every use
// of it (libretablo_font.so, loaded the first time a text is laid out or drawn: see
// platform/engine/Module.h). Only this header is shared between the two; it must stay plain
// C++ so both sides agree on it (bump kFontEngineVersion with any change).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace retablo {

inline constexpr int kFontEngineVersion = 1;

struct GlyphBitmap {
    int left = 0, top = 0, width = 0, height = 0;  // bitmap offset from the pen and size
    float advance = 0;
    std::vector<uint8_t> mask;  // width x height coverage bytes, rows from the top down
};

// One scalable font face, read from the bytes it was opened with.
class FontFace {
public:
    virtual ~FontFace() = default;
    // The glyph of `c` at `size` pixels: its advance, and its mask unless it has none (a
    // space, a character the font lacks, a bitmap no glyph of that size could have).
    virtual GlyphBitmap Render(char32_t c, int size) = 0;
    // The distance from a line's top to its baseline at that size; false when the font
    // cannot be set to it.
    virtual bool Ascender(int size, float& out) = 0;
};

class FontEngine {
public:
    // None, with why, for bytes that are no scalable font.
    virtual std::unique_ptr<FontFace> Open(std::string bytes, std::string& why) = 0;

protected:
    ~FontEngine() = default;
};

// The module, loaded on first call; throws ModuleError when it cannot be loaded.
FontEngine& LoadFontEngine();

}  // namespace retablo
