// The module that holds every use of tinygltf: the program loads it the first time a scene
// asks for a model, so that runs without models never load tinygltf (nor stb).
#include "platform/engine/Module.h"
#include "platform/render/ModelReader.h"

#include <tiny_gltf.h>

#include <cstdint>
#include <cstring>

namespace retablo {
namespace {

// Nothing outside the file itself is read, and no picture is decoded.
bool NoImages(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
    // Reporting success lets the load go on with the picture left out; false would make tinygltf
    // refuse the model.
    return true;
}
bool NoFileExists(const std::string&, void*) { return false; }
std::string SamePath(const std::string& path, void*) { return path; }
bool NoFileRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
    if (err) *err = "it names another file (" + path + "); a model carries its buffers itself";
    return false;
}
bool NoFileWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// The bytes an accessor reads, checked against its buffer; none when they do not fit.
const unsigned char* AccessorData(const tinygltf::Model& m, int index, int componentType, int type, size_t& count,
                                  size_t& stride, std::string& why) {
    // tinygltf leaves an absent link at -1, and a file may also name an index past the end. Both
    // stop here.
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
        why = "an accessor that is not there";
        return nullptr;
    }
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    // A negative componentType matches any kind. Sparse accessors are refused because their
    // replacement values lie in other buffer views, which a plain walk over this one would miss.
    if ((componentType >= 0 && a.componentType != componentType) || a.type != type || a.sparse.isSparse) {
        why = "an accessor of another kind than its use";
        return nullptr;
    }
    // glTF allows an accessor without a view, meaning all zeros, but there would be no bytes to
    // point at, so such a model is refused.
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) {
        why = "an accessor without its buffer view";
        return nullptr;
    }
    const tinygltf::BufferView& v = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= m.buffers.size()) {
        why = "a buffer view without its buffer";
        return nullptr;
    }
    const std::vector<unsigned char>& data = m.buffers[static_cast<size_t>(v.buffer)].data;
    const int componentSize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    const int components = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    // Both helpers return -1 for a code they do not know, which must be caught before the casts
    // below turn it into a huge size.
    if (componentSize <= 0 || components <= 0) {
        why = "an accessor of no known kind";
        return nullptr;
    }
    const size_t element = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
    // A stride of zero means packed elements: a VEC3 of floats then advances 3 * 4 = 12 bytes.
    stride = v.byteStride ? v.byteStride : element;
    count = a.count;
    // This sum could wrap for huge offsets, so the checks below test the two offsets separately.
    const size_t start = v.byteOffset + a.byteOffset;
    // The view lies inside the buffer and the accessor's last element ends inside the view.
    const bool viewFits = v.byteOffset <= data.size() && v.byteLength <= data.size() - v.byteOffset;
    // Written with subtraction and division so that large values from the file cannot overflow.
    // With a 48-byte view, offset 0, element 12 and stride 16, (48 - 12) / 16 = 2, so count may be
    // at most 3: the third element ends at byte 44, while a fourth would end at 60.
    const bool fits = viewFits && stride >= element &&
                      (count == 0 || (a.byteOffset <= v.byteLength && element <= v.byteLength - a.byteOffset &&
                                      count - 1 <= (v.byteLength - a.byteOffset - element) / stride));
    if (!fits) {
        why = "an accessor that reads past its buffer";
        return nullptr;
    }
    return data.data() + start;
}

