// The descriptor index against brute force: the same nearest rows, the same ratio tests.
#include "modules/vision/HammingIndex.h"
#include "tests/CaseName.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>

namespace retablo::vision {
namespace {

using Descriptor = std::array<uint8_t, HammingIndex::kBytes>;

int Distance(const Descriptor& a, const Descriptor& b) {
    int d = 0;
    for (size_t i = 0; i < a.size(); ++i) d += __builtin_popcount(unsigned(a[i] ^ b[i]));
    return d;
}

// Each query against every row of each wanted group, in order: the first of the nearest rows,
// kept when within maxDistance and nearer than ratio times the nearest of the other rows.
std::vector<std::vector<std::pair<int, int>>> Brute(const std::vector<Descriptor>& queries,
                                                    const std::vector<std::vector<Descriptor>>& groups,
                                                    const std::vector<uint8_t>& wanted, int maxDistance, double ratio) {
    std::vector<std::vector<std::pair<int, int>>> out(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        if (!wanted[g]) continue;
        for (size_t q = 0; q < queries.size(); ++q) {
            int best = -1, bestDistance = 1 << 30, second = 1 << 30;
            for (size_t r = 0; r < groups[g].size(); ++r) {
                const int d = Distance(queries[q], groups[g][r]);
                if (d < bestDistance) second = bestDistance, bestDistance = d, best = int(r);
                else second = std::min(second, d);
            }
            if (best >= 0 && bestDistance <= maxDistance && bestDistance < ratio * second) out[g].emplace_back(int(q), best);
        }
    }
    return out;
}

struct Case {
    std::string name;
    std::vector<int> sizes;  // rows of each group
    int maxDistance;
    double ratio;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HammingIndexCase : public ::testing::TestWithParam<Case> {};

// Groups of every size a block can take (one row, a word's worth and one more, a whole block
// and one more); the tracker's thresholds, and thresholds under which every row or only close
// ones can decide.
INSTANTIATE_TEST_SUITE_P(Thresholds, HammingIndexCase,
                         ::testing::Values(Case{"tracker", {1, 63, 64, 65, 128, 129, 256, 257, 700}, 64, 0.85},
                                           Case{"every_row_decides", {300, 40}, 256, 1.0},
                                           Case{"close_only", {500, 2}, 20, 0.5},
                                           Case{"nothing_near_enough", {100}, -1, 0.85}),
                         testing::ByName());

TEST_P(HammingIndexCase, FindsWhatBruteForceFinds) {
    const Case& c = GetParam();
    std::mt19937 rng(7);
    auto random = [&] {
        Descriptor d;
        for (auto& b : d) b = uint8_t(rng());
        return d;
    };
    auto flipped = [&](Descriptor d, int flips) {
        for (; flips > 0; --flips) {
            const unsigned bit = rng() % 256;
            d[bit / 8] ^= uint8_t(1u << (bit % 8));
        }
        return d;
    };
    // Rows come in families of a few alike (as a picture's corners seen in its tilted views
    // are), so that a query's second nearest often lies close behind its nearest and decides
    // its ratio test; a quarter of the families have most of their bits set.
    std::vector<std::vector<Descriptor>> groups;
    std::vector<Descriptor> all;
    for (int n : c.sizes) {
        auto& g = groups.emplace_back();
        while (int(g.size()) < n) {
            Descriptor base = random();
            if (rng() % 4 == 0)
                for (auto& b : base) b |= uint8_t(rng() | rng());
            g.push_back(base);
            for (int k = int(rng() % 4); k > 0 && int(g.size()) < n; --k) g.push_back(flipped(base, 5 + int(rng() % 40)));
        }
        // A row given twice: a query near it has two nearest rows, and no ratio test passes.
        if (n > 10) g[size_t(n) - 1] = g[3];
        all.insert(all.end(), g.begin(), g.end());
    }
    groups.back().push_back(Descriptor{});  // a row with no bits set
    all.push_back(groups.back().back());
    std::vector<Descriptor> queries;
    for (int q = 0; q < 800; ++q) queries.push_back(q % 4 ? flipped(all[rng() % all.size()], int(rng() % 70)) : random());
    queries.push_back(Descriptor{});
    Descriptor ones;
    ones.fill(0xff);
    queries.push_back(ones);

    HammingIndex index;
    for (const auto& g : groups) index.AddGroup(g[0].data(), int(g.size()));
    ASSERT_EQ(index.groups(), int(groups.size()));
    std::vector<uint8_t> wanted(groups.size(), 1);
    if (groups.size() > 2) wanted[1] = 0;
    std::vector<std::vector<HammingIndex::Match>> found(5);  // lists left from before are emptied
    found[0].push_back({1, 2});
    index.Search(queries[0].data(), int(queries.size()), sizeof(Descriptor), wanted, c.maxDistance, c.ratio, found);

    const auto expected = Brute(queries, groups, wanted, c.maxDistance, c.ratio);
    ASSERT_EQ(found.size(), groups.size());
    size_t matches = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        std::vector<std::pair<int, int>> got;
        for (const auto& m : found[g]) got.emplace_back(m.query, m.row);
        EXPECT_EQ(got, expected[g]) << "group " << g << " of " << groups[g].size() << " rows";
        matches += got.size();
    }
    if (c.maxDistance >= 0) {
        EXPECT_GT(matches, 20u) << "the case should hold matches to compare";
    }
}

}  // namespace
}  // namespace retablo::vision
