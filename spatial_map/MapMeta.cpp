#include "spatial_map/MapMeta.h"

#include "platform/storage/Json.h"

#include <iterator>

namespace SpatialMap_SparseSpatialMap {

using namespace retablo;

// A null props replaces the default empty list and stays null; ToJson writes it as an empty array.
MapMeta::MapMeta(const MapSource& map, std::shared_ptr<PropList> props)
    : Map{map.ID, map.Name}, Props(std::move(props)) {}

namespace {

using retablo::Format;
namespace json = retablo::json;

// On failure out keeps the part already appended, which is harmless only because ToJson drops its
// local string. The message points at the element, as in "Props[2].Position[1] is not a finite
// number".
template <size_t N>
bool AppendNumbers(std::string& out, const std::array<float, N>& values, size_t prop, std::string_view key,
                   std::string& why) {
    out += '[';
    for (size_t i = 0; i < N; ++i) {
        if (i) out += ',';
        if (!json::AppendFloat(out, values[i])) {
            why = Format("Props[{0}].{1}[{2}] is not a finite number", prop, key, i);
            return false;
        }
    }
    out += ']';
    return true;
}

bool ReadMap(json::Reader& r, MapSource& map) {
    if (!r.At('{')) return r.WrongType("Map", "an object");
    // Filled apart from map and moved over whole, so a failed read leaves map alone and a missing
    // "Name" ends up empty, not left over from an earlier value.
    MapSource read;
    bool haveId = false;
    if (!r.ReadObject([&](std::string_view key) {
            if (key == "ID") {
                haveId = true;
                return r.ReadText(read.ID, [] { return std::string("Map.ID"); });
            }
            if (key == "Name") return r.ReadText(read.Name, [] { return std::string("Map.Name"); });
            return r.SkipValue();
        }))
        return false;
    // Tests that the key was there, not what its text holds.
    if (!haveId) return r.Fail("Map: missing key \"ID\"");
    map = std::move(read);
    return true;
}

bool ReadProps(json::Reader& r, MapMeta::PropList& props) {
    if (!r.At('[')) return r.WrongType("Props", "an array");
    // Makes the list hold this array alone, should "Props" be read more than once for one
    // description.
    props.clear();
    return r.ReadArray([&](size_t i) {
        if (!r.At('{')) return r.WrongType(Format("Props[{0}]", i), "an object");
        // The new element starts with an empty name and zeros, which is what missing keys leave.
        // The reference stays valid because nothing is added to props until this object has been
        // read.
        MapMeta::PropInfo& prop = props.emplace_back();
        // Yields a callable that builds the field's name on request. It copies i and key because
        // it outlives the call to field; the keys are literals, so the view stays good.
        auto field = [i](std::string_view key) { return [i, key] { return Format("Props[{0}].{1}", i, key); }; };
        return r.ReadObject([&](std::string_view key) {
            if (key == "Name") return r.ReadText(prop.Name, field("Name"));
            if (key == "Position") return r.ReadFloats(prop.Position, field("Position"));
            if (key == "Rotation") return r.ReadFloats(prop.Rotation, field("Rotation"));
            if (key == "Scale") return r.ReadFloats(prop.Scale, field("Scale"));
            return r.SkipValue();
        });
    });
}

}  // namespace

namespace detail {

bool ReadWritten(std::string_view text, MapMeta& meta, MapMeta::PropList& gathered) {
    json::Reader r(text);
    MapSource map;
    const auto unnamed = [] { return std::string(); };
    if (!r.Skip(R"({"Map":{"ID":)") || !r.ReadText(map.ID, unnamed) || !r.Skip(R"(,"Name":)") ||
        !r.ReadText(map.Name, unnamed) || !r.Skip(R"(},"Props":[)"))
        return false;
    gathered.clear();
    if (!r.Skip("]")) {
        do {
            MapMeta::PropInfo& prop = gathered.emplace_back();
            if (!r.Skip(R"({"Name":)") || !r.ReadText(prop.Name, unnamed) || !r.Skip(R"(,"Position":[)") ||
                !r.ReadFloatList(prop.Position) || !r.Skip(R"(],"Rotation":[)") ||
                !r.ReadFloatList(prop.Rotation) || !r.Skip(R"(],"Scale":[)") || !r.ReadFloatList(prop.Scale) ||
                !r.Skip("]}"))
                return false;
        } while (r.Skip(","));
        if (!r.Skip("]")) return false;
    }
    if (!r.Skip("}") || !r.AtEnd()) return false;
    meta.Map = std::move(map);
    auto props = std::make_shared<MapMeta::PropList>();
    if (gathered.size() == gathered.capacity()) {
        // Exactly full, as it is when descriptions in a row hold as many props: the list is
        // handed over whole, and the scratch list grown again for the next one.
        props->swap(gathered);
        gathered.reserve(props->size());
    } else {
        props->assign(std::make_move_iterator(gathered.begin()), std::make_move_iterator(gathered.end()));
        // The next description likely holds as many: a scratch list of exactly that size
        // is then handed over whole.
        gathered = MapMeta::PropList();
        gathered.reserve(props->size());
    }
    meta.Props = std::move(props);
    return true;
}

bool ReadAny(std::string_view text, MapMeta& meta, MapMeta::PropList& gathered, std::string& why) {
    gathered.clear();
    MapSource map;
    const bool read = json::ReadJson(
        text,
        [&](json::Reader& r) {
            if (!r.At('{')) return r.WrongType("", "a JSON object");
            bool haveMap = false;
            if (!r.ReadObject([&](std::string_view key) {
                    if (key == "Map") {
                        haveMap = true;
                        return ReadMap(r, map);
                    }
                    if (key == "Props") return ReadProps(r, gathered);
                    return r.SkipValue();
                }))
                return false;
            if (!r.End("text after the end of the object")) return false;
            return haveMap || r.Fail("missing key \"Map\"");
        },
        why);
    if (!read) return false;
    meta.Map = std::move(map);
    meta.Props = std::make_shared<MapMeta::PropList>(std::make_move_iterator(gathered.begin()),
                                                     std::make_move_iterator(gathered.end()));
    return true;
}

}  // namespace detail

// For ID "a", Name "b" and no props the text is {"Map":{"ID":"a","Name":"b"},"Props":[]}, with no
// spaces or line breaks.
bool ToJson(const MapMeta& meta, std::string& text, std::string& why) {
    auto notUtf8 = [&](std::string_view field) {
        why = Format("{0} is not valid UTF-8 text", field);
        return false;
    };
    std::string out = "{\"Map\":{\"ID\":";
    if (!json::AppendString(out, meta.Map.ID)) return notUtf8("Map.ID");
    out += ",\"Name\":";
    if (!json::AppendString(out, meta.Map.Name)) return notUtf8("Map.Name");
    out += "},\"Props\":[";
    if (meta.Props) {
        for (size_t i = 0; i < meta.Props->size(); ++i) {
            const MapMeta::PropInfo& prop = (*meta.Props)[i];
            if (i) out += ',';
            out += "{\"Name\":";
            if (!json::AppendString(out, prop.Name)) return notUtf8(Format("Props[{0}].Name", i));
            out += ",\"Position\":";
            if (!AppendNumbers(out, prop.Position, i, "Position", why)) return false;
            out += ",\"Rotation\":";
            if (!AppendNumbers(out, prop.Rotation, i, "Rotation", why)) return false;
            out += ",\"Scale\":";
            if (!AppendNumbers(out, prop.Scale, i, "Scale", why)) return false;
            out += '}';
        }
    }
    out += "]}";
    text = std::move(out);
    return true;
}

bool FromJson(std::string_view text, MapMeta& meta, std::string& why) {
    // Props are gathered in a list kept from call to call, so that reading many descriptions
    // in a row does not grow a new list for each; the record gets a list of the exact size.
    thread_local MapMeta::PropList gathered;
    // The store's own files are read in the form they were written in, which needs no look
    // at keys or space; anything else, or anything wrong, is read as JSON in general, which
    // says what is wrong and where.
    return detail::ReadWritten(text, meta, gathered) || detail::ReadAny(text, meta, gathered, why);
}

}  // namespace SpatialMap_SparseSpatialMap
