#include "platform/ar/World.h"

#include "platform/engine/GameObject.h"
#include "platform/engine/Reset.h"
#include "platform/engine/Screen.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <system_error>

namespace retablo {
namespace {

using nlohmann::json;

// A world file larger than this is refused before it is read.
constexpr std::uintmax_t kMaxWorldFileBytes = 256u << 20;

// splitmix64: a fixed sequence, so the room is the same on every machine and every run.
struct Sequence {
    uint64_t state;
    // The sums and products are meant to wrap modulo 2^64, which unsigned arithmetic guarantees.
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // In [lo, hi).
    float Uniform(float lo, float hi) {
        // The top 53 bits, as many as a double holds exactly, divided by 2^53: u runs from 0 to
        // just under 1.
        const double u = static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
        return static_cast<float>(lo + (hi - lo) * u);
    }
};

void Scatter(std::vector<glm::vec3>& out, Sequence& seq, int n, glm::vec3 lo, glm::vec3 hi) {
    // Values in braces are evaluated left to right, so x, y and z are drawn in that order with
    // every compiler; the arguments of an ordinary call would not promise it. An axis whose lo
    // equals hi still uses up a draw, and its points lie flat on that plane.
    for (int i = 0; i < n; ++i) out.push_back({seq.Uniform(lo.x, hi.x), seq.Uniform(lo.y, hi.y), seq.Uniform(lo.z, hi.z)});
}

// Entry and exit of the line p + t d through the box, or false when it misses.
bool Slabs(const glm::vec3& p, const glm::vec3& d, const glm::vec3& lo, const glm::vec3& hi, float& tin, float& tout) {
    // Starts from the whole line and narrows it axis by axis. Nothing limits t to positive values,
    // so a start inside the box gives a negative tin, and a box behind the start gives a negative
    // tout.
    tin = -std::numeric_limits<float>::infinity();
    tout = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
        // Parallel to this axis's faces the line is either between them all along or misses the
        // box. Dividing instead could give 0 / 0, a NaN that would slip through the comparisons
        // below.
        if (std::abs(d[a]) < 1e-12f) {
            if (p[a] < lo[a] || p[a] > hi[a]) return false;
            continue;
        }
        float t0 = (lo[a] - p[a]) / d[a], t1 = (hi[a] - p[a]) / d[a];
        // Going in the negative direction, the line meets the hi face first.
        if (t0 > t1) std::swap(t0, t1);
        tin = std::max(tin, t0);
        tout = std::min(tout, t1);
        // The stretches inside each pair of faces no longer overlap: 1 to 2 on one axis and 3 to 4
        // on the next leave tin 3 and tout 2. Equality still counts as a hit.
        if (tin > tout) return false;
    }
    return true;
}

// The bytes of a world file for the JSON parser, read in pieces so that a large file of
// points is never held whole beside what it parses into. It counts lines, so that a fault
// can be placed, and stops at a NUL byte (which the parser would take for the end of its
// input, accepting whatever came before) and past the size cap.
class Source {
public:
    // Only a view of the text is kept, so the text must outlive the source. With fd_ left at -1,
    // Advance does not try to refill.
    explicit Source(std::string_view text) : data_(text.data()), end_(text.data() + text.size()) { Check(); }
    // The descriptor stays the caller's to close. The first piece is read here because Peek needs
    // a byte before any Advance.
    Source(int fd, uint64_t cap) : fd_(fd), cap_(cap), buffer_(new char[kBuffer]) { Fill(); }

    // To the parser, a stop for a NUL, the cap or a read error looks like the ordinary end of
    // input. Whoever runs the parser must ask nul(), tooLarge() and readError() afterwards to tell
    // them apart.
    bool AtEnd() const { return data_ == end_ || stopped_; }
    char Peek() const { return *data_; }
    void Advance() {
        if (*data_ == '\n') ++line_;
        // Refilling happens as soon as the last byte is passed, so data_ equals end_ only once
        // read has returned nothing or failed.
        if (++data_ == end_ && fd_ >= 0) Fill();
        else Check();
    }
    size_t line() const { return line_; }
    bool nul() const { return nul_; }
    bool tooLarge() const { return tooLarge_; }
    int readError() const { return readError_; }

