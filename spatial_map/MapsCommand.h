#pragma once
// `retablo maps`: lists the map descriptions stored in a data folder, without running a scene.
#include <iosfwd>
#include <string>

namespace SpatialMap_SparseSpatialMap {

// Writes one line per readable description to out, in the store's order:
// "ID<TAB>NAME<TAB>N props", control characters escaped, or with json each description's
// JSON text. Each file that cannot be read, and anything in the store's place that is not a
// file (a folder, a link, a pipe), goes to err as "PATH: why". Returns 2 when out could not
// be written, else 1 when anything was reported, else 0; an empty or missing store is not an
// error. Nothing in dataDir is changed.
int RunMapsCommand(const std::string& dataDir, bool json, std::ostream& out, std::ostream& err);

}  // namespace SpatialMap_SparseSpatialMap
