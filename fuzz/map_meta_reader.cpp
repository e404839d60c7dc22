// Fuzzes the description reader. nlohmann-json judges independently what is JSON, and every
// record read must write out and read back unchanged.
#include "spatial_map/MapMeta.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace SpatialMap_SparseSpatialMap;

namespace {

// nlohmann goes through double, so it may round once more than the reader does.
bool Near(float read, double judged) {
    const float f = static_cast<float>(judged);
    return read == f || std::nextafter(read, f) == f;
}

template <size_t N>
bool SameNumbers(const std::array<float, N>& read, const nlohmann::json& judged) {
    for (size_t i = 0; i < N; ++i)
        if (!Near(read[i], judged.at(i).get<double>())) return false;
    return true;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MapMeta meta;
    std::string why;
    const bool read = FromJson(text, meta, why);
    // What the quick read of the written form takes, the full read takes the same way.
    {
        MapMeta::PropList gathered;
        MapMeta quick, full;
        std::string fullWhy, quickText, fullText;
        if (SpatialMap_SparseSpatialMap::detail::ReadWritten(text, quick, gathered)) {
            Check(SpatialMap_SparseSpatialMap::detail::ReadAny(text, full, gathered, fullWhy));
            Check(ToJson(quick, quickText, fullWhy) && ToJson(full, fullText, fullWhy) && quickText == fullText);
        }
    }

    // nlohmann takes a NUL byte for the end of the input; JSON allows none anywhere.
    if (text.find('\0') != std::string_view::npos) {
        Check(!read);
        return 0;
    }
    nlohmann::json doc;
    enum { Valid, Invalid, Unknown } json = Valid;
    try {
        doc = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error&) {
        json = Invalid;
    } catch (const nlohmann::json::out_of_range&) {
        json = Unknown;  // it stops at a number beyond double range, which JSON allows
    }
    Check(!read || json != Invalid);
    // A text is reported as not JSON exactly when it is not.
    Check(read || json != Valid || why.rfind("not valid JSON", 0) != 0);
    Check(read || json != Invalid || why.rfind("not valid JSON", 0) == 0);
    if (!read) return 0;

    std::string written, rewritten;
    Check(ToJson(meta, written, why));
    MapMeta again;
    Check(FromJson(written, again, why));
    Check(ToJson(again, rewritten, why) && rewritten == written);

    if (json == Unknown) return 0;
    const nlohmann::json& map = doc.at("Map");
    Check(map.at("ID").get<std::string>() == meta.Map.ID);
    Check(meta.Map.Name == (map.contains("Name") ? map["Name"].get<std::string>() : ""));
    const size_t count = doc.contains("Props") ? doc["Props"].size() : 0;
    Check(meta.Props->size() == count);
    for (size_t i = 0; i < count; ++i) {
        const nlohmann::json& prop = doc["Props"][i];
        const MapMeta::PropInfo& got = (*meta.Props)[i];
        Check(got.Name == (prop.contains("Name") ? prop["Name"].get<std::string>() : ""));
        if (prop.contains("Position")) Check(SameNumbers(got.Position, prop["Position"]));
        if (prop.contains("Rotation")) Check(SameNumbers(got.Rotation, prop["Rotation"]));
        if (prop.contains("Scale")) Check(SameNumbers(got.Scale, prop["Scale"]));
    }
    return 0;
}