    // What the parser reads through: an input iterator over the source.
    struct Cursor {
        using iterator_category = std::input_iterator_tag;
        using value_type = char;
        using difference_type = std::ptrdiff_t;
        using pointer = const char*;
        using reference = char;
        // Copies share the source and with it the position, so the input can be gone through only
        // once.
        Source* source = nullptr;  // none: the end
        char operator*() const { return source->Peek(); }
        Cursor& operator++() {
            source->Advance();
            return *this;
        }
        Cursor operator++(int) {
            Cursor before = *this;
            ++*this;
            return before;
        }
        bool Done() const { return !source || source->AtEnd(); }
        // Compares only whether each side has ended, which is all a loop up to the end cursor
        // needs; two unfinished cursors are equal wherever they are.
        bool operator==(const Cursor& o) const { return Done() == o.Done(); }
    };

private:
    void Check() {
        // The NUL is not stepped over, so line() still gives the line it is on.
        if (data_ != end_ && *data_ == '\0') nul_ = stopped_ = true;
    }
    void Fill() {
        // Emptied first, so that after an error or at the end of the file no stale bytes look
        // unread.
        data_ = end_ = buffer_.get();
        ssize_t n;
        do n = ::read(fd_, buffer_.get(), kBuffer);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            readError_ = errno;
            stopped_ = true;
            return;
        }
        read_ += static_cast<uint64_t>(n);
        // A file of exactly the cap passes. The piece that goes beyond it is dropped whole, as
        // end_ has not been moved yet.
        if (read_ > cap_) {
            tooLarge_ = stopped_ = true;
            return;
        }
        end_ = buffer_.get() + n;
        Check();
    }

    const char* data_ = nullptr;
    const char* end_ = nullptr;
    int fd_ = -1;
    uint64_t cap_ = 0, read_ = 0;
    size_t line_ = 1;
    bool stopped_ = false, nul_ = false, tooLarge_ = false;
    int readError_ = 0;
    static constexpr size_t kBuffer = 1 << 16;
    std::unique_ptr<char[]> buffer_;
};

// Builds the world straight from the parser's events, checking each value as it comes, so
// that no document tree is made (a tree takes about twenty times the file's size) and a
// fault stops the reading where it is.
class Reader {
public:
    // Both references are borrowed. Values go into out as they arrive, so after a fault it is left
    // half filled; the caller should pass a World it can throw away.
    Reader(Source& source, World& out) : source_(source), w_(out) {}

    const std::string& why() const { return why_; }
    // Where the reader is: "the world", "points[3]", "targets[0].rotation" and so on.
    std::string Where() const {
        std::string at;
        // The root has no name, so the walk starts above it. A frame with a key prints the key,
        // one without prints its parent's running index: Root, Targets at index 2, Target gives
        // "targets[2]", and with field_ at "size" it becomes "targets[2].size".
        for (size_t i = 1; i < stack_.size(); ++i) {
            if (const char* key = stack_[i].key) {
                if (!at.empty()) at += '.';
                at += key;
            } else {
                at += "[" + std::to_string(stack_[i - 1].index) + "]";
            }
        }
        if (field_) {  // between a key and its value
            if (!at.empty()) at += '.';
            at += field_;
        }
        return at.empty() ? "the world" : at;
    }
    bool Fail(const std::string& where, const std::string& what) {
        // The first fault wins, being the closest to the cause. The false it returns is passed
        // back through the event, which makes the parser stop.
        if (why_.empty()) why_ = "line " + std::to_string(source_.line()) + ": " + where + ": " + what;
        return false;
    }

