#pragma once
// The AR SDK's path-to-URL conversion, for addresses handed to the video player: an
// address that already begins with a scheme ("https://", "file://"...) passes unchanged;
// a local file path becomes a file URL ("file:///..."), absolute, with every byte outside
// letters, digits, "-", ".", "_", "~" and "/" percent-encoded.
#include <string>
#include <string_view>

namespace retablo {

std::string PathToUrl(std::string_view path);
// Whether the text begins with a scheme and "://".
bool HasScheme(std::string_view address);

}  // namespace retablo
