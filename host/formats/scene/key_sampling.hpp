// Where a take samples an animation, and a track's value at a time as the
// track interpolates: linear (rotations spherically), step, or cubic
// spline with tangents.
#ifndef TAKE_EXPORT_KEY_SAMPLING_HPP
#define TAKE_EXPORT_KEY_SAMPLING_HPP

#include <cstddef>
#include <optional>
#include <vector>

#include "host/formats/scene/scene_model.hpp"

namespace take_export {

struct sample_times {
    // Either the keys' own times (evenly spaced; shared with the tracks
    // when they all have these) ...
    key_times keys;
    // ... or start + i / rate for i below count.
    double start = 0;
    double frame_time = 0;
    std::size_t count = 0;
    double at(std::size_t i) const {
        return keys.empty() ? start + static_cast<double>(i) * frame_time : keys[i];
    }
};

// At the animation's key times when they are evenly spaced, else `fps`
// from the first key to the last. Throws take_error for keys that are not
// finite or go back in time, and for more frames than `most_frames`.
sample_times choose_sample_times(scene_animation const& animation, double fps, std::size_t most_frames);

// Whether a take sampled at `times` samples the track at its own keys,
// frame i at key i: the times are the track's, bit for bit (keys met by
// the frames then strictly increase).
template <typename Value>
bool sampled_at_keys(key_track<Value> const& track, sample_times const& times);

// Reads one track at times that never decrease.
template <typename Value>
class track_reader {
public:
    explicit track_reader(key_track<Value> const& track) : track_(&track) {}
    Value at(double time);
    // What at(times[k]) gives, without the search and the interpolation
    // at s = 0, for a track whose key times strictly increase (as when
    // sampled_at_keys).
    Value at_key(std::size_t k) const;
    // at_key(first + i) into out[i] for i below count.
    void at_keys(std::size_t first, std::size_t count, Value* out) const;

private:
    key_track<Value> const* track_;
    std::size_t key_ = 0; // the last key at or before the time asked last
};

extern template class track_reader<vec3>;
extern template class track_reader<quat>;

} // namespace take_export

#endif
