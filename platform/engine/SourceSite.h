#pragma once
// Where in the program's source a registration was made, so a start-up fault can name both
// sites. The compilers' own builtins stand in for std::source_location, which the clang
// build of the fuzz targets lacks with this standard library.
namespace retablo {

class SourceSite {
public:
    static constexpr SourceSite current(const char* file = __builtin_FILE(), unsigned line = __builtin_LINE()) {
        return SourceSite(file, line);
    }
    constexpr SourceSite() = default;
    constexpr const char* file_name() const { return file_; }
    constexpr unsigned line() const { return line_; }

private:
    constexpr SourceSite(const char* file, unsigned line) : file_(file), line_(line) {}
    const char* file_ = "";
    unsigned line_ = 0;
};

}  // namespace retablo
