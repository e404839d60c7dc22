#pragma once
// The saved description of one cloud map and the props placed in it, and its file format:
// one compact JSON object, keys in declaration order.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace SpatialMap_SparseSpatialMap {

// A cloud map as the AR SDK knows it; the sparse-map controller opens a map from this record.
struct MapSource {
    std::string ID;
    std::string Name;
};

class MapMeta {
public:
    struct PropInfo {
        std::string Name;
        std::array<float, 3> Position{};
        std::array<float, 4> Rotation{};  // x, y, z, w; all zeros until the edit view writes it
        std::array<float, 3> Scale{};
    };
    using PropList = std::vector<PropInfo>;

    MapSource Map;
    // Shared, so that replacing the list on a record shows in every holder of that record,
    // and the list handed to the constructor is the one stored.
    std::shared_ptr<PropList> Props = std::make_shared<PropList>();

    MapMeta() = default;
    MapMeta(const MapSource& map, std::shared_ptr<PropList> props);
};

// The file text of a description. Fails, saying which field and why, on a value that JSON
// cannot hold (a number that is not finite, a text that is not UTF-8).
bool ToJson(const MapMeta& meta, std::string& text, std::string& why);

// Reads a description's file text into meta. Keys are taken by name: unknown keys are
// ignored and missing ones keep their defaults, except "Map" and its "ID", without which
// the text describes no map. On failure, why says what is wrong and where.
bool FromJson(std::string_view text, MapMeta& meta, std::string& why);

// FromJson's two reads, apart so that tests can hold them to one result. gathered is a
// scratch list; meta is changed only when a read succeeds.
namespace detail {
// Reads a text only in the form ToJson writes; false for any other.
bool ReadWritten(std::string_view text, MapMeta& meta, MapMeta::PropList& gathered);
// Reads any JSON text that describes a map; false, saying why, for any other.
bool ReadAny(std::string_view text, MapMeta& meta, MapMeta::PropList& gathered, std::string& why);
}  // namespace detail

}  // namespace SpatialMap_SparseSpatialMap
