#pragma once
// The AR SDK's memory types: a buffer of bytes and an image over a buffer. The SDK keeps
// its own copy of what it is given, so the bytes a buffer wraps may go away afterwards.
// Both are released by their owner with Dispose (the image first, then its buffer); a
// disposed buffer holds no bytes.
#include "platform/render/LargeBuffer.h"

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace retablo::ar {

class Buffer {
public:
    // A buffer holding a copy of the bytes, made in storage given for it (the storage of a
    // released frame, say) when that is large enough.
    static std::shared_ptr<Buffer> wrapByteArray(std::span<const uint8_t> bytes, LargeBytes storage = {}) {
        auto b = std::make_shared<Buffer>();
        b->bytes_ = std::move(storage);
        b->bytes_.assign(bytes.begin(), bytes.end());
        return b;
    }
    // A buffer over storage handed to it whole, without a copy.
    static std::shared_ptr<Buffer> wrapStorage(LargeBytes bytes) {
        auto b = std::make_shared<Buffer>();
        b->bytes_ = std::move(bytes);
        return b;
    }
    std::span<const uint8_t> data() const { return bytes_; }
    int size() const { return static_cast<int>(bytes_.size()); }
    bool disposed() const { return disposed_; }
    void Dispose() {
        bytes_ = {};
        disposed_ = true;
    }
    // Disposes of the buffer, handing its bytes to the caller rather than freeing them: the
    // SDK's own copy of a picture its owner is done with.
    LargeBytes TakeBytes() {
        LargeBytes taken = std::move(bytes_);
        Dispose();
        return taken;
    }

private:
    LargeBytes bytes_;
    bool disposed_ = false;
};

enum class PixelFormat { Unknown, Gray, RGB888, BGR888, RGBA8888 };
int BytesPerPixel(PixelFormat format);

// Pixels in rows from the top of the picture down, tightly packed.
class Image {
public:
    Image(std::shared_ptr<Buffer> buffer, PixelFormat format, int width, int height)
        : buffer_(std::move(buffer)), format_(format), width_(width), height_(height) {}
    const std::shared_ptr<Buffer>& buffer() const { return buffer_; }
    PixelFormat format() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Whether the buffer holds exactly the pixels the format and size call for.
    bool complete() const {
        return buffer_ && !buffer_->disposed() && width_ > 0 && height_ > 0 && BytesPerPixel(format_) > 0 &&
               static_cast<long long>(buffer_->size()) ==
                   static_cast<long long>(width_) * height_ * BytesPerPixel(format_);
    }
    bool disposed() const { return disposed_; }
    // Lets go of the buffer; the buffer itself is disposed by its own owner.
    void Dispose() {
        buffer_.reset();
        disposed_ = true;
    }

private:
    std::shared_ptr<Buffer> buffer_;
    PixelFormat format_;
    int width_, height_;
    bool disposed_ = false;
};

inline int BytesPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::Gray: return 1;
        case PixelFormat::RGB888:
        case PixelFormat::BGR888: return 3;
        case PixelFormat::RGBA8888: return 4;
        default: return 0;
    }
}

}  // namespace retablo::ar