    // ---- the parser's events ----
    bool null() { return Scalar(); }
    // Null, booleans and binary values have no place in a world. Sent on as Kind::Other, they fail
    // wherever they stand, with the message that fits the place.
    bool boolean(bool) { return Scalar(); }
    bool number_integer(json::number_integer_t v) { return Number(static_cast<double>(v)); }
    bool number_unsigned(json::number_unsigned_t v) { return Number(static_cast<double>(v)); }
    bool number_float(json::number_float_t v, const std::string&) { return Number(v); }
    bool binary(json::binary_t&) { return Scalar(); }
    bool string(std::string& v) {
        // Text passes only as the name of a box or a target, so the frame on top is one of those
        // two below.
        if (!Value(Kind::Text)) return false;
        if (stack_.back().kind == Kind::Box) box_.name = std::move(v);
        else target_.name = std::move(v);
        // A text pushes no frame, so no end event will clear the key later.
        field_ = nullptr;
        return true;
    }
    bool start_object(size_t) { return Value(Kind::Object); }
    bool start_array(size_t) { return Value(Kind::Array); }
    bool key(std::string& k) {
        // Keys come only inside an object, so the top frame is Root, Box or Target, and the last
        // choice below can stand for Target.
        Frame& f = stack_.back();
        static constexpr std::string_view kRoot[] = {"points", "boxes", "targets"};
        static constexpr std::string_view kBox[] = {"name", "min", "max", "color"};
        static constexpr std::string_view kTarget[] = {"name", "position", "rotation", "size"};
        const std::span<const std::string_view> keys = f.kind == Kind::Root ? std::span<const std::string_view>(kRoot)
                                                       : f.kind == Kind::Box ? std::span<const std::string_view>(kBox)
                                                                             : std::span<const std::string_view>(kTarget);
        for (std::string_view name : keys)
            if (k == name) {
                field_ = name.data();  // the literals live for the program
                return true;
            }
        return Fail(Where(), "unknown key \"" + k + "\"");
    }
    bool end_object() {
        // Copied and popped before the checks, because Elem() names the element by the index of
        // the list that is then on top.
        const Frame f = stack_.back();
        stack_.pop_back();
        if (f.kind == Kind::Box) return EndBox(f);
        if (f.kind == Kind::Target) return EndTarget(f);
        return true;
    }
    bool end_array() {
        Frame& f = stack_.back();
        if (f.kind == Kind::Numbers) {
            // Only too few numbers can get this far; an extra one is refused as it arrives.
            if (f.index != f.want) return Fail(Where(), Expected(f.want));
            // Stored while the frame is still on the stack, so that a fault names the field.
            if (!Store(f)) return false;
        }
        stack_.pop_back();
        if (!stack_.empty()) {
            // Within points this moves on to the next point's number, which Where() and Elem()
            // print.
            ++stack_.back().index;
            field_ = nullptr;
        }
        return true;
    }
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
        if (!why_.empty()) return false;
        std::string what = e.what();
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
        if (auto colon = what.find(": "); what.starts_with("[json.exception") && colon != std::string::npos)
            what = what.substr(colon + 2);
        // A source that stopped early shows up here as a syntax error at the end of input, so the
        // real cause takes precedence over the parser's message.
        if (source_.tooLarge() || source_.readError()) return false;  // said by the caller
        if (source_.nul()) return Fail(Where(), kNul);
        return Fail(Where(), "not JSON: " + what);
    }

    static constexpr const char* kNul = "a NUL byte, which a world file cannot hold";

