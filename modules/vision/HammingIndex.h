#pragma once
// Nearest neighbours among 256-bit binary descriptors (ORB's), exact, in groups (one a
// target): for each query descriptor and each group searched, the group's nearest row if it
// lies within a distance and nearer than a share of the group's second nearest (the ratio
// test).
//
// Comparing every query with every row is most of a search's time, so the rows are kept
// "bit-sliced": a block of up to 256 rows stores, for each of the 256 bit positions, one
// 256-bit word whose bit j is that bit of row j. A query counts the bits it shares with all
// the block's rows at once, adding with carry-save adders only the words of the bits it has
// set (about half), and from that count and each row's own number of bits tells which rows
// lie within the distance; only those few are measured one by one. A row farther than that
// can still decide a ratio test as the second nearest, but only of a nearest row that lies
// within the distance and no nearer than the ratio times the distance, with no other row
// within the distance: only such a query is counted again, against rows as far as a second
// nearest can lie and still decide (beyond that, any nearest within the distance passes).
// So it is the plain brute-force answer: the nearest row, the first of equally near ones,
// against the distance of the second nearest.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

namespace retablo::vision {

class HammingIndex {
public:
    static constexpr int kBytes = 32;

    // A query's match in one group: the row's index in its group.
    struct Match {
        int query, row;
    };

    // Adds a group of count rows of kBytes bytes each, one after the other; groups are
    // numbered in the order they are added.
    void AddGroup(const uint8_t* rows, int count) {
        Group g;
        for (int start = 0; start < count; start += kBlockRows) {
            const int n = std::min(kBlockRows, count - start);
            Block& b = g.blocks.emplace_back();
            b.first = start;
            // A block of few rows is counted with narrower words (its planes still kStride
            // words apart, so that a query's list of planes serves every block).
            b.words = n > 128 ? 4 : n > 64 ? 2 : 1;
            b.planes.assign(size_t(kPlanes) * kStride, 0);
            auto set = [&](int plane, int j) { b.planes[size_t(plane) * kStride + size_t(j / 64)] |= uint64_t(1) << (j % 64); };
            for (int j = 0; j < n; ++j) {
                Row& r = b.rows.emplace_back();
                std::memcpy(r.data(), rows + size_t(start + j) * kBytes, kBytes);
                for (int bit = 0; bit < 256; ++bit)
                    if (r[size_t(bit / 64)] >> (bit % 64) & 1) set(bit, j);
                const int spare = 256 - Bits(r);
                for (int bit = 0; bit < 9; ++bit)
                    if (spare >> bit & 1) set(kSpare + bit, j);
                b.valid[size_t(j / 64)] |= uint64_t(1) << (j % 64);
            }
        }
        groups_.push_back(std::move(g));
    }

    int groups() const { return int(groups_.size()); }

    // For each group whose wanted[] is set, out[group] gets the queries (count of them, kBytes
    // bytes each, stride bytes apart) whose nearest row in the group is within maxDistance
    // and nearer than ratio times the second nearest, in query order; other groups' lists are
    // left empty.
    void Search(const uint8_t* queries, int count, size_t stride, const std::vector<uint8_t>& wanted, int maxDistance,
                double ratio, std::vector<std::vector<Match>>& out) const {
        for (auto& m : out) m.clear();
        out.resize(groups_.size());
        if (!(ratio > 0) || maxDistance < 0) return;
        // Rows farther than this cannot decide a ratio test for a nearest row within
        // maxDistance: as a second nearest they let any such row pass.
        int decisive = std::min(maxDistance, 256);
        while (decisive < 256 && !(maxDistance < ratio * (decisive + 1))) ++decisive;
        SearchAll(*this, queries, count, stride, wanted, maxDistance, ratio, decisive, out);
    }

private:
    static constexpr int kBlockRows = 256;
    // A plane a bit; one of zeros that pads a query's list of bits; and nine that hold each
    // row's spare bits (256 less the bits it has set), bit by bit.
    static constexpr int kZero = 256, kSpare = 257, kPlanes = 266;
    static constexpr size_t kStride = 4;  // words from one plane to the next
    using Row = std::array<uint64_t, 4>;

    struct Block {
        int first = 0;                      // its first row in the group
        int words = 4;                      // 64-bit words a plane: up to 64, 128 or 256 rows
        std::array<uint64_t, 4> valid{};    // the columns that hold a row
        std::vector<uint64_t> planes;       // kPlanes planes of words words each, kStride apart
        std::vector<Row> rows;              // as given, to measure those near enough
    };
    struct Group {
        std::vector<Block> blocks;
    };

    static int Bits(const Row& r) {
        return __builtin_popcountll(r[0]) + __builtin_popcountll(r[1]) + __builtin_popcountll(r[2]) + __builtin_popcountll(r[3]);
    }
    static int Distance(const Row& a, const Row& b) {
        return __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) + __builtin_popcountll(a[2] ^ b[2]) +
               __builtin_popcountll(a[3] ^ b[3]);
    }

