#pragma once
// Textures: pictures in memory, 8 bits a channel.
//
// Rows run from the top of the picture down, as picture files store them; pixel (x, y) in
// screen terms (origin at the lower left) lives in row height - 1 - y. Raw bytes are
// tightly packed: 3 bytes a pixel (red, green, blue) for RGB24, 4 (with alpha) for RGBA32.
//
// Textures made at run time belong to whoever made them, who destroys them with Destroy;
// every Ref to a destroyed texture reads as absent. Engine::Reset destroys those left over.
#include "platform/engine/Asset.h"
#include "platform/engine/Color.h"
#include "platform/render/LargeBuffer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace retablo {

enum class TextureFormat { RGB24, RGBA32 };
int BytesPerPixel(TextureFormat format);

// An area in pixels, origin at the lower left.
struct RectInt {
    int x = 0, y = 0, width = 0, height = 0;
};

class Texture : public Asset {
public:
    int width() const { return width_; }
    int height() const { return height_; }
    TextureFormat format() const { return format_; }
    std::span<uint8_t> GetRawTextureData() { return pixels_; }
    std::span<const uint8_t> GetRawTextureData() const { return pixels_; }
    // The colour at (x, y) from the lower left; black outside the picture.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& c);
    // The start of the row that holds screen row y.
    uint8_t* Row(int y) { return pixels_.data() + RowOffset(y); }
    const uint8_t* Row(int y) const { return pixels_.data() + RowOffset(y); }
    int stride() const { return width_ * BytesPerPixel(format_); }

    // The pixels' storage, lent whole (without a copy) to a reader that gives it back with
    // ReturnPixels; the texture holds no pixels meanwhile and is not to be used until then.
    LargeBytes LendPixels() { return std::move(pixels_); }
    // Takes back storage lent out, or a copy of it: storage of any other size is refused
    // (false) and the texture is left as it was.
    bool ReturnPixels(LargeBytes pixels);

    // Frees the texture now; its Refs read as absent from then on. Null does nothing.
    static void Destroy(Texture* texture);
    // Textures made at run time and not yet destroyed.
    static int liveCount();

protected:
    Texture(std::string name, int width, int height, TextureFormat format);
    // Takes pixels of the right length as they are, without clearing them.
    Texture(std::string name, int width, int height, TextureFormat format, LargeBytes pixels);
    // Changes the size, keeping nothing of the old pixels.
    void Resize(int width, int height);
    // The pixels' storage, moved out of a texture about to be destroyed.
    LargeBytes TakePixels() { return std::move(pixels_); }
    void SwapPixels(Texture& other) { pixels_.swap(other.pixels_); }
    template <class T>
    static T& Own(std::unique_ptr<T> t) {
        T& ref = *t;
        Keep(std::move(t));
        return ref;
    }

private:
    static void Keep(std::unique_ptr<Texture> t);
    size_t RowOffset(int y) const { return static_cast<size_t>(height_ - 1 - y) * static_cast<size_t>(stride()); }
    int width_, height_;
    TextureFormat format_;
    LargeBytes pixels_;
};

class Texture2D : public Texture {
public:
    // A new black texture (alpha 1); a size below 1 counts as 1.
    static Texture2D& Create(int width, int height, TextureFormat format = TextureFormat::RGBA32,
                             bool mipChain = false);
    // Copies the area of the active render target into this texture with its lower left at
    // (destX, destY); the parts outside either picture are left alone. Nothing happens with
    // no active target.
    void ReadPixels(const RectInt& source, int destX, int destY);
    // What has been written is what is shown; kept so that code reads as it would on a GPU.
    void Apply() {}
    bool mipChain() const { return mipChain_; }

private:
    friend class Texture;
    using Texture::Texture;
    bool mipChain_ = false;
};

// A picture that cameras and copies draw into.
class RenderTexture : public Texture {
public:
    // A render target; depthBuffer is in bits (0 for none), as it is asked for on a GPU.
    // Its pixels are undefined, as a GPU's are: the storage of one released before is used
    // again as it was left (a new one starts black), so a user draws all of it.
    static RenderTexture& GetTemporary(int width, int height, int depthBuffer = 0);
    // Destroys the texture (its Refs read as absent) and keeps its storage for the next
    // temporary of that size. Null does nothing.
    static void ReleaseTemporary(RenderTexture* texture);
    // The storage of a released target of exactly that many bytes, taken out of the pool for
    // a copy of a frame (with the bytes it was left with); empty when none is kept.
    static LargeBytes TakeReleasedStorage(size_t bytes);
    // Trades pixels with another target of the same size, as two copies would but without
    // copying; targets of different sizes are left as they are (false).
    static bool Swap(RenderTexture& a, RenderTexture& b);
    int depth() const { return depth_; }

    // The target that ReadPixels reads from; none by default.
    static RenderTexture* active();
    static void SetActive(RenderTexture* texture);

private:
    friend class Texture;
    using Texture::Texture;
    int depth_ = 0;
};

}  // namespace retablo