private:
    // Root to Numbers are what a frame on the stack can be; Text, Object, Array and Other only
    // describe a value that is arriving.
    enum class Kind : uint8_t { Root, Points, Boxes, Targets, Box, Target, Numbers, Text, Object, Array, Other };
    // One open object or array. For Numbers the values gather here until the array closes, and
    // Store then puts them into the world, box or target.
    struct Frame {
        Kind kind;
        const char* key = nullptr;  // a field of its parent, or else an element at index
        size_t index = 0;           // of this one's elements, as they come
        size_t want = 0;            // Numbers: how many
        float numbers[4] = {};
    };

    static std::string Expected(size_t n) { return "expected an array of " + std::to_string(n) + " numbers"; }
    std::string Elem() const { return Where() + "[" + std::to_string(stack_.back().index) + "]"; }

    bool Scalar() { return Value(Kind::Other); }

    // A value begins: is it what its place wants?
    bool Value(Kind got) {
        // An empty stack means the outermost value of the document.
        if (stack_.empty()) {
            if (got != Kind::Object) return Fail("the world", "expected an object");
            stack_.push_back({Kind::Root});
            return true;
        }
        Frame& f = stack_.back();
        switch (f.kind) {
            case Kind::Root: {
                const std::string_view k = field_;
                if (k == "points") {
                    if (got != Kind::Array) return Fail("points", "expected an array of [x, y, z]");
                    // Cleared when the list begins, so a key given twice replaces the earlier list
                    // instead of adding to it.
                    w_.points.clear();
                    stack_.push_back({Kind::Points, field_});
                } else if (k == "boxes") {
                    if (got != Kind::Array) return Fail("boxes", "expected an array of boxes");
                    w_.surfaces.clear();
                    // Goes with the cleared surfaces; otherwise boxes that were thrown away would
                    // still count towards the bound.
                    samples_ = 0;
                    stack_.push_back({Kind::Boxes, field_});
                } else {
                    if (got != Kind::Array) return Fail("targets", "expected an array of image targets");
                    w_.targets.clear();
                    stack_.push_back({Kind::Targets, field_});
                }
                // The new frame carries the key from here on. Left set, it would appear twice in
                // Where().
                field_ = nullptr;
                return true;
            }
            case Kind::Points:
                if (got != Kind::Array) return Fail(Elem(), Expected(3));
                // A null key marks these numbers as a point, both for the extent check in Number
                // and for Store.
                stack_.push_back({Kind::Numbers, nullptr, 0, 3});
                return true;
            case Kind::Boxes:
            case Kind::Targets:
                if (got != Kind::Object) return Fail(Elem(), "expected an object");
                // Checked at the opening brace, so the box past the bound is refused before its
                // fields are read.
                if (f.kind == Kind::Boxes && w_.surfaces.size() >= World::kMaxSurfaces)
                    return Fail(Elem(), fmt::format("more boxes than the world's bound of {}", World::kMaxSurfaces));
                if (f.kind == Kind::Boxes) {
                    // Starts afresh, so that fields this box leaves out do not come from the one
                    // before.
                    box_ = {};
                    hasMin_ = hasMax_ = false;
                } else {
                    target_ = {};
                    hasSize_ = false;
                }
                stack_.push_back({f.kind == Kind::Boxes ? Kind::Box : Kind::Target});
                return true;
            case Kind::Box:
            case Kind::Target: {
                const std::string_view k = field_;
                if (k == "name") {
                    if (got != Kind::Text) return Fail(Where(), "expected a text");
                    return true;
                }
                // Four for color and rotation, two for size, and three for min, max and position.
                const size_t want = k == "color" || k == "rotation" ? 4 : k == "size" ? 2 : 3;
                if (got != Kind::Array) return Fail(Where(), Expected(want));
                stack_.push_back({Kind::Numbers, field_, 0, want});
                field_ = nullptr;
                return true;
            }
            case Kind::Numbers:
                // In a full array any further value is a fault of length, whatever its type.
                if (f.index >= f.want) return Fail(Where(), Expected(f.want));
                return Fail(Elem(), "expected a number");
            default: return Fail(Where(), "unexpected value");
        }
    }

    bool Number(double d) {
        if (stack_.empty() || stack_.back().kind != Kind::Numbers) return Scalar();
        Frame& f = stack_.back();
        if (f.index >= f.want) return Fail(Where(), Expected(f.want));
        // Tested as a double, because converting a value beyond float's range is undefined.
        if (!std::isfinite(d) || std::abs(d) > std::numeric_limits<float>::max())
            return Fail(Elem(), "the number is out of range");
        // Coordinates: a point's, a box's corners and a target's position.
        const std::string_view k = f.key ? f.key : "";
        // The empty key is a point's. Colours, rotations and sizes have limits of their own,
        // applied in Store once the array is whole.
        if ((k.empty() || k == "min" || k == "max" || k == "position") && std::abs(d) > World::kMaxExtent)
            return Fail(Elem(), fmt::format("beyond the world's bound of {} m from the origin", World::kMaxExtent));
        f.numbers[f.index++] = static_cast<float>(d);
        return true;
    }

    // A whole array of numbers, into its place.
    bool Store(const Frame& f) {
        const float* n = f.numbers;
        if (!f.key) {
            w_.points.push_back({n[0], n[1], n[2]});
            return true;
        }
        const std::string_view k = f.key;
        if (k == "min") {
            box_.min = {n[0], n[1], n[2]};
            hasMin_ = true;
        } else if (k == "max") {
            box_.max = {n[0], n[1], n[2]};
            hasMax_ = true;
        } else if (k == "color") {
            // The comparisons are inclusive: 0 and 1 are both allowed.
            for (int i = 0; i < 4; ++i)
                if (n[i] < 0 || n[i] > 1) return Fail(Where(), "each part must be from 0 to 1");
            box_.color = {n[0], n[1], n[2], n[3]};
        } else if (k == "position") {
            target_.position = {n[0], n[1], n[2]};
        } else if (k == "rotation") {
            // In double: float squares of large parts overflow, and of small ones vanish.
            const double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2] +
                                         double(n[3]) * n[3]);
            if (!(len > 0)) return Fail(Where(), "a rotation cannot be all zeros");
            // The file gives x, y, z, w, while glm's constructor takes w first. Dividing by the
            // length makes it a unit rotation: [0, 0, 2, 2] has length 2.83 and becomes z = w =
            // 0.707.
            target_.rotation = glm::quat(static_cast<float>(n[3] / len), static_cast<float>(n[0] / len),
                                         static_cast<float>(n[1] / len), static_cast<float>(n[2] / len));
        } else if (k == "size") {
            if (!(n[0] > 0 && n[1] > 0)) return Fail(Where(), "width and height must be more than 0");
            if (n[0] > World::kMaxExtent || n[1] > World::kMaxExtent)
                return Fail(Where(), fmt::format("larger than the world's bound of {} m", World::kMaxExtent));
            target_.size = {n[0], n[1]};
            hasSize_ = true;
        }
        return true;
    }

    // Checks that need the whole element; the element's frame is already off the stack.
    bool EndBox(const Frame&) {
        const std::string where = Elem();
        if (!hasMin_ || !hasMax_) return Fail(where, "a box needs min and max");
        // Equal corners are allowed, so a box may be flat.
        if (box_.min.x > box_.max.x || box_.min.y > box_.max.y || box_.min.z > box_.max.z)
            return Fail(where, "min must not exceed max on any axis");
        // A running total over all boxes, so many modest boxes are refused just like one huge one,
        // before anything is meshed.
        samples_ += World::MeshSamples(box_);
        if (samples_ > World::kMaxMeshSamples)
            return Fail(where, fmt::format("the boxes' faces hold more than the dense mesher's bound of {} sample "
                                           "points ({} m apart)",
                                           World::kMaxMeshSamples, World::kMeshSampleSpacing));
        w_.surfaces.push_back(std::move(box_));
        ++stack_.back().index;
        field_ = nullptr;
        return true;
    }
    bool EndTarget(const Frame&) {
        const std::string where = Elem();
        // Name and size are required. Position and rotation may be left out, and then keep the
        // values of a fresh WorldImageTarget.
        if (target_.name.empty()) return Fail(where, "an image target needs a name");
        if (!hasSize_) return Fail(where, "an image target needs its printed size [width, height]");
        w_.targets.push_back(std::move(target_));
        ++stack_.back().index;
        field_ = nullptr;
        return true;
    }

    Source& source_;
    World& w_;
    std::vector<Frame> stack_;
    const char* field_ = nullptr;  // the key whose value comes next
    WorldSurface box_;
    WorldImageTarget target_;
    bool hasMin_ = false, hasMax_ = false, hasSize_ = false;
    uint64_t samples_ = 0;
    std::string why_;
};