    // The nearest row so far and the second nearest distance, counting only rows within the
    // decisive distance, offered in the group's order.
    struct Nearest {
        int best = -1, bestDistance = 1 << 30, secondDistance = 1 << 30;
        void Offer(int row, int d) {
            if (d < bestDistance) {
                secondDistance = bestDistance;
                bestDistance = d;
                best = row;
            } else {
                secondDistance = std::min(secondDistance, d);
            }
        }
    };

    // Carry-save adder: (high, low) = a + b + c, bit by bit; low may be a, high a or b.
    // (Vectors pass by reference only: by value they would change the calling convention
    // between the clones.)
    template <class V>
    [[gnu::always_inline]] static inline void Csa(V& high, V& low, const V& a, const V& b, const V& c) {
        const V u = a ^ b;
        high = (a & b) | (u & c);
        low = u ^ c;
    }

    typedef uint64_t Words4 __attribute__((vector_size(32)));
    typedef uint64_t Words2 __attribute__((vector_size(16)));

    // A query as the list of the planes of its set bits (set of them), each as its offset in
    // a block's planes, padded with the zero plane to a multiple of 16 (n).
    struct Query {
        Row row;
        int set = 0, n = 0;
        std::array<uint16_t, 256 + 16> bits;
    };

    // The columns of a block whose rows lie within `decisive` of the query.
    template <class V>
    [[gnu::always_inline]] static inline void Near(const Block& b, const Query& query, int decisive, uint64_t (&mask)[4]) {
        const uint16_t* bits = query.bits.data();
        const int n = query.n;
        // distance = set + (256 - spare) - 2 * shared, so a row lies within decisive when
        // sum = 2 * shared + spare > least.
        const int least = query.set + 256 - decisive - 1;
        if (least < 0) {
            std::fill(std::begin(mask), std::end(mask), ~uint64_t(0));
            return;
        }
        const uint64_t* planes = b.planes.data();
        // shared = the bits each row shares with the query, in bit planes s0 (ones) to s8.
        V s0{}, s1{}, s2{}, s3{}, s4{}, s5{}, s6{}, s7{}, s8{};
        V x, y, twosA, twosB, foursA, foursB, eightsA, eightsB, sixteens, carry;
        // The query's planes i and i + 1 added to the ones, their carry out.
        auto add = [&](V& out, int i) __attribute__((always_inline)) {
            std::memcpy(&x, planes + bits[i], sizeof(V));
            std::memcpy(&y, planes + bits[i + 1], sizeof(V));
            Csa(out, s0, s0, x, y);
        };
        // Sixteen planes from i on, added to the ones to eights, their carry out in eights.
        auto sixteen = [&](int i) __attribute__((always_inline)) {
            add(twosA, i);
            add(twosB, i + 2);
            Csa(foursA, s1, s1, twosA, twosB);
            add(twosA, i + 4);
            add(twosB, i + 6);
            Csa(foursB, s1, s1, twosA, twosB);
            Csa(eightsA, s2, s2, foursA, foursB);
            add(twosA, i + 8);
            add(twosB, i + 10);
            Csa(foursA, s1, s1, twosA, twosB);
            add(twosA, i + 12);
            add(twosB, i + 14);
            Csa(foursB, s1, s1, twosA, twosB);
            Csa(eightsB, s2, s2, foursA, foursB);
        };
        // carry added into one bit of the count, its carry out left in carry.
        auto ripple = [&](V& bit) __attribute__((always_inline)) {
            const V next = bit & carry;
            bit ^= carry;
            carry = next;
        };
        int i = 0;
        for (; i + 32 <= n; i += 32) {
            sixteen(i);
            Csa(sixteens, s3, s3, eightsA, eightsB);
            sixteen(i + 16);
            Csa(eightsA, s3, s3, eightsA, eightsB);
            Csa(carry, s4, s4, sixteens, eightsA);
            // carry counts thirty-twos.
            ripple(s5), ripple(s6), ripple(s7);
            s8 ^= carry;
        }
        if (i < n) {
            sixteen(i);
            Csa(carry, s3, s3, eightsA, eightsB);
            // carry counts sixteens.
            ripple(s4), ripple(s5), ripple(s6), ripple(s7);
            s8 ^= carry;
        }
        // The sum, bit by bit (at most 768: ten bits), compared with least from its highest
        // bit down as it is made from the lowest up.
        V gt{}, eq = ~V{}, zero{}, sum[10];
        carry = V{};
        auto addSpare = [&](const V& twice, int k) __attribute__((always_inline)) {
            V spare;
            std::memcpy(&spare, planes + size_t(kSpare + k) * kStride, sizeof(V));
            const V u = twice ^ spare;
            sum[k] = u ^ carry;
            carry = (twice & spare) | (u & carry);
        };
        addSpare(zero, 0), addSpare(s0, 1), addSpare(s1, 2), addSpare(s2, 3), addSpare(s3, 4), addSpare(s4, 5),
            addSpare(s5, 6), addSpare(s6, 7), addSpare(s7, 8);
        sum[9] = s8 ^ carry;
        for (int k = 9; k >= 0; --k) {
            if (least >> k & 1) {
                eq &= sum[k];
            } else {
                gt |= eq & sum[k];
                eq &= ~sum[k];
            }
        }
        std::memcpy(mask, &gt, sizeof gt);
    }

