#include "platform/render/FlatPng.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace retablo {
namespace {

// Deflate's fixed codes (RFC 1951, 3.2.6), bit-reversed as the stream sends them.
struct Code {
    uint16_t bits = 0;
    uint8_t length = 0;
};

constexpr uint16_t Reversed(unsigned code, int length) {
    unsigned r = 0;
    for (int i = 0; i < length; ++i) r |= ((code >> i) & 1u) << (length - 1 - i);
    return static_cast<uint16_t>(r);
}

constexpr std::array<Code, 288> kLiteralCodes = [] {
    std::array<Code, 288> codes{};
    for (unsigned s = 0; s < 288; ++s) {
        const auto [code, length] = s < 144   ? std::pair{0x30u + s, 8}
                                    : s < 256 ? std::pair{0x190u + (s - 144), 9}
                                    : s < 280 ? std::pair{s - 256, 7}
                                              : std::pair{0xC0u + (s - 280), 8};
        codes[s] = {Reversed(code, length), static_cast<uint8_t>(length)};
    }
    return codes;
}();

constexpr std::array<uint16_t, 29> kLengthBase = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<uint8_t, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<uint16_t, 30> kDistanceBase = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,
                                                    33,  49,  65,  97,  129, 193,  257,  385,  513,  769,
                                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<uint8_t, 30> kDistanceExtra = {0, 0, 0, 0, 1, 1, 2, 2, 3,  3,  4,  4,  5,  5,  6,
                                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr size_t kMinMatch = 3, kMaxMatch = 258, kWindow = 32768;

// A match's length, as its symbol's code followed by the extra bits, for every length.
struct LengthCode {
    Code code;
    uint8_t extraBits = 0;
    uint16_t extra = 0;
};
constexpr std::array<LengthCode, kMaxMatch + 1> kLengthCodes = [] {
    std::array<LengthCode, kMaxMatch + 1> codes{};
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
        size_t i = kLengthBase.size() - 1;
        while (kLengthBase[i] > length) --i;
        codes[length] = {kLiteralCodes[257 + i], kLengthExtra[i], static_cast<uint16_t>(length - kLengthBase[i])};
    }
    return codes;
}();

LengthCode DistanceCode(size_t distance) {
    size_t i = kDistanceBase.size() - 1;
    while (kDistanceBase[i] > distance) --i;
    return {{Reversed(static_cast<unsigned>(i), 5), 5}, kDistanceExtra[i], static_cast<uint16_t>(distance - kDistanceBase[i])};
}

// Bits from the least significant up, after the bytes already in out.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
    void Put(unsigned value, int count) {
        pending_ |= static_cast<uint64_t>(value) << filled_;
        filled_ += count;
        while (filled_ >= 8) {
            out_.push_back(static_cast<uint8_t>(pending_));
            pending_ >>= 8;
            filled_ -= 8;
        }
    }
    void Put(Code code) { Put(code.bits, code.length); }
    void Put(const LengthCode& c) {
        Put(c.code);
        if (c.extraBits) Put(c.extra, c.extraBits);
    }
    void Flush() {
        if (filled_ > 0) Put(0, 8 - filled_);
    }

private:
    std::vector<uint8_t>& out_;
    uint64_t pending_ = 0;
    int filled_ = 0;
};

// How many of the first n bytes at a and b are equal.
size_t Equal(const uint8_t* a, const uint8_t* b, size_t n) {
    size_t k = 0;
#if defined(__SSE2__)
    for (; k + 16 <= n; k += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
        const unsigned differ = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) ^ 0xFFFFu;
        if (differ) return k + static_cast<size_t>(std::countr_zero(differ));
    }
#endif
    if constexpr (std::endian::native == std::endian::little) {
        for (; k + 8 <= n; k += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + k, 8);
            std::memcpy(&y, b + k, 8);
            if (x != y) return k + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
        }
    }
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