// Reads the whole source into out (replaced only when all of it is good).
bool ParseSource(Source& source, World& out, std::string& why) {
    // Scratch space: a fault halfway through leaves out as it was.
    World parsed;
    Reader reader(source, parsed);
    // A default cursor has no source and so counts as the end. By default the parser also refuses
    // anything but white space after the document.
    const bool ok = json::sax_parse(Source::Cursor{&source}, Source::Cursor{}, &reader);
    // The source's own stops are looked at before ok, since they can come after a complete
    // document, when the parser has seen nothing wrong.
    if (source.tooLarge()) {
        why = fmt::format("the world file is larger than {} MiB", kMaxWorldFileBytes >> 20);
        return false;
    }
    if (source.readError()) {
        why = "cannot read the world file: " + std::generic_category().message(source.readError());
        return false;
    }
    if (!ok) {
        why = reader.why().empty() ? "not JSON" : reader.why();
        return false;
    }
    if (source.nul()) {  // after a whole document
        reader.Fail("the world", Reader::kNul);
        why = reader.why();
        return false;
    }
    // Only the lists move, all three of them, whether or not the file mentioned each; the device
    // pose in out stays.
    out.points = std::move(parsed.points);
    out.surfaces = std::move(parsed.surfaces);
    out.targets = std::move(parsed.targets);
    return true;
}

