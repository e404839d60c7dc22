/*
 * Measures and checks triangle meshes, finds the edges an outline needs, and builds the shared
 * primitives. The round primitives come from Lathe, which turns a profile made by Arc or listed
 * outright, while the cube, quad and plane name their triangles directly. Each primitive is built
 * at its first request and handed out by reference, so a change made through one caller shows for
 * all. TriangleNormal indexes without checking, which is why FeatureEdges asks Valid first.
 */
#include "platform/engine/Mesh.h"

#include "platform/engine/Log.h"
#include "platform/engine/Registry.h"

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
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

// The first fault found is the one reported, and why is left as it was when the mesh is valid. A
// mesh with no triangles passes.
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
    // The winding decides the side: the quad's first triangle (0, 2, 1) gives (1, 1, 0) x (1, 0,
    // 0) = (0, 0, -1), so it faces -z.
    const glm::vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    // Corners in one line or at one place give a length near zero, and dividing by it would yield
    // no usable direction.
    return len > 1e-12f ? n / len : glm::vec3(0);
}

std::vector<std::array<int, 2>> Mesh::FeatureEdges() const {
    if (!Valid()) return {};
    // Vertices at the same place count as one, so that faces built of vertices of their own
    // still meet at their shared edges.
    std::map<std::tuple<float, float, float>, int> byPlace;
    // Maps each vertex to the first one at its place. Places must match exactly; vertices a
    // rounding error apart stay separate.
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
            // The smaller welded index comes first in the key, because neighbouring faces run
            // along their shared edge in opposite directions. The edge itself keeps the mesh's own
            // indices from its first use.
            auto& use = edges[{std::min(wa, wb), std::max(wa, wb)}];
            if (use.normals.empty()) use.edge = {a, b};
            use.normals.push_back(n);
        }
    }
    std::vector<std::array<int, 2>> out;
    for (auto& [key, use] : edges) {
        // An edge of one triangle is a border, and one of three or more has no single angle, so
        // both are kept. On the cube, a face's diagonal has two equal normals (dot 1) and is
        // dropped, while the sides meet at dot 0 and stay.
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
        // Bits 0, 1 and 2 of i choose the sides in x, y and z, so vertex 5 is (0.5, -0.5, 0.5).
        // The triangle list relies on this numbering.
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

namespace {

// Turns a profile of (radius, height) points, from the bottom up, about the up axis; a
// point of radius 0 is a pole. Faces point outward.
Mesh Lathe(const char* name, const std::vector<glm::vec2>& profile, int segments = 16) {
    Mesh m(name);
    std::vector<std::vector<int>> rings;
    for (const glm::vec2& p : profile) {
        std::vector<int> ring;
        // A pole is a single vertex, found by exact comparison with 0.
        const int count = p.x == 0 ? 1 : segments;
        for (int j = 0; j < count; ++j) {
            const float a = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
            ring.push_back(static_cast<int>(m.vertices.size()));
            m.vertices.push_back({p.x * std::cos(a), p.y, p.x * std::sin(a)});
        }
        rings.push_back(std::move(ring));
    }
    // Wraps from the last vertex of a ring to its first, and gives a pole's only vertex for every
    // j.
    auto at = [](const std::vector<int>& ring, int j) { return ring[static_cast<size_t>(j) % ring.size()]; };
    for (size_t i = 0; i + 1 < rings.size(); ++i) {
        const auto &lower = rings[i], &upper = rings[i + 1];
        for (int j = 0; j < segments; ++j) {
            const int a = at(lower, j), b = at(lower, j + 1), c = at(upper, j + 1), d = at(upper, j);
            // Each step round a band makes two triangles, but next to a pole c == d or a == b, and
            // the collapsed one is left out. With 16 segments a band has 32 triangles, or 16 at a
            // pole.
            if (lower.size() > 1 || upper.size() > 1) {
                if (c != d) m.triangles.insert(m.triangles.end(), {a, d, c});
                if (a != b) m.triangles.insert(m.triangles.end(), {a, c, b});
            }
        }
    }
    return m;
}

// A half circle's profile from angle `from` to `to` (radians from the equator), centred at y.
void Arc(std::vector<glm::vec2>& profile, float radius, float y, float from, float to, int steps) {
    for (int i = 0; i <= steps; ++i) {
        const float a = from + (to - from) * static_cast<float>(i) / static_cast<float>(steps);
        // In floating point the cosine of a quarter turn comes out tiny rather than 0, and Lathe
        // would then build a full ring where the pole belongs.
        profile.push_back({std::abs(std::cos(a)) < 1e-6f ? 0.f : radius * std::cos(a), y + radius * std::sin(a)});
    }
}

}  // namespace

Mesh& Mesh::Sphere() {
    static Mesh sphere = [] {
        std::vector<glm::vec2> profile;
        // Eight steps from the lower pole to the upper give nine profile points: two poles and
        // seven rings.
        Arc(profile, 0.5f, 0, -glm::half_pi<float>(), glm::half_pi<float>(), 8);
        return Lathe("Sphere", profile);
    }();
    return sphere;
}

Mesh& Mesh::Cylinder() {
    static Mesh cylinder = Lathe("Cylinder", {{0, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {0, 0.5f}});
    return cylinder;
}

Mesh& Mesh::Capsule() {
    static Mesh capsule = [] {
        std::vector<glm::vec2> profile;
        // Two quarter arcs centred at heights -0.25 and 0.25 reach from -0.5 to 0.5. The straight
        // side needs no points of its own: Lathe joins the end of the first arc to the start of
        // the second.
        Arc(profile, 0.25f, -0.25f, -glm::half_pi<float>(), 0, 4);
        Arc(profile, 0.25f, 0.25f, 0, glm::half_pi<float>(), 4);
        return Lathe("Capsule", profile);
    }();
    return capsule;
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

RETABLO_CLASS(MeshFilter, Component) { c.Field("sharedMesh", &MeshFilter::sharedMesh); }

}  // namespace retablo
