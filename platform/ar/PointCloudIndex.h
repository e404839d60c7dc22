#pragma once
// A spatial index over a map's point cloud for hit tests: which points lie within a small
// angle of a ray. A k-d tree (nanoflann) partitions the points; a query walks down only
// the cells whose bounding sphere can meet the cone around the ray.
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace retablo {

struct ViewFrustum;

class PointCloudIndex {
public:
    // Indexes points as they are now; the vector must outlive the index and not change.
    explicit PointCloudIndex(const std::vector<glm::vec3>& points);
    ~PointCloudIndex();
    PointCloudIndex(const PointCloudIndex&) = delete;
    PointCloudIndex& operator=(const PointCloudIndex&) = delete;

    size_t size() const;
    // Indices of the points within maxDegrees of the ray from origin along the unit vector
    // direction, in front of origin, nearest first.
    void Cone(const glm::vec3& origin, const glm::vec3& direction, float maxDegrees, std::vector<uint32_t>& out) const;
    // How many points inside the frustum accept takes, counting no further than enough. The
    // tree's cells wholly outside the frustum are passed over unseen, so a map out of view
    // costs a few cells, not a look at every point.
    int CountInFrustum(const ViewFrustum& frustum, const std::function<bool(const glm::vec3&)>& accept,
                       int enough) const;

private:
    struct Tree;
    std::unique_ptr<Tree> tree_;
};

// The same query by looking at every point: what the index must agree with.
void LinearCone(const std::vector<glm::vec3>& points, const glm::vec3& origin, const glm::vec3& direction,
                float maxDegrees, std::vector<uint32_t>& out);

}  // namespace retablo