const bool kWorldResets = RegisterReset(Service::World, &World::Reset);

}  // namespace

// The Euler vector is ordered by axis, pitch about x, yaw about y and roll about z, unlike the
// parameters.
glm::quat DeviceRotation(float yaw, float pitch, float roll) { return EulerToQuat({pitch, yaw, roll}); }

// Builds a frustum on each call. For many points, build a ViewFrustum once and ask that, as
// PointsInView does.
bool WorldView::InFrustum(const glm::vec3& p) const { return ViewFrustum(*this).Contains(p); }

// Works out the inverse rotation and the tangents once, so each test costs little. Members are
// initialised in the order they are declared, so tanY must be declared before tanX, which is
// computed from it. At 60 degrees and an aspect of 0.5, tanY is 0.577 and tanX 0.289.
ViewFrustum::ViewFrustum(const WorldView& view)
    : position(view.position), toLocal(glm::mat3_cast(glm::inverse(view.rotation))),
      tanY(std::tan(glm::radians(view.fieldOfView) * 0.5f)), tanX(tanY * view.aspect), nearClip(view.nearClip),
      farClip(view.farClip) {}

// False is certain: the whole box lies beyond one plane. True is only a maybe, since a box near a
// corner of the frustum can be outside without being wholly past a single plane. Callers still
// have to test the points themselves.
bool ViewFrustum::MayMeet(const glm::vec3& lo, const glm::vec3& hi) const {
    // Each plane's outside is where a linear function of the view's local coordinates is
    // positive; a box is past a plane when all eight corners are. The margin keeps a box
    // whose points lie on a plane, within rounding, from being passed over.
    constexpr float kMargin = 1e-3f;
    float out[6] = {};
    bool past[6] = {true, true, true, true, true, true};
    for (int c = 0; c < 8; ++c) {
        // The bits of c choose the corner: 5, binary 101, takes hi.x, lo.y and hi.z.
        const glm::vec3 corner{c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z};
        const glm::vec3 l = toLocal * (corner - position);
        out[0] = nearClip - l.z;
        out[1] = l.z - farClip;
        out[2] = l.y - l.z * tanY;
        out[3] = -l.y - l.z * tanY;
        out[4] = l.x - l.z * tanX;
        out[5] = -l.x - l.z * tanX;
        // Stays true only while every corner so far is outside plane k; one corner inside settles
        // it for that plane.
        for (int k = 0; k < 6; ++k) past[k] = past[k] && out[k] > kMargin;
    }
    for (bool p : past)
        if (p) return false;
    return true;
}

bool ViewFrustum::MayMeetBall(const glm::vec3& centre, float radius) const {
    // Each plane's function, as in MayMeet, changes across the ball by at most its gradient's
    // length times the radius; the margin keeps rounding from passing over a point on it.
    const glm::vec3 c = toLocal * (centre - position);
    const float margin = 1e-3f + 1e-5f * (std::abs(c.x) + std::abs(c.y) + std::abs(c.z) + radius);
    const float ry = radius * std::sqrt(1 + tanY * tanY) + margin, rx = radius * std::sqrt(1 + tanX * tanX) + margin;
    return nearClip - c.z <= radius + margin && c.z - farClip <= radius + margin && c.y - c.z * tanY <= ry &&
           -c.y - c.z * tanY <= ry && c.x - c.z * tanX <= rx && -c.x - c.z * tanX <= rx;
}

glm::vec3 WorldView::RayDirection(const glm::vec2& pointInView) const {
    const float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    // Maps 0 to 1 onto -1 to 1 and scales it to a plane at distance 1: the middle (0.5, 0.5) gives
    // straight ahead (0, 0, 1), and 1 gives the right or upper edge.
    const glm::vec3 local{(2 * pointInView.x - 1) * tanHalf * aspect, (2 * pointInView.y - 1) * tanHalf, 1};
    return glm::normalize(rotation * local);
}

