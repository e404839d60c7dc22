#pragma once
// A colour, its four channels from 0 to 1: what materials, controls, cameras and the
// world's pictures share, apart from the class registry that reads and writes it.
namespace retablo {

struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
    Color operator*(float k) const { return {r * k, g * k, b * k, a * k}; }
    // From four bytes, as the guide writes its colours.
    static Color FromBytes(int r, int g, int b, int a) { return {r / 255.f, g / 255.f, b / 255.f, a / 255.f}; }
};

}  // namespace retablo
