#include "platform/render/Mesh.h"

#include "platform/engine/Log.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <map>
#include <tuple>

namespace retablo {

Bounds Mesh::bounds() const {
    if (vertices.empty()) return {};
    glm::vec3 lo = vertices.front(), hi = vertices.front();
    for (const glm::vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    return {(lo + hi) * 0.5f, hi - lo};
}

bool Mesh::Valid(std::string* why) const {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (triangles.size() % 3 != 0) return fail(Format("{0} triangle indices is no multiple of 3", triangles.size()));
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size())
            return fail(Format("index {0} of triangle {1} is outside the {2} vertices", triangles[i], i / 3,
                               vertices.size()));
    return true;
}

glm::vec3 Mesh::TriangleNormal(size_t i) const {
    const glm::vec3& a = vertices[triangles[i * 3]];
    const glm::vec3& b = vertices[triangles[i * 3 + 1]];
    const glm::vec3& c = vertices[triangles[i * 3 + 2]];
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    return len > 1e-12f ? n / len : glm::vec3(0);
}

std::vector<std::array<int, 2>> Mesh::FeatureEdges() const {
    if (!Valid()) return {};
    // Vertices at the same place count as one, so that faces built of vertices of their own
    // still meet at their shared edges.
    std::map<std::tuple<float, float, float>, int> byPlace;
    std::vector<int> weld(vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
        weld[i] = byPlace.try_emplace({vertices[i].x, vertices[i].y, vertices[i].z}, static_cast<int>(i)).first->second;
    struct EdgeUse {
        std::array<int, 2> edge;
        std::vector<glm::vec3> normals;
    };
    std::map<std::pair<int, int>, EdgeUse> edges;
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        const glm::vec3 n = TriangleNormal(t);
        for (int k = 0; k < 3; ++k) {
            const int a = triangles[t * 3 + k], b = triangles[t * 3 + (k + 1) % 3];
            const int wa = weld[a], wb = weld[b];
            if (wa == wb) continue;
            auto& use = edges[{std::min(wa, wb), std::max(wa, wb)}];
            if (use.normals.empty()) use.edge = {a, b};
            use.normals.push_back(n);
        }
    }
    std::vector<std::array<int, 2>> out;
    for (auto& [key, use] : edges) {
        bool feature = use.normals.size() != 2;
        // Faces meeting at more than about 20 degrees show their edge.
        if (!feature) feature = glm::dot(use.normals[0], use.normals[1]) < 0.94f;
        if (feature) out.push_back(use.edge);
    }
    return out;
}

Mesh& Mesh::Cube() {
    static Mesh cube = [] {
        Mesh m("Cube");
        for (int i = 0; i < 8; ++i)
            m.vertices.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
        // Counter-clockwise from outside: -x, +x, -y, +y, -z, +z.
        m.triangles = {0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5, 0, 1, 5, 0, 5, 4,
                       2, 6, 7, 2, 7, 3, 0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6};
        return m;
    }();
    return cube;
}

Mesh& Mesh::Quad() {
    static Mesh quad = [] {
        Mesh m("Quad");
        m.vertices = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        m.triangles = {0, 2, 1, 0, 3, 2};
        return m;
    }();
    return quad;
}

Mesh& Mesh::Plane() {
    static Mesh plane = [] {
        Mesh m("Plane");
        m.vertices = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        m.triangles = {0, 2, 1, 0, 3, 2};
        return m;
    }();
    return plane;
}

Color MeshRenderer::color() const { return sharedMaterial ? sharedMaterial->color : kDefaultColor; }

RETABLO_CLASS(MeshFilter, Component) { c.Field("sharedMesh", &MeshFilter::sharedMesh); }

RETABLO_CLASS(MeshRenderer, Behaviour) { c.Field("sharedMaterial", &MeshRenderer::sharedMaterial); }

RETABLO_CLASS(Outline, Behaviour) {
    c.Field("outlineColor", &Outline::outlineColor);
    c.Field("outlineWidth", &Outline::outlineWidth);
}

}  // namespace retablo