World& World::Current() {
    // Built on the first call, room included. LoadRoom must not call Current itself, or this
    // initialisation would enter itself again.
    static World* world = [] {
        auto* w = new World();  // lives for the whole program, like the engine
        w->LoadRoom();
        return w;
    }();
    return *world;
}

void World::Reset() {
    World& w = Current();
    w.LoadRoom();
    // The phone starts 1.5 m above the floor in the middle of the room, unturned; the quaternion
    // below is written with w first.
    w.devicePosition_ = {0, 1.5f, 0};
    w.deviceRotation_ = {1, 0, 0, 0};
}

void World::Clear() {
    // Empties the lists only; the device pose is kept.
    points.clear();
    surfaces.clear();
    targets.clear();
}

void World::LoadRoom() {
    // The room is the same every run: built once, then copied.
    static const World room = [] {
        World r;
        r.BuildRoom();
        return r;
    }();
    // Copied, not referred to, so changes made to this world leave the template intact for the
    // next reset.
    points = room.points;
    surfaces = room.surfaces;
    targets = room.targets;
}

void World::BuildRoom() {
    Clear();
    const Color floor{0.55f, 0.47f, 0.38f, 1}, wall{0.86f, 0.84f, 0.80f, 1}, wood{0.45f, 0.30f, 0.18f, 1};
    constexpr float kHalf = 3, kHeight = 3, kWall = 0.1f;
    // Thickness goes outwards, so the inner faces lie exactly at y = 0 and at 3 m on either side,
    // where the points scattered below are put.
    surfaces.push_back({"Floor", {-kHalf, -kWall, -kHalf}, {kHalf, 0, kHalf}, floor});
    surfaces.push_back({"WallFront", {-kHalf, 0, kHalf}, {kHalf, kHeight, kHalf + kWall}, wall});
    surfaces.push_back({"WallBack", {-kHalf, 0, -kHalf - kWall}, {kHalf, kHeight, -kHalf}, wall});
    surfaces.push_back({"WallRight", {kHalf, 0, -kHalf}, {kHalf + kWall, kHeight, kHalf}, wall});
    surfaces.push_back({"WallLeft", {-kHalf - kWall, 0, -kHalf}, {-kHalf, kHeight, kHalf}, wall});
    // The table stands in front of the phone's start: a top 1.2 m by 0.8 m at 0.75 m, on four legs.
    const glm::vec3 topLo{-0.6f, 0.72f, 1.2f}, topHi{0.6f, 0.75f, 2.0f};
    surfaces.push_back({"TableTop", topLo, topHi, wood});
    // Each leg stands inside the outline of the top and ends at its underside: x starts at -0.6 or
    // 0.55, z at 1.2 or 1.95, and the height is 0.72.
    for (float x : {topLo.x, topHi.x - 0.05f})
        for (float z : {topLo.z, topHi.z - 0.05f})
            surfaces.push_back({"TableLeg", {x, 0, z}, {x + 0.05f, topLo.y, z + 0.05f}, wood});

    // One sequence feeds all the calls below, so changing a count or their order moves every point
    // drawn afterwards. Together they give 3500 points.
    Sequence seq{20260101};
    Scatter(points, seq, 1200, {-kHalf, 0, -kHalf}, {kHalf, 0, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, kHalf}, {kHalf, kHeight, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, -kHalf}, {kHalf, kHeight, -kHalf});
    Scatter(points, seq, 500, {kHalf, 0, -kHalf}, {kHalf, kHeight, kHalf});
    Scatter(points, seq, 500, {-kHalf, 0, -kHalf}, {-kHalf, kHeight, kHalf});
    // Both heights are topHi.y, which puts these points on the table's upper face.
    Scatter(points, seq, 300, {topLo.x, topHi.y, topLo.z}, {topHi.x, topHi.y, topHi.z});
}

uint64_t World::MeshSamples(const WorldSurface& s) {
    uint64_t total = 0;
    for (int k = 0; k < 3; ++k) {
        // The two axes that span the faces across k: for k = 0 they are 1 and 2.
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        const double eu = double(s.max[u]) - s.min[u], ev = double(s.max[v]) - s.min[v];
        // A face without area adds nothing. A box flat along one axis still counts its two faces
        // across that axis.
        if (!(eu > 0 && ev > 0)) continue;
        // Both faces on axis k; in double, so that no extent overflows the count.
        const double nu = std::max(1.0, std::ceil(eu / kMeshSampleSpacing));
        // Rounded up and at least 1, so a side of two and a half spacings takes 3 samples.
        const double nv = std::max(1.0, std::ceil(ev / kMeshSampleSpacing));
        // The cap keeps the conversion within 64 bits, and three such terms still fit in the sum.
        total += static_cast<uint64_t>(std::min(2 * nu * nv, 1e18));
    }
    return total;
}