void PutBigEndian(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                              static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// The chunk whose type starts at out[start], its length before it, gets its checksum.
void EndChunk(std::vector<uint8_t>& out, size_t start) {
    const auto length = static_cast<uint32_t>(out.size() - start - 4);
    for (int i = 0; i < 4; ++i) out[start - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (24 - 8 * i));
    PutBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

size_t BeginChunk(std::vector<uint8_t>& out, const char (&type)[5]) {
    PutBigEndian(out, 0);
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    return start;
}

}  // namespace

std::vector<uint8_t> EncodeFlatPng(const uint8_t* pixels, int width, int height, int channels) {
    const size_t ch = static_cast<size_t>(channels), stride = static_cast<size_t>(width) * ch;
    const size_t rows = static_cast<size_t>(height), rowBytes = stride + 1;  // the filter byte first
    const size_t streamBytes = rows * rowBytes;
    const size_t budget = streamBytes / 16 + 64;

    std::vector<uint8_t> out;
    out.reserve(budget + 64);
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.insert(out.end(), kSignature, kSignature + 8);
    size_t chunk = BeginChunk(out, "IHDR");
    PutBigEndian(out, static_cast<uint32_t>(width));
    PutBigEndian(out, static_cast<uint32_t>(height));
    const uint8_t header[5] = {8, static_cast<uint8_t>(channels == 3 ? 2 : 6), 0, 0, 0};
    out.insert(out.end(), header, header + 5);
    EndChunk(out, chunk);

    chunk = BeginChunk(out, "IDAT");
    const size_t budgetEnd = out.size() + budget;
    out.push_back(0x78);  // deflate with a 32 KiB window,
    out.push_back(0x01);  // fastest: header check bits make 0x7801 a multiple of 31
    BitWriter bits(out);
    bits.Put(0b011, 3);  // the last block, fixed codes

    // The stream is each row's filter byte (0: none) followed by its pixels. A byte is
    // matched against the one a pixel before it in its row, or the one a row above (the
    // filter bytes always match there); rows too long for deflate's window look left only.
    const bool above = rowBytes <= kWindow;
    const LengthCode left = DistanceCode(ch), up = above ? DistanceCode(rowBytes) : LengthCode{};
    size_t y = 0, r = 0;  // the stream's position: row, and byte in that row
    while (y < rows) {
        const size_t remaining = (rows - y) * rowBytes - r;
        const size_t limit = std::min(kMaxMatch, remaining);
        const uint8_t* at = r > 0 ? pixels + y * stride + r - 1 : nullptr;
        size_t leftRun = 0, upRun = 0;
        if (r > ch) leftRun = Equal(at, at - ch, std::min(limit, rowBytes - r));
        if (above && y > 0 && leftRun < limit) {
            size_t yy = y, rr = r;
            while (upRun < limit) {
                if (rr == 0) {
                    ++upRun;
                    rr = 1;
                    continue;
                }
                const size_t n = std::min(limit - upRun, rowBytes - rr);
                const uint8_t* p = pixels + yy * stride + rr - 1;
                const size_t m = Equal(p, p - stride, n);
                upRun += m;
                if (m < n) break;
                ++yy;
                rr = 0;
            }
        }
        size_t step = 1;
        if (leftRun >= kMinMatch && leftRun >= upRun) {
            bits.Put(kLengthCodes[leftRun]);
            bits.Put(left);
            step = leftRun;
        } else if (upRun >= kMinMatch) {
            bits.Put(kLengthCodes[upRun]);
            bits.Put(up);
            step = upRun;
        } else {
            bits.Put(kLiteralCodes[at ? *at : 0]);
        }
        if (out.size() > budgetEnd) return {};
        r += step;
        if (r >= rowBytes) {
            y += r / rowBytes;
            r %= rowBytes;
        }
    }
    bits.Put(kLiteralCodes[256]);  // the block's end
    bits.Flush();

    // The checksum of the whole stream, filter bytes included: a zero byte adds the first
    // sum to the second.
    uint32_t adler = 1;
    for (size_t row = 0; row < rows; ++row) {
        const uint32_t a = adler & 0xFFFF, b = ((adler >> 16) + a) % 65521;
        adler = libdeflate_adler32((b << 16) | a, pixels + row * stride, stride);
    }
    PutBigEndian(out, adler);
    EndChunk(out, chunk);

    chunk = BeginChunk(out, "IEND");
    EndChunk(out, chunk);
    return out;
}

}  // namespace retablo
