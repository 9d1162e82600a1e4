/*
 * Writes a scene model into one string of bytes and rebuilds it from them. The fields follow each
 * other in a fixed order without tags, so encode_scene and decode_scene must name the same fields
 * in the same order and change together. Every count and number takes eight bytes in the machine's
 * own byte order, which both ends must share. The reader checks each length against what is left
 * before using it, and failures leave through reader::broken.
 */
#include "host/formats/scene/scene_wire.hpp"

#include <cstdint>
#include <cstring>

#include "host/take/take_error.hpp"

namespace take_export {

namespace {

class writer {
public:
    // Widened to 64 bits so that the layout does not depend on the size of std::size_t.
    void count(std::size_t n) { raw(static_cast<std::uint64_t>(n)); }
    void number(double d) { raw(d); }
    // The length goes first and nothing ends the text, so it may hold any byte, NUL too.
    void text(std::string const& s) {
        count(s.size());
        out_ += s;
    }
    template <std::size_t N>
    void numbers(std::array<double, N> const& values) {
        for (double v : values)
            number(v);
    }
    template <typename Value>
    void track(key_track<Value> const& t) {
        // Times and values are counted apart because their numbers can differ: a glTF cubic spline
        // has three values for each time, the value between its two tangents.
        count(static_cast<std::size_t>(t.interpolation));
        count(t.times.size());
        for (double time : t.times)
            number(time);
        count(t.values.size());
        for (std::size_t k = 0; k < t.values.size(); ++k)
            numbers(t.values[k]);
    }
    // Moves the bytes out, so it is the last call on a writer.
    std::string take() { return std::move(out_); }

private:
    template <typename T>
    void raw(T value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        out_.append(bytes, sizeof value);
    }
    std::string out_;
};

class reader {
public:
    // Only a view is held: the bytes must outlive the reader.
    explicit reader(std::string_view in) : in_(in) {}
    // A count of things of at least `each` bytes that the rest can hold.
    std::size_t count(std::size_t each = 1) {
        std::uint64_t const n = raw<std::uint64_t>();
        // Dividing the rest, not multiplying n, keeps a huge n from overflowing. With 80 bytes
        // left and 8 for each, 10 passes and 11 throws, so a damaged count cannot ask for a vast
        // resize.
        if (n > (in_.size() - at_) / (each ? each : 1))
            broken();
        return static_cast<std::size_t>(n);
    }
    double number() { return raw<double>(); }
    std::string text() {
        std::size_t const n = count();
        std::string s(in_.substr(at_, n));
        at_ += n;
        return s;
    }
    template <std::size_t N>
    void numbers(std::array<double, N>& values) {
        for (double& v : values)
            v = number();
    }
    template <typename Value>
    void track(key_track<Value>& t) {
        std::size_t const interpolation = count(0);
        // The cast below needs a known kind. One added after cubic_spline is refused until this
        // bound moves.
        if (interpolation > static_cast<std::size_t>(key_interpolation::cubic_spline))
            broken();
        t.interpolation = static_cast<key_interpolation>(interpolation);
        std::vector<double> times(count(sizeof(double)));
        for (double& time : times)
            time = number();
        t.times = std::move(times);
        // A value is as large in memory as on the wire: 24 bytes for three doubles, 32 for four.
        std::vector<Value> values(count(sizeof(Value)));
        for (auto& v : values)
            numbers(v);
        t.values = values;
    }
    bool done() const { return at_ == in_.size(); }
    [[noreturn]] static void broken() { throw take_error("came back from the importer's process cut short"); }

private:
    template <typename T>
    T raw() {
        if (in_.size() - at_ < sizeof(T))
            broken();
        T value;
        // Copied, not cast: after a text of odd length the numbers lie unaligned.
        std::memcpy(&value, in_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string_view in_;
    // Never beyond in_.size(), since text and raw check before they advance it; the subtractions
    // from the size rely on that.
    std::size_t at_ = 0;
};

} // namespace

std::string encode_scene(scene_model const& model) {
    writer out;
    out.count(model.nodes.size());
    for (auto const& node : model.nodes) {
        out.text(node.name);
        // Shifted by one to leave 0 for no parent: node 0 as parent is written as 1.
        out.count(node.parent ? *node.parent + 1 : 0);
        out.numbers(node.translation);
        out.numbers(node.rotation);
        out.numbers(node.scale);
        // Bit 0 is content and bit 1 helper, so a node with both writes 3.
        out.count((node.content ? 1u : 0u) | (node.helper ? 2u : 0u));
    }
    out.count(model.skin_joints.size());
    for (std::size_t joint : model.skin_joints)
        out.count(joint);
    out.count(model.animations.size());
    for (auto const& animation : model.animations) {
        out.text(animation.name);
        out.count(animation.channels.size());
        for (auto const& channel : animation.channels) {
            out.count(channel.node);
            out.track(channel.translation);
            out.track(channel.rotation);
            out.track(channel.scale);
        }
    }
    for (auto const& row : model.to_y_up)
        out.numbers(row);
    out.text(model.unit);
    out.number(model.length_factor);
    out.count(model.frame_rate ? 1 : 0);
    // Written even without a rate, as 0, so that the layout stays the same; the count before it
    // tells a missing rate from a real 0.
    out.number(model.frame_rate.value_or(0));
    return out.take();
}

scene_model decode_scene(std::string_view bytes) {
    reader in(bytes);
    scene_model model;
    // Each node begins with the eight-byte length of its name, hence the 8; animations likewise,
    // and channels with their node's index.
    model.nodes.resize(in.count(8));
    for (auto& node : model.nodes) {
        node.name = in.text();
        if (std::size_t const parent = in.count(0))
            node.parent = parent - 1;
        in.numbers(node.translation);
        in.numbers(node.rotation);
        in.numbers(node.scale);
        std::size_t const flags = in.count(0);
        node.content = (flags & 1) != 0;
        node.helper = (flags & 2) != 0;
    }
    model.skin_joints.resize(in.count(8));
    for (auto& joint : model.skin_joints)
        joint = in.count(0);
    model.animations.resize(in.count(8));
    for (auto& animation : model.animations) {
        animation.name = in.text();
        animation.channels.resize(in.count(8));
        for (auto& channel : animation.channels) {
            channel.node = in.count(0);
            in.track(channel.translation);
            in.track(channel.rotation);
            in.track(channel.scale);
        }
    }
    for (auto& row : model.to_y_up)
        in.numbers(row);
    model.unit = in.text();
    model.length_factor = in.number();
    bool const has_rate = in.count(0) != 0;
    // Read whether or not there is a rate, to keep in step with the writer.
    double const rate = in.number();
    if (has_rate)
        model.frame_rate = rate;
    // Bytes left over mean the two layouts disagree, so they are refused like missing ones.
    if (!in.done())
        reader::broken();
    return model;
}

} // namespace take_export