bool World::WithinExtent(const glm::vec3& p) {
    // The bound itself is inside. A NaN fails its comparison, so such a point is outside.
    return std::abs(p.x) <= kMaxExtent && std::abs(p.y) <= kMaxExtent && std::abs(p.z) <= kMaxExtent;
}

bool World::Parse(std::string_view text, World& out, std::string& why) {
    // The source lives only for this call, so the caller's text need not be kept afterwards.
    Source source(text);
    return ParseSource(source, out, why);
}

bool World::LoadFile(const std::string& path, std::string& why) {
    std::error_code ec;
    // Directories and devices are turned away here, before open, which on a pipe could wait for a
    // writer. With an error code given, a failed lookup returns false and does not throw.
    if (!std::filesystem::is_regular_file(path, ec)) {
        why = "no such world file";
        return false;
    }
    // O_CLOEXEC keeps the descriptor from passing to programs started in the meantime.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        why = "cannot open the world file: " + std::generic_category().message(errno);
        return false;
    }
    // The cap holds while reading too: the file may grow after it was looked at.
    Source source(fd, kMaxWorldFileBytes);
    // On failure this world keeps its lists. The result is held so that the descriptor is closed
    // either way.
    const bool ok = ParseSource(source, *this, why);
    ::close(fd);
    return ok;
}

void World::SetDevicePose(const glm::vec3& position, float yaw, float pitch, float roll) {
    devicePosition_ = position;
    deviceRotation_ = DeviceRotation(yaw, pitch, roll);
}

WorldView World::DeviceView() const {
    WorldView v;
    v.position = devicePosition_;
    v.rotation = deviceRotation_;
    v.fieldOfView = kFieldOfView;
    // Width over height, so a portrait 1080 by 1920 screen gives 0.5625. It is taken anew on each
    // call and follows the current screen size.
    v.aspect = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height());
    v.nearClip = kNear;
    v.farClip = kFar;
    return v;
}

bool World::Occluded(const glm::vec3& from, const glm::vec3& to) const {
    const glm::vec3 d = to - from;
    const float length = glm::length(d);
    if (length <= 0) return false;
    const glm::vec3 dir = d / length;
    // A point on a face is not hidden by the box it lies on.
    const float eps = 1e-4f + 1e-5f * length;
    // A box clear of the segment's bounds on some axis cannot meet it. The margin is far
    // wider than the rounding of the slab test, so only boxes that test would pass over are
    // passed over here, without its six divisions.
    const glm::vec3 lo = glm::min(from, to), hi = glm::max(from, to);
    const glm::vec3 far = glm::max(glm::abs(lo), glm::abs(hi));
    const float margin = 1e-2f + 1e-4f * (length + std::max({far.x, far.y, far.z}));
    for (const WorldSurface& s : surfaces) {
        if (s.min.x > hi.x + margin || s.min.y > hi.y + margin || s.min.z > hi.z + margin ||
            s.max.x < lo.x - margin || s.max.y < lo.y - margin || s.max.z < lo.z - margin)
            continue;
        float tin, tout;
        if (Slabs(from, dir, s.min, s.max, tin, tout) && tin < length - eps && tout > eps) return true;
    }
    return false;
}

bool World::Visible(const WorldView& view, const glm::vec3& p) const { return Visible(ViewFrustum(view), p); }

void World::PointsInView(const WorldView& view, std::vector<uint32_t>& out) const {
    // The result holds indices into points in rising order, good only until the points are
    // replaced. The frustum test goes first because it is cheap, while Occluded may walk through
    // every surface.
    out.clear();
    const ViewFrustum frustum(view);
    for (uint32_t i = 0; i < points.size(); ++i)
        if (frustum.Contains(points[i]) && !Occluded(view.position, points[i])) out.push_back(i);
}

}  // namespace retablo
