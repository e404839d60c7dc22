#pragma once
// Mesh geometry: a mesh is a shared asset of vertices and triangles in its object's local
// space, and a MeshFilter gives an object its mesh. What draws a mesh is the renderer's
// (render/Mesh.h); what collides with one, the physics world's.
#include "platform/engine/Engine.h"

#include <glm/vec3.hpp>

#include <array>
#include <vector>

namespace retablo {

// An axis-aligned box.
struct Bounds {
    glm::vec3 center{0, 0, 0};
    glm::vec3 size{0, 0, 0};
    glm::vec3 min() const { return center - size * 0.5f; }
    glm::vec3 max() const { return center + size * 0.5f; }
    bool operator==(const Bounds&) const = default;
};

class Mesh : public Asset {
public:
    explicit Mesh(std::string name = "Mesh") : Asset(std::move(name)) {}

    std::vector<glm::vec3> vertices;
    // Three vertex indices a triangle, counter-clockwise seen from the side it faces.
    std::vector<int> triangles;

    // The box around every vertex; empty at the origin for a mesh without vertices.
    Bounds bounds() const;
    // False, with why, when an index is out of range or the index count is no multiple of 3.
    bool Valid(std::string* why = nullptr) const;
    // The face normal of triangle i (unit length; zero for a degenerate one).
    glm::vec3 TriangleNormal(size_t i) const;
    // The edges an outline draws: those of one triangle only, and those between two that
    // meet at an angle. The diagonals of flat faces are left out. Pairs of vertex indices.
    std::vector<std::array<int, 2>> FeatureEdges() const;

    // Shared primitives, centred on the origin: a cube of side 1, a quad of side 1 in the
    // xy plane facing -z, and a plane of side 10 in the xz plane facing up. The round ones
    // fit the unit cube about the up axis, so that a prop standing on a point is raised by
    // half its height: a sphere of diameter 1, a cylinder of diameter and height 1, and a
    // capsule of diameter 0.5 and height 1.
    static Mesh& Cube();
    static Mesh& Quad();
    static Mesh& Plane();
    static Mesh& Sphere();
    static Mesh& Cylinder();
    static Mesh& Capsule();
};

class MeshFilter : public Component {
public:
    Ref<Mesh> sharedMesh;
    Mesh* mesh() const { return sharedMesh.get(); }
};

}  // namespace retablo
