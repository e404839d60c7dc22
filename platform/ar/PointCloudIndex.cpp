/*
 * Answers cone and frustum queries over a point cloud by walking a k-d tree from its root box.
 * Each step narrows the box for a child and drops the branch when the query's MayMeet rules the
 * box out; points in the leaves that remain get the exact test. Cone gathers hits with their
 * squared distances and sorts them, while CountInFrustum stops as soon as it has enough.
 * LinearCone applies the same cone test with no tree.
 */
#include "platform/ar/PointCloudIndex.h"

#include "platform/ar/World.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>
#include <nanoflann.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace retablo {
namespace {

struct Cloud {
    const std::vector<glm::vec3>& points;
    size_t kdtree_get_point_count() const { return points.size(); }
    float kdtree_get_pt(size_t i, size_t dim) const { return points[i][static_cast<int>(dim)]; }
    template <class Box>
    bool kdtree_get_bbox(Box&) const {
        // False makes nanoflann work out the bounding box from the points itself.
        return false;
    }
};

using KdTree = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, Cloud>, Cloud, 3, uint32_t>;

struct ConeQuery {
    glm::vec3 origin, direction, inverse;  // inverse: 1 / direction, axis by axis
    float tanAngle, cos2;
    const std::vector<glm::vec3>* points;
    std::vector<std::pair<float, uint32_t>>* hits;

    // d2: the squared distance from the origin, by which hits are ordered.
    bool Holds(const glm::vec3& p, float& d2) const {
        const glm::vec3 v = p - origin;
        const float t = glm::dot(v, direction);
        d2 = glm::dot(v, v);
        // Comparing squares avoids a root and a division, but loses the sign of t, so t > 0 must
        // reject points behind the origin. With direction (0,0,1), cos2 0.25 and v (1,0,1), t is 1
        // and d2 is 2: 1 >= 0.5 holds.
        return t > 0 && t * t >= d2 * cos2;
    }
    // Whether a cell can hold points in the cone. A point of the cell inside the cone lies
    // within the cone's radius at the cell's far side, R, of the ray, so the ray passes
    // through the cell grown by R on every side: a cell the ray misses so grown is passed
    // over. (Tighter than a sphere round the cell, and never wrong.)
    bool MayMeet(const glm::vec3& lo, const glm::vec3& hi) const {
        const glm::vec3 centre = (lo + hi) * 0.5f;
        // Distance to the centre plus half the diagonal: no point of the cell is farther from the
        // origin. The small factor and addend in grow leave room for rounding.
        const float far = glm::length(centre - origin) + glm::length(hi - lo) * 0.5f;
        const float grow = far * tanAngle * 1.001f + 1e-5f;
        // Starting at 0 rather than minus infinity makes a box wholly behind the origin count as
        // missed.
        float enter = 0, exit = std::numeric_limits<float>::infinity();
        for (int a = 0; a < 3; ++a) {
            const float l = lo[a] - grow - origin[a], h = hi[a] + grow - origin[a];
            // A ray parallel to this pair of planes has an infinite inverse, and 0 times infinity
            // would be NaN. It meets the slab only if the origin already lies between the planes.
            if (direction[a] == 0) {
                if (l > 0 || h < 0) return false;
                continue;
            }
            float t0 = l * inverse[a], t1 = h * inverse[a];
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            exit = std::min(exit, t1);
            if (enter > exit) return false;
        }
        return true;
    }
};

}  // namespace

