#pragma once
// What the program asks of tinygltf, behind the interface of the module that holds every use
// of it (libretablo_model.so, loaded the first time a scene asks for a model: see
// platform/engine/Module.h). Only this header is shared between the two; it must stay plain
// C++ so both sides agree on it (bump kModelReaderVersion with any change).
#include <cstddef>
#include <string>
#include <vector>

namespace retablo {

inline constexpr int kModelReaderVersion = 1;

struct ModelGeometry {
    std::vector<float> positions;  // x, y, z of each vertex
    std::vector<int> triangles;    // three vertex indices each
    bool colored = false;          // the first material's base colour, when the file has one
    float color[4] = {0, 0, 0, 0};
};

class ModelReader {
public:
    // Every triangle primitive of every mesh in a glTF file (JSON, or the binary .glb when
    // `binary`), read from its bytes alone: buffers as data URIs or the .glb's own chunk,
    // never another file, and no image decoded. False, with why (one line), for a file that
    // is damaged or hostile, has no triangles or more vertices or indices than the bounds.
    virtual bool Read(const std::string& bytes, bool binary, size_t maxVertices, size_t maxIndices, ModelGeometry& out,
                      std::string& why) = 0;

protected:
    ~ModelReader() = default;
};

// The module, loaded on first call; throws ModuleError when it cannot be loaded.
ModelReader& LoadModelReader();

}  // namespace retablo