class Reader final : public ModelReader {
public:
    // Joins the triangles of the model's meshes into one position list and one index list. The
    // work goes into a local geometry that is moved to out at the very end, so a failed read
    // leaves out as it was.
    bool Read(const std::string& bytes, bool binary, size_t maxVertices, size_t maxIndices, ModelGeometry& out,
              std::string& why) override {
        tinygltf::TinyGLTF loader;
        loader.SetImageLoader(&NoImages, nullptr);
        loader.SetFsCallbacks({&NoFileExists, &SamePath, &NoFileRead, &NoFileWrite, nullptr});
        tinygltf::Model m;
        std::string err, warn;
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const bool ok = binary ? loader.LoadBinaryFromMemory(&m, &err, &warn, data, static_cast<unsigned>(bytes.size()))
                               : loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "");
        if (!ok) {
            // Only the first line of err is passed on; without a newline, find gives npos and
            // substr keeps the whole text.
            why = err.empty() ? "not a glTF model" : err.substr(0, err.find('\n'));
            return false;
        }
        ModelGeometry geometry;
        std::vector<float>& vertices = geometry.positions;
        std::vector<int>& triangles = geometry.triangles;
        // Meshes come straight from the model's list, not through its nodes, so node transforms
        // are not applied and a mesh used by several nodes appears once.
        for (const tinygltf::Mesh& gm : m.meshes) {
            for (const tinygltf::Primitive& p : gm.primitives) {
                // An unset mode is -1 in tinygltf and counts as triangles, glTF's default.
                // Primitives of other modes are skipped without an error.
                if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
                auto position = p.attributes.find("POSITION");
                if (position == p.attributes.end()) continue;
                size_t count = 0, stride = 0;
                const unsigned char* v =
                    AccessorData(m, position->second, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, count, stride, why);
                if (!v) return false;
                // The number of vertices already stored, at three floats each. It shifts this
                // primitive's indices into the joined list.
                const size_t base = vertices.size() / 3;
                // The subtraction cannot wrap: this same test has kept base within maxVertices for
                // the primitives before.
                if (count > maxVertices - base) {
                    why = "more than " + std::to_string(maxVertices) + " vertices";
                    return false;
                }
                for (size_t i = 0; i < count; ++i) {
                    float xyz[3];
                    // Copied rather than read through a float pointer, since the file's offsets
                    // need not be aligned for floats.
                    std::memcpy(xyz, v + i * stride, sizeof xyz);
                    vertices.insert(vertices.end(), xyz, xyz + 3);
                }
                if (p.indices < 0) {
                    // Without indices, each three vertices in a row form a triangle. Seven
                    // vertices give two triangles; the seventh stays in the positions unused.
                    for (size_t i = 0; i + 2 < count; i += 3)
                        for (size_t k = 0; k < 3; ++k) triangles.push_back(static_cast<int>(base + i + k));
                } else {
                    size_t n = 0, istride = 0;
                    // The accessor's own component type is passed back as the expected one,
                    // because three index widths are accepted and sorted out afterwards. An index
                    // past the accessors gives -1 here and is refused inside AccessorData.
                    const int kind = m.accessors.size() > static_cast<size_t>(p.indices) ? m.accessors[static_cast<size_t>(p.indices)].componentType : -1;
                    const unsigned char* ix = AccessorData(m, p.indices, kind, TINYGLTF_TYPE_SCALAR, n, istride, why);
                    if (!ix || (kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                                kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
                        if (ix) why = "indices that are not unsigned integers";
                        return false;
                    }
                    if (n > maxIndices - triangles.size()) {
                        why = "more than " + std::to_string(maxIndices) + " indices";
                        return false;
                    }
                    // Leftover indices that make no full triangle are dropped: with n = 8 only the
                    // first 6 are read.
                    for (size_t i = 0; i < n - n % 3; ++i) {
                        uint32_t index = 0;
                        const unsigned char* at = ix + i * istride;
                        if (kind == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) index = at[0];
                        else if (kind == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                            uint16_t s;
                            std::memcpy(&s, at, 2);
                            index = s;
                        } else std::memcpy(&index, at, 4);
                        // Tested against this primitive's own count before base is added, so it
                        // cannot reach another primitive's vertices. With base 100 and count 24,
                        // index 5 becomes 105 and index 24 is refused.
                        if (index >= count) {
                            why = "an index past the vertices";
                            return false;
                        }
                        triangles.push_back(static_cast<int>(base + index));
                    }
                }
            }
        }
        if (triangles.empty()) {
            why = "no triangles";
            return false;
        }
        // The whole model takes the first material's base colour, whichever material its
        // primitives name. Without materials, colored keeps its default.
        if (!m.materials.empty()) {
            const auto& f = m.materials.front().pbrMetallicRoughness.baseColorFactor;
            if (f.size() == 4) {
                geometry.colored = true;
                for (int i = 0; i < 4; ++i) geometry.color[i] = static_cast<float>(f[static_cast<size_t>(i)]);
            }
        }
        out = std::move(geometry);
        return true;
    }
};

}  // namespace
}  // namespace retablo

extern "C" RETABLO_MODULE_EXPORT retablo::ModelReader* retablo_model_module(int version) {
    // A caller built for another interface version gets null instead of an object whose methods
    // might not match.
    if (version != retablo::kModelReaderVersion) return nullptr;
    static retablo::Reader reader;
    return &reader;
}
