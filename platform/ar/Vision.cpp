/*
 * Turns a picture file into packed RGB, rejecting it as early as it can: first by file kind and
 * length, then by the size its header gives, and only then by decoding. PictureSize comes before
 * any decoding, so its answer bounds the memory the pixels may take. PNG data is decoded in the
 * program itself, while a JPEG goes through the module that LoadModule provides. Failures come
 * back as false or null with a reason in why.
 */
#include "platform/ar/Vision.h"

#include "platform/engine/Module.h"
#include "platform/render/Png.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace retablo::vision {
namespace {

// The largest picture file read.
constexpr size_t kMaxPictureBytes = 256u << 20;

// Each byte is widened before its shift, since a plain int would overflow for 0x80 << 24.
uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

}  // namespace

Intrinsics DefaultIntrinsics(int width, int height) {
    // Half the height over the tangent of half the 60 degree angle: a height of 480 gives 240 /
    // 0.577, about 415.7. Width only moves the centre.
    const double f = height / 2.0 / std::tan(30.0 * M_PI / 180.0);
    return {f, f, width / 2.0, height / 2.0};
}

Module* LoadModule(std::string& why) {
    // Function static, so one loader serves all calls and the interface reference stays valid
    // after returning.
    static retablo::Module module("libretablo_vision.so", "retablo_vision_module", kVersion);
    try {
        return &module.Interface<Module>();
    } catch (const ModuleError& e) {
        why = e.what();
        return nullptr;
    }
}

bool PictureSize(std::span<const uint8_t> b, int& width, int& height, std::string& why) {
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // 24 bytes reach just past the size: signature 0 to 7, chunk length 8 to 11, type 12 to 15,
    // width at 16, height at 20.
    if (b.size() >= 24 && std::equal(kPng, kPng + 8, b.begin())) {
        if (!std::equal(b.begin() + 12, b.begin() + 16, "IHDR")) {
            why = "the PNG file is damaged (no header)";
            return false;
        }
        const uint32_t w = Big32(&b[16]), h = Big32(&b[20]);
        // Compared unsigned, before the casts, so a huge value cannot turn into a negative int.
        if (w > uint32_t(kMaxSide) || h > uint32_t(kMaxSide) || w == 0 || h == 0) {
            why = "the picture is " + std::to_string(w) + "x" + std::to_string(h) + " pixels (at most " +
                  std::to_string(kMaxSide) + " each way)";
            return false;
        }
        width = int(w);
        height = int(h);
        return true;
    }
    if (b.size() >= 4 && b[0] == 0xff && b[1] == 0xd8) {
        // Markers until a start of frame, which holds the size.
        size_t i = 2;
        while (i + 4 <= b.size()) {
            if (b[i] != 0xff) {
                why = "the JPEG file is damaged (a marker is missing)";
                return false;
            }
            const uint8_t m = b[i + 1];
            // Extra 0xff bytes may pad a marker; moving one byte keeps the last of them as its
            // start.
            if (m == 0xff) {
                ++i;
                continue;
            }
            // These markers stand alone, with no length after them.
            if (m == 0xd8 || (m >= 0xd0 && m <= 0xd7) || m == 0x01) {
                i += 2;
                continue;
            }
            const size_t length = Big16(&b[i + 2]);
            // The length counts its own two bytes, so less than 2 is impossible.
            if (length < 2) break;
            // 0xc4, 0xc8 and 0xcc lie in the range but are not frame headers.
            const bool frame = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
            if (frame) {
                if (i + 9 > b.size()) break;
                const int h = Big16(&b[i + 5]), w = Big16(&b[i + 7]);
                if (w == 0 || h == 0) {
                    why = "the JPEG file gives no picture size";
                    return false;
                }
                width = w;
                height = h;
                return true;
            }
            // Past the end marker or the start of scan data no header can follow.
            if (m == 0xd9 || m == 0xda) break;
            i += 2 + length;
        }
        why = "the JPEG file is damaged or truncated (no picture size before its data)";
        return false;
    }
    why = "not a PNG or JPEG picture";
    return false;
}

bool ReadPicture(const std::string& path, Image& out, std::string& why) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = std::filesystem::exists(path, ec) ? "not a file" : "no such file";
        return false;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxPictureBytes) {
        why = ec ? ec.message() : "the file is larger than 256 MiB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(size);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size))) {
        why = "the file cannot be read";
        return false;
    }
    int w = 0, h = 0;
    if (!PictureSize(bytes, w, h, why)) return false;
    // PictureSize leaves JPEG sides and the total of either kind unbounded: 16384 by 16384 passes
    // each way but is 268 million pixels.
    if (w > kMaxSide || h > kMaxSide || static_cast<long long>(w) * h > kMaxPixels) {
        why = "the picture is " + std::to_string(w) + "x" + std::to_string(h) + " pixels (at most " +
              std::to_string(kMaxSide) + " each way and " + std::to_string(kMaxPixels) + " in all)";
        return false;
    }
    // PictureSize accepted the bytes, so they are not empty and this one tells PNG from JPEG.
    if (bytes[0] == 0x89) {
        PngImage png;
        if (!DecodePng(bytes, png, why)) return false;
        out.width = png.width;
        out.height = png.height;
        out.channels = 3;
        if (png.channels == 3) {
            out.pixels = std::move(png.pixels);
        } else {
            // The fourth channel is dropped, not blended in.
            out.pixels.resize(size_t(w) * h * 3);
            for (size_t i = 0, n = size_t(w) * h; i < n; ++i)
                for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = png.pixels[i * 4 + c];
        }
        return true;
    }
    Module* module = LoadModule(why);
    if (!module) return false;
    if (!module->Decode(bytes, out, why)) return false;
    if (out.width != w || out.height != h) {
        why = "the picture's data does not match its header";
        return false;
    }
    return true;
}

Image ToGrey(const Image& picture) {
    if (picture.channels == 1) return picture;
    Image g{picture.width, picture.height, 1, {}};
    const size_t n = size_t(picture.width) * picture.height;
    g.pixels.resize(n);
    const uint8_t* p = picture.pixels.data();
    // The weights sum to 1000 and 500 rounds to nearest, so white stays 255 and pure red gives 76.
    for (size_t i = 0; i < n; ++i, p += picture.channels)
        g.pixels[i] = uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2] + 500) / 1000);
    return g;
}

}  // namespace retablo::vision
