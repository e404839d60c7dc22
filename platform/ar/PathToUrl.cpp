/*
 * Text that HasScheme rejects is taken as a file path, made absolute against the current
 * directory, freed of "." and ".." by text alone, then escaped byte by byte; the file need not
 * exist.
 */
#include "platform/ar/PathToUrl.h"

#include <cctype>
#include <filesystem>

namespace retablo {

bool HasScheme(std::string_view a) {
    const size_t colon = a.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(a[0]))) return false;
    for (char c : a.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    return true;
}

std::string PathToUrl(std::string_view path) {
    if (HasScheme(path)) return std::string(path);
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(path), error);
    if (error) full = std::filesystem::path(path);
    const std::string text = full.lexically_normal().string();
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so a byte of 0x80 or more stays a valid argument for isalnum and a valid index
    // into kHex. A space, 0x20, gives digits 2 and 0: "%20".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

}  // namespace retablo