// The tree refers to cloud, so cloud must be declared, and thus built, first.
struct PointCloudIndex::Tree {
    Cloud cloud;
    KdTree tree;
    // The points in the tree's order, so that a cell's points are read one after another
    // rather than each from wherever it lies in the cloud.
    std::vector<glm::vec3> ordered;
    explicit Tree(const std::vector<glm::vec3>& points)
        : cloud{points}, tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(32)) {
        ordered.reserve(tree.vAcc.size());
        for (const auto i : tree.vAcc) ordered.push_back(points[i]);
    }

    // The box of a node is handed down rather than read from it. If x runs 0 to 10 with divlow 4
    // and divhigh 6, child1 gets 0 to 4 and child2 gets 6 to 10; the empty gap is left out of
    // both.
    void Walk(const KdTree::Node* node, glm::vec3 lo, glm::vec3 hi, const ConeQuery& q) const {
        if (!q.MayMeet(lo, hi)) return;
        if (!node->child1 && !node->child2) {
            for (auto i = node->node_type.lr.left; i < node->node_type.lr.right; ++i) {
                float t;
                // ordered and vAcc share positions, so vAcc[i] turns a tree position back into an
                // index of the caller's vector.
                if (q.Holds(ordered[i], t)) q.hits->emplace_back(t, tree.vAcc[i]);
            }
            return;
        }
        const int axis = node->node_type.sub.divfeat;
        glm::vec3 hi1 = hi, lo2 = lo;
        hi1[axis] = node->node_type.sub.divlow;
        lo2[axis] = node->node_type.sub.divhigh;
        Walk(node->child1, lo, hi1, q);
        Walk(node->child2, lo2, hi, q);
    }

    struct Count {
        const ViewFrustum& frustum;
        const std::function<bool(const glm::vec3&)>& accept;
        int enough;
        int found = 0;
    };
    // False once enough are found.
    bool Walk(const KdTree::Node* node, glm::vec3 lo, glm::vec3 hi, Count& c) const {
        if (!c.frustum.MayMeet(lo, hi)) return true;
        if (!node->child1 && !node->child2) {
            for (auto i = node->node_type.lr.left; i < node->node_type.lr.right; ++i) {
                const glm::vec3& p = ordered[i];
                // The order matters: accept is asked only about points inside the frustum, and
                // only accepted points raise the count.
                if (c.frustum.Contains(p) && c.accept(p) && ++c.found >= c.enough) return false;
            }
            return true;
        }
        const int axis = node->node_type.sub.divfeat;
        glm::vec3 hi1 = hi, lo2 = lo;
        hi1[axis] = node->node_type.sub.divlow;
        lo2[axis] = node->node_type.sub.divhigh;
        // A false from the first child skips the second and passes up through every caller, ending
        // the whole walk.
        return Walk(node->child1, lo, hi1, c) && Walk(node->child2, lo2, hi, c);
    }
};

PointCloudIndex::PointCloudIndex(const std::vector<glm::vec3>& points) : tree_(std::make_unique<Tree>(points)) {}
PointCloudIndex::~PointCloudIndex() = default;

size_t PointCloudIndex::size() const { return tree_->cloud.points.size(); }

void PointCloudIndex::Cone(const glm::vec3& origin, const glm::vec3& direction, float maxDegrees,
                           std::vector<uint32_t>& out) const {
    out.clear();
    const KdTree& t = tree_->tree;
    // An empty cloud leaves no root node and no box to start from.
    if (!t.root_node) return;
    std::vector<std::pair<float, uint32_t>> hits;
    const float a = glm::radians(maxDegrees);
    // The squared cosine and the tangent describe the cone only for angles below 90 degrees, and
    // Holds relies on direction having unit length.
    const ConeQuery q{origin, direction, 1.f / direction, std::tan(a), std::cos(a) * std::cos(a), &tree_->cloud.points,
                      &hits};
    const auto& box = t.root_bbox;
    tree_->Walk(t.root_node, {box[0].low, box[1].low, box[2].low}, {box[0].high, box[1].high, box[2].high}, q);
    // Pairs compare by squared distance, then by index, so points equally far away come out in
    // index order.
    std::sort(hits.begin(), hits.end());
    out.reserve(hits.size());
    for (auto& h : hits) out.push_back(h.second);
}

int PointCloudIndex::CountInFrustum(const ViewFrustum& frustum, const std::function<bool(const glm::vec3&)>& accept,
                                    int enough) const {
    const KdTree& t = tree_->tree;
    // The walk compares after counting, so without this check an enough of 0 could still return 1.
    if (!t.root_node || enough <= 0) return 0;
    Tree::Count c{frustum, accept, enough};
    const auto& box = t.root_bbox;
    tree_->Walk(t.root_node, {box[0].low, box[1].low, box[2].low}, {box[0].high, box[1].high, box[2].high}, c);
    return c.found;
}

void LinearCone(const std::vector<glm::vec3>& points, const glm::vec3& origin, const glm::vec3& direction,
                float maxDegrees, std::vector<uint32_t>& out) {
    out.clear();
    const float c = std::cos(glm::radians(maxDegrees)), cos2 = c * c;
    std::vector<std::pair<float, uint32_t>> hits;
    for (uint32_t i = 0; i < points.size(); ++i) {
        const glm::vec3 v = points[i] - origin;
        const float t = glm::dot(v, direction), d2 = glm::dot(v, v);
        // The same arithmetic as ConeQuery::Holds, followed by the same sort of pairs, so that the
        // two results can be compared element by element.
        if (t > 0 && t * t >= d2 * cos2) hits.emplace_back(d2, i);
    }
    std::sort(hits.begin(), hits.end());
    for (auto& h : hits) out.push_back(h.second);
}

}  // namespace retablo
