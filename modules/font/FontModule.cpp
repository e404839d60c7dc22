// The module that holds every use of FreeType: the program loads it the first time a text
// is laid out or drawn, so that runs that draw no text never load FreeType (nor the PNG,
// zlib and Brotli libraries it brings).
#include "platform/engine/Module.h"
#include "platform/render/FontEngine.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

namespace retablo {
namespace {

class FreeTypeFace final : public FontFace {
public:
    ~FreeTypeFace() override {
        if (face_) FT_Done_Face(face_);
        if (library_) FT_Done_FreeType(library_);
    }
    bool Open(std::string bytes, std::string& why) {
        bytes_ = std::move(bytes);
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
            why = "FreeType cannot start";
            return false;
        }
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes_.data()),
                               static_cast<FT_Long>(bytes_.size()), 0, &face_) != 0) {
            face_ = nullptr;
            why = "not a font FreeType can read";
            return false;
        }
        if (!FT_IS_SCALABLE(face_)) {
            why = "not a scalable font";
            return false;
        }
        return true;
    }
    GlyphBitmap Render(char32_t c, int size) override {
        GlyphBitmap g;
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) != 0) return g;
        if (FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.advance = static_cast<float>(slot->advance.x) / 64.f;
        // A damaged font could claim anything: a glyph is at most a few times its size.
        if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width > 4u * size + 8 || bm.rows > 4u * size + 8) return g;
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(bm.width);
        g.height = static_cast<int>(bm.rows);
        g.mask.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
        for (int y = 0; y < g.height; ++y)
            std::memcpy(g.mask.data() + static_cast<size_t>(y) * g.width, bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch,
                        static_cast<size_t>(g.width));
        return g;
    }
    bool Ascender(int size, float& out) override {
        if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size)) != 0) return false;
        out = static_cast<float>(face_->size->metrics.ascender) / 64.f;
        return true;
    }

private:
    std::string bytes_;  // FreeType reads the face from here for as long as it lives
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

class Engine final : public FontEngine {
public:
    std::unique_ptr<FontFace> Open(std::string bytes, std::string& why) override {
        auto face = std::make_unique<FreeTypeFace>();
        if (!face->Open(std::move(bytes), why)) return nullptr;
        return face;
    }
};

}  // namespace
}  // namespace retablo

extern "C" RETABLO_MODULE_EXPORT retablo::FontEngine* retablo_font_module(int version) {
    if (version != retablo::kFontEngineVersion) return nullptr;
    static retablo::Engine engine;
    return &engine;
}
