#include "platform/render/Model.h"

#include "platform/engine/Log.h"
#include "platform/engine/Reset.h"
#include "platform/render/Art.h"

#include <tiny_gltf.h>

#include <cstring>
#include <map>
#include <memory>
#include <optional>

namespace retablo {
namespace {

struct Loaded {
    std::unique_ptr<Mesh> mesh;
    Model model;
};
std::map<std::string, std::optional<Loaded>, std::less<>>& Models() {
    static std::map<std::string, std::optional<Loaded>, std::less<>> models;
    return models;
}
const bool kResets = RegisterReset(Service::Models, [] { Models().clear(); });

// Nothing outside the file itself is read, and no picture is decoded.
bool NoImages(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*) {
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
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
        why = "an accessor that is not there";
        return nullptr;
    }
    const tinygltf::Accessor& a = m.accessors[static_cast<size_t>(index)];
    if ((componentType >= 0 && a.componentType != componentType) || a.type != type || a.sparse.isSparse) {
        why = "an accessor of another kind than its use";
        return nullptr;
    }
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
    if (componentSize <= 0 || components <= 0) {
        why = "an accessor of no known kind";
        return nullptr;
    }
    const size_t element = static_cast<size_t>(componentSize) * static_cast<size_t>(components);
    stride = v.byteStride ? v.byteStride : element;
    count = a.count;
    const size_t start = v.byteOffset + a.byteOffset;
    // The view lies inside the buffer and the accessor's last element ends inside the view.
    const bool viewFits = v.byteOffset <= data.size() && v.byteLength <= data.size() - v.byteOffset;
    const bool fits = viewFits && stride >= element &&
                      (count == 0 || (a.byteOffset <= v.byteLength && element <= v.byteLength - a.byteOffset &&
                                      count - 1 <= (v.byteLength - a.byteOffset - element) / stride));
    if (!fits) {
        why = "an accessor that reads past its buffer";
        return nullptr;
    }
    return data.data() + start;
}

std::optional<Loaded> Load(const std::string& name) {
    std::string bytes, why, path = "Models/" + name + ".gltf";
    bool binary = false;
    if (!ReadArtFile(path, kArtMaxFileBytes, bytes, why) && why == "no such file") {
        path = "Models/" + name + ".glb";
        binary = true;
        if (!ReadArtFile(path, kArtMaxFileBytes, bytes, why)) why = why == "no such file" ? "no such model (.gltf or .glb)" : why;
        else why.clear();
    }
    if (!why.empty()) {
        WarnArtOnce(path, why);
        return std::nullopt;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(&NoImages, nullptr);
    loader.SetFsCallbacks({&NoFileExists, &SamePath, &NoFileRead, &NoFileWrite, nullptr});
    tinygltf::Model m;
    std::string err, warn;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const bool ok = binary ? loader.LoadBinaryFromMemory(&m, &err, &warn, data, static_cast<unsigned>(bytes.size()))
                           : loader.LoadASCIIFromString(&m, &err, &warn, bytes.data(), static_cast<unsigned>(bytes.size()), "");
    if (!ok) {
        WarnArtOnce(path, err.empty() ? "not a glTF model" : err.substr(0, err.find('\n')));
        return std::nullopt;
    }
    Loaded out{std::make_unique<Mesh>("Model " + name), {}};
    Mesh& mesh = *out.mesh;
    for (const tinygltf::Mesh& gm : m.meshes) {
        for (const tinygltf::Primitive& p : gm.primitives) {
            if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != -1) continue;
            auto position = p.attributes.find("POSITION");
            if (position == p.attributes.end()) continue;
            size_t count = 0, stride = 0;
            const unsigned char* v =
                AccessorData(m, position->second, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, count, stride, why);
            if (!v) {
                WarnArtOnce(path, why);
                return std::nullopt;
            }
            const size_t base = mesh.vertices.size();
            if (count > kModelMaxVertices - base) {
                WarnArtOnce(path, Format("more than {0} vertices", kModelMaxVertices));
                return std::nullopt;
            }
            for (size_t i = 0; i < count; ++i) {
                float xyz[3];
                std::memcpy(xyz, v + i * stride, sizeof xyz);
                mesh.vertices.push_back({xyz[0], xyz[1], xyz[2]});
            }
            if (p.indices < 0) {
                for (size_t i = 0; i + 2 < count; i += 3)
                    for (size_t k = 0; k < 3; ++k) mesh.triangles.push_back(static_cast<int>(base + i + k));
            } else {
                size_t n = 0, istride = 0;
                const int kind = m.accessors.size() > static_cast<size_t>(p.indices) ? m.accessors[static_cast<size_t>(p.indices)].componentType : -1;
                const unsigned char* ix = AccessorData(m, p.indices, kind, TINYGLTF_TYPE_SCALAR, n, istride, why);
                if (!ix || (kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                            kind != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)) {
                    WarnArtOnce(path, ix ? "indices that are not unsigned integers" : why);
                    return std::nullopt;
                }
                if (n > kModelMaxIndices - mesh.triangles.size()) {
                    WarnArtOnce(path, Format("more than {0} indices", kModelMaxIndices));
                    return std::nullopt;
                }
                for (size_t i = 0; i < n - n % 3; ++i) {
                    uint32_t index = 0;
                    const unsigned char* at = ix + i * istride;
                    if (kind == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) index = at[0];
                    else if (kind == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                        uint16_t s;
                        std::memcpy(&s, at, 2);
                        index = s;
                    } else std::memcpy(&index, at, 4);
                    if (index >= count) {
                        WarnArtOnce(path, "an index past the vertices");
                        return std::nullopt;
                    }
                    mesh.triangles.push_back(static_cast<int>(base + index));
                }
            }
        }
    }
    if (mesh.triangles.empty()) {
        WarnArtOnce(path, "no triangles");
        return std::nullopt;
    }
    if (!m.materials.empty()) {
        const auto& f = m.materials.front().pbrMetallicRoughness.baseColorFactor;
        if (f.size() == 4) out.model.color = {static_cast<float>(f[0]), static_cast<float>(f[1]), static_cast<float>(f[2]), static_cast<float>(f[3])};
    }
    out.model.mesh = out.mesh.get();
    return out;
}

}  // namespace

const Model* ArtModel(std::string_view name) {
    auto& models = Models();
    auto it = models.find(name);
    if (it == models.end()) it = models.emplace(std::string(name), Load(std::string(name))).first;
    return it->second ? &it->second->model : nullptr;
}

bool AddModel(GameObject& object, std::string_view name) {
    const Model* model = ArtModel(name);
    if (!model) return false;
    auto* filter = object.GetComponent<MeshFilter>();
    (filter ? *filter : object.AddComponent<MeshFilter>()).sharedMesh = Ref<Mesh>(*model->mesh);
    auto* renderer = object.GetComponent<MeshRenderer>();
    if (!renderer) renderer = &object.AddComponent<MeshRenderer>();
    renderer->sharedMaterial = Ref<Material>(Resources::Make<Material>("Model " + std::string(name), model->color));
    return true;
}

}  // namespace retablo
