/*
 * Picks a picture format from a file name, encodes pixels in it, and resizes textures by averaging
 * blocks of pixels. EncodePicture sends PNG to EncodePng and JPEG to the EncodeJpeg here, which
 * checks its arguments before it asks for the codec module. A refused name comes back as false
 * with a reason, while a failed encode throws.
 */
#include "platform/render/Picture.h"

#include "platform/render/PictureCodecs.h"
#include "platform/render/Png.h"


#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace retablo {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char above 127 can be, hence the
    // cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Extensions of picture files that are not written: asking for one is a mistake to report,
// never a PNG under a misleading name.
constexpr std::string_view kOtherPictures[] = {".webp", ".bmp", ".gif", ".tif", ".tiff", ".heic", ".heif",
                                               ".avif", ".jxl", ".jp2", ".ppm", ".pgm", ".tga", ".ico", ".svg"};

}  // namespace

bool PictureFormatFor(const std::string& file, PictureFormat& out, std::string& why) {
    // Only what follows the last slash counts, so the dot in "shots.v2/room" starts no extension.
    // Without a slash, npos + 1 wraps to 0 and the whole name is taken.
    const std::string name = Lower(file.substr(file.find_last_of('/') + 1));
    const size_t dot = name.find_last_of('.');
    const std::string ext = dot == std::string::npos ? "" : name.substr(dot);
    out = ext == ".jpg" || ext == ".jpeg" ? PictureFormat::Jpeg : PictureFormat::Png;
    // A refused name leaves out set to Png, so callers must look at the return value.
    if (std::find(std::begin(kOtherPictures), std::end(kOtherPictures), ext) == std::end(kOtherPictures)) return true;
    why = "shot writes PNG (.png) or JPEG (.jpg, .jpeg), not ";
    // Lowering keeps the length, so the extension is quoted as it was typed: "a.WebP" gives
    // ".WebP".
    why.append(file, file.size() - ext.size());
    return false;
}

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, int channels) {
    if (width <= 0 || height <= 0 || (channels != 3 && channels != 4) || !pixels)
        throw std::invalid_argument("EncodeJpeg: sizes and channels do not fit together");
    std::vector<uint8_t> out;
    std::string why;
    if (!LoadPictureCodecs().EncodeJpeg(pixels, width, height, channels, kJpegQuality, out, why))
        throw std::runtime_error("EncodeJpeg: " + why);
    return out;
}

std::vector<uint8_t> EncodePicture(const Texture& texture, PictureFormat format) {
    if (format == PictureFormat::Png) return EncodePng(texture);
    return EncodeJpeg(texture.GetRawTextureData().data(), texture.width(), texture.height(),
                      BytesPerPixel(texture.format()));
}

// Each target pixel averages a block of source pixels whose bounds come from integer division, so
// neighbouring blocks meet without gaps when shrinking. Going from 5 columns to 2, the blocks are
// columns 0 to 1 and 2 to 4.
void ScaleTexture(const Texture& source, Texture& target) {
    const int sw = source.width(), sh = source.height(), tw = target.width(), th = target.height();
    const int inBpp = BytesPerPixel(source.format()), outBpp = BytesPerPixel(target.format());
    const auto in = source.GetRawTextureData();
    auto out = target.GetRawTextureData();
    // Source columns each target column covers, worked out once.
    std::vector<int> x0(tw), x1(tw);
    for (int x = 0; x < tw; ++x) {
        x0[x] = static_cast<int>(static_cast<long long>(x) * sw / tw);
        // At least one column is covered, which repeats pixels when enlarging and keeps the
        // divisor n from being zero. From 2 columns to 4, the columns read are 0, 0, 1, 1.
        x1[x] = std::max(x0[x] + 1, static_cast<int>(static_cast<long long>(x + 1) * sw / tw));
    }
    // Four sums per target pixel whatever the formats, cleared for each target row.
    std::vector<uint32_t> sums(static_cast<size_t>(tw) * 4);
    for (int y = 0; y < th; ++y) {
        const int y0 = static_cast<int>(static_cast<long long>(y) * sh / th);
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * sh / th));
        std::fill(sums.begin(), sums.end(), 0);
        for (int sy = y0; sy < y1; ++sy) {
            const uint8_t* row = in.data() + static_cast<size_t>(sy) * sw * inBpp;
            for (int x = 0; x < tw; ++x)
                for (int sx = x0[x]; sx < x1[x]; ++sx)
                    for (int c = 0; c < inBpp; ++c) sums[x * 4 + c] += row[static_cast<size_t>(sx) * inBpp + c];
        }
        uint8_t* dst = out.data() + static_cast<size_t>(y) * tw * outBpp;
        for (int x = 0; x < tw; ++x) {
            const uint32_t n = static_cast<uint32_t>((x1[x] - x0[x]) * (y1 - y0));
            // Adding half of n rounds to nearest: a sum of 7 over 2 pixels gives 4, not 3.
            for (int c = 0; c < 3; ++c) dst[x * outBpp + c] = static_cast<uint8_t>((sums[x * 4 + c] + n / 2) / n);
            if (outBpp == 4) dst[x * outBpp + 3] = inBpp == 4 ? static_cast<uint8_t>((sums[x * 4 + 3] + n / 2) / n) : 255;
        }
    }
}

}  // namespace retablo