    // Near for each query of a batch, each row within `within` offered to the query's nearest.
    template <class V>
    [[gnu::always_inline]] static inline void Offer(const Block& b, const Query* batch, int count, int within, Nearest* nearest) {
        for (int i = 0; i < count; ++i) {
            uint64_t mask[4];
            Near<V>(b, batch[i], within, mask);
            for (size_t w = 0; w < sizeof(V) / sizeof(uint64_t); ++w)
                for (uint64_t m = mask[w] & b.valid[w]; m; m &= m - 1) {
                    const int column = int(w) * 64 + __builtin_ctzll(m);
                    nearest[i].Offer(b.first + column, Distance(batch[i].row, b.rows[size_t(column)]));
                }
        }
    }

    // The distance of the query's nearest row in the group farther than `beyond`, counting
    // rows within `decisive` only (1 << 30 when there is none).
    template <class V>
    [[gnu::always_inline]] static inline int Farther(const Block& b, const Query& query, int beyond, int decisive, int nearest) {
        uint64_t mask[4];
        Near<V>(b, query, decisive, mask);
        for (size_t w = 0; w < sizeof(V) / sizeof(uint64_t); ++w)
            for (uint64_t m = mask[w] & b.valid[w]; m; m &= m - 1) {
                const int d = Distance(query.row, b.rows[size_t(int(w) * 64 + __builtin_ctzll(m))]);
                if (d > beyond) nearest = std::min(nearest, d);
            }
        return nearest;
    }

    // Every query against every wanted group, built for processors with AVX2 too (the planes'
    // words are then counted four at a time) and chosen at load.
    __attribute__((target_clones("avx2", "default")))
    static void SearchAll(const HammingIndex& index, const uint8_t* queries, int count, size_t stride,
                          const std::vector<uint8_t>& wanted, int maxDistance, double ratio, int decisive,
                          std::vector<std::vector<Match>>& out) {
        // Queries a batch at a time, each block's planes met once a batch.
        constexpr int kBatch = 16;
        const int within = std::min(maxDistance, 256);
        std::array<Query, kBatch> batch;
        std::array<Nearest, kBatch> nearest;
        for (int first = 0; first < count; first += kBatch) {
            const int m = std::min(kBatch, count - first);
            for (int i = 0; i < m; ++i) {
                Query& query = batch[size_t(i)];
                std::memcpy(query.row.data(), queries + size_t(first + i) * stride, kBytes);
                int n = 0;
                for (int w = 0; w < 4; ++w)
                    for (uint64_t v = query.row[size_t(w)]; v; v &= v - 1)
                        query.bits[size_t(n++)] = uint16_t(size_t(w * 64 + __builtin_ctzll(v)) * kStride);
                query.set = n;
                while (n % 16) query.bits[size_t(n++)] = uint16_t(size_t(kZero) * kStride);
                query.n = n;
            }
            for (size_t g = 0; g < index.groups_.size(); ++g) {
                if (!wanted[g]) continue;
                const std::vector<Block>& blocks = index.groups_[g].blocks;
                std::fill(nearest.begin(), nearest.end(), Nearest{});
                for (const Block& b : blocks) {
                    if (b.words == 4) Offer<Words4>(b, batch.data(), m, within, nearest.data());
                    else if (b.words == 2) Offer<Words2>(b, batch.data(), m, within, nearest.data());
                    else Offer<uint64_t>(b, batch.data(), m, within, nearest.data());
                }
                for (int i = 0; i < m; ++i) {
                    Nearest& n = nearest[size_t(i)];
                    if (n.best < 0 || n.bestDistance > maxDistance) continue;
                    // No other row within the distance: a farther one may still decide.
                    if (n.secondDistance > within && decisive > within && !(n.bestDistance < ratio * (within + 1)))
                        for (const Block& b : blocks) {
                            const Query& q = batch[size_t(i)];
                            if (b.words == 4) n.secondDistance = Farther<Words4>(b, q, within, decisive, n.secondDistance);
                            else if (b.words == 2) n.secondDistance = Farther<Words2>(b, q, within, decisive, n.secondDistance);
                            else n.secondDistance = Farther<uint64_t>(b, q, within, decisive, n.secondDistance);
                        }
                    if (n.bestDistance < ratio * n.secondDistance) out[g].push_back({first + i, n.best});
                }
            }
        }
    }

    std::vector<Group> groups_;
};

}  // namespace retablo::vision
