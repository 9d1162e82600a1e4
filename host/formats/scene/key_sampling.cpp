#include "host/formats/scene/key_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

#include "host/take/take_error.hpp"

namespace take_export {

namespace {

// `checked` is the times checked last: tracks sharing them are checked
// once.
template <typename Value>
void check_times(key_track<Value> const& track, std::string const& what,
                 std::vector<double> const*& checked) {
    // An empty track has nothing to check, and must not make the next
    // track's shared times be checked again.
    if (track.empty() || &track.times.list() == checked)
        return;
    checked = &track.times.list();
    for (std::size_t k = 0; k < track.times.size(); ++k) {
        if (!std::isfinite(track.times[k]))
            throw take_error(what + " has a key whose time is not a finite number");
        if (k > 0 && track.times[k] < track.times[k - 1])
            throw take_error(what + " has keys that go back in time");
    }
}

template <typename Value>
void add_times(key_track<Value> const& track, std::vector<key_times const*>& all) {
    if (!track.empty())
        all.push_back(&track.times);
}

// The keys' times, when they fall on one even grid.
std::optional<key_times> even_key_times(std::vector<key_times const*> const& tracks) {
    // Usually every track keys the same times: no merge needed then, and
    // times that strictly increase are shared, not copied.
    std::vector<double> const& first = tracks.front()->list();
    bool const same = std::all_of(tracks.begin(), tracks.end(), [&](key_times const* t) {
        return &t->list() == &first || t->list() == first;
    });
    bool const increasing =
        std::adjacent_find(first.begin(), first.end(), std::greater_equal<double>()) == first.end();
    key_times shared;
    std::vector<double> merged;
    if (same && increasing) {
        shared = *tracks.front();
    } else {
        merged = first;
        if (!same) {
            for (key_times const* t : tracks)
                merged.insert(merged.end(), t->begin(), t->end());
            std::sort(merged.begin(), merged.end());
        }
        merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    }
    std::vector<double> const& times = same && increasing ? shared.list() : merged;
    if (times.size() < 2)
        return std::nullopt;
    double const step = (times.back() - times.front()) / static_cast<double>(times.size() - 1);
    if (!(step > 0))
        return std::nullopt;
    for (std::size_t i = 0; i < times.size(); ++i) {
        double const expected = times.front() + static_cast<double>(i) * step;
        // Key times are often single precision: allow their rounding.
        if (std::fabs(times[i] - expected) > 1e-3 * step + 2.5e-7 * std::fabs(expected))
            return std::nullopt;
    }
    if (same && increasing)
        return shared;
    return key_times(std::move(merged));
}

// Keys ahead of the one read, far enough for memory to deliver them in
// time (a frame of a 60-joint take is about 3 microseconds of work).
std::size_t const prefetch_distance = 8;

vec3 mix(vec3 const& a, vec3 const& b, double s) {
    return {a[0] + (b[0] - a[0]) * s, a[1] + (b[1] - a[1]) * s, a[2] + (b[2] - a[2]) * s};
}
quat mix(quat const& a, quat const& b, double s) { return slerp(a, b, s); }

template <typename Value>
Value hermite(Value const& v0, Value const& out0, Value const& in1, Value const& v1, double span, double s) {
    double const s2 = s * s, s3 = s2 * s;
    double const h00 = 2 * s3 - 3 * s2 + 1, h10 = (s3 - 2 * s2 + s) * span, h01 = -2 * s3 + 3 * s2,
                 h11 = (s3 - s2) * span;
    Value r{};
    for (std::size_t c = 0; c < r.size(); ++c)
        r[c] = h00 * v0[c] + h10 * out0[c] + h01 * v1[c] + h11 * in1[c];
    return r;
}

vec3 finish(vec3 const& v) { return v; }
quat finish(quat const& q) {
    double const length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return length > 0 && std::isfinite(length) ? normalized(q) : q;
}

} // namespace

sample_times choose_sample_times(scene_animation const& animation, double fps, std::size_t most_frames) {
    std::vector<key_times const*> tracks;
    std::string const what = "animation \"" + animation.name + "\"";
    std::vector<double> const* checked = nullptr;
    for (auto const& channel : animation.channels) {
        check_times(channel.translation, what, checked);
        check_times(channel.rotation, what, checked);
        check_times(channel.scale, what, checked);
        add_times(channel.translation, tracks);
        add_times(channel.rotation, tracks);
        add_times(channel.scale, tracks);
    }
    if (tracks.empty())
        throw take_error("animation \"" + animation.name + "\" has no keys");
    sample_times result;
    if (auto even = even_key_times(tracks)) {
        if (even->size() > most_frames)
            throw take_error("animation \"" + animation.name + "\" has " + std::to_string(even->size()) +
                             " key times, more frames than a take can hold here");
        result.frame_time = (even->back() - even->front()) / static_cast<double>(even->size() - 1);
        result.start = even->front();
        result.count = even->size();
        result.keys = std::move(*even);
        return result;
    }
    double first = tracks.front()->front(), last = first;
    for (key_times const* t : tracks) {
        first = std::min(first, t->front());
        last = std::max(last, t->back());
    }
    double const span = (last - first) * fps;
    if (!std::isfinite(span) || span >= static_cast<double>(most_frames))
        throw take_error("animation \"" + animation.name + "\" lasts " + std::to_string(last - first) +
                         " s: too many frames at " + std::to_string(fps) + " frames per second");
    result.start = first;
    result.frame_time = 1 / fps;
    result.count = static_cast<std::size_t>(std::floor(span + 1e-6)) + 1;
    // The last key gets a frame of its own when it falls between two.
    if (first + static_cast<double>(result.count - 1) / fps < last - 1e-9 * (1 + std::fabs(last)))
        ++result.count;
    return result;
}

template <typename Value>
Value track_reader<Value>::at(double time) {
    auto const& times = track_->times.list();
    auto const& values = track_->values;
    bool const cubic = track_->interpolation == key_interpolation::cubic_spline;
    auto value = [&](std::size_t k) { return values[cubic ? 3 * k + 1 : k]; };
    std::size_t const n = times.size();
    if (time <= times.front())
        return value(0);
    if (time >= times.back())
        return value(n - 1);
    while (key_ + 1 < n && times[key_ + 1] <= time)
        ++key_;
    std::size_t const k = key_;
    // A take reads its tracks side by side, too many streams for the
    // processor to foresee: fetch the keys a few frames ahead.
    if (k + prefetch_distance < n) {
        values.prefetch(cubic ? 3 * (k + prefetch_distance) : k + prefetch_distance);
        __builtin_prefetch(&times[k + prefetch_distance]);
    }
    if (track_->interpolation == key_interpolation::step)
        return value(k);
    double const span = times[k + 1] - times[k];
    double const s = span > 0 ? (time - times[k]) / span : 1;
    if (cubic)
        return finish(hermite(value(k), values[3 * k + 2], values[3 * (k + 1)], value(k + 1), span, s));
    return mix(value(k), value(k + 1), s);
}

template <typename Value>
Value track_reader<Value>::at_key(std::size_t k) const {
    auto const& times = track_->times.list();
    auto const& values = track_->values;
    bool const cubic = track_->interpolation == key_interpolation::cubic_spline;
    auto value = [&](std::size_t i) { return values[cubic ? 3 * i + 1 : i]; };
    std::size_t const n = times.size();
    // at() gives the first and the last key as they are, and a step track
    // its key.
    if (k == 0 || k + 1 >= n || track_->interpolation == key_interpolation::step)
        return value(k);
    if (k + prefetch_distance < n)
        values.prefetch(cubic ? 3 * (k + prefetch_distance) : k + prefetch_distance);
    // Between, at() finds key k and s = (t - t) / span = +0; the same
    // arithmetic follows, which keeps a -0 turned to +0 by a + (b - a) * 0
    // as at() turns it, and a cubic spline's sums as they are.
    double const span = times[k + 1] - times[k];
    if (cubic)
        return finish(hermite(value(k), values[3 * k + 2], values[3 * (k + 1)], value(k + 1), span, 0.0));
    if constexpr (std::is_same_v<Value, quat>)
        return value(k); // slerp(a, b, 0) is a
    else
        return mix(value(k), value(k + 1), 0.0);
}

template <typename Value>
void track_reader<Value>::at_keys(std::size_t first, std::size_t count, Value* out) const {
    // Step tracks, and rotations between linear keys, give every key as it
    // is held: read them in a row.
    bool const as_held = track_->interpolation == key_interpolation::step ||
                         (track_->interpolation == key_interpolation::linear && std::is_same_v<Value, quat>);
    if (as_held && first + count <= track_->values.size()) {
        track_->values.read(first, count, out);
        return;
    }
    for (std::size_t i = 0; i < count; ++i)
        out[i] = at_key(first + i);
}

template <typename Value>
bool sampled_at_keys(key_track<Value> const& track, sample_times const& times) {
    auto const& own = track.times.list();
    auto const& keys = times.keys.list();
    return !keys.empty() &&
           (&own == &keys || (own.size() == keys.size() &&
                              std::memcmp(own.data(), keys.data(), own.size() * sizeof(double)) == 0));
}

template class track_reader<vec3>;
template class track_reader<quat>;
template bool sampled_at_keys(key_track<vec3> const&, sample_times const&);
template bool sampled_at_keys(key_track<quat> const&, sample_times const&);

} // namespace take_export
