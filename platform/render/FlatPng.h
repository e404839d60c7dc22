#pragma once
// A quick PNG coder for pictures made mostly of flat colour, as the app's own renders are
// (surfaces, points, the interface): a whole-screen capture compresses a hundredfold, and
// deflate's general match search spends nearly all its time rediscovering that a pixel
// repeats the one to its left or the one above. This coder looks only there, and writes
// what it finds with deflate's fixed codes, in about a tenth of the time zlib takes on such
// a picture, for a file about as large. It runs in the program itself, so such a picture
// is written without loading the picture module.
#include <cstdint>
#include <vector>

namespace retablo {

// A standard PNG file (8-bit RGB or RGBA, unfiltered rows, one zlib stream) of tightly
// packed rows from the top down, their sizes already checked. Empty when the picture does
// not suit: once its output passes a sixteenth of the pixels' bytes (texture, photographs,
// noise) the coder stops, having spent about what writing that much costs, and the caller
// uses a general deflate.
std::vector<uint8_t> EncodeFlatPng(const uint8_t* pixels, int width, int height, int channels);

}  // namespace retablo
