// How a scene model holds its keys, compactly but read as doubles: key
// times shared between the tracks keyed at the same times, and key values
// in single precision while they are exactly that (as glTF keeps them),
// or left in the file's buffer where they lie there as floats in a row.
// A long take's keys then take about what the file's buffer does.
#ifndef TAKE_EXPORT_KEY_STORAGE_HPP
#define TAKE_EXPORT_KEY_STORAGE_HPP

#include <array>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <vector>

namespace take_export {

// The times of a track's keys, in seconds. Tracks keyed at the same times
// share them (a glTF animation's samplers mostly name one accessor of
// times), so that a long take holds them once, not once a track.
class key_times {
public:
    key_times() = default;
    key_times(std::vector<double> times)
        : times_(std::make_shared<std::vector<double> const>(std::move(times))) {}
    key_times(std::initializer_list<double> times) : key_times(std::vector<double>(times)) {}

    std::vector<double> const& list() const { return times_ ? *times_ : no_times(); }
    std::size_t size() const { return list().size(); }
    bool empty() const { return list().empty(); }
    double operator[](std::size_t i) const { return list()[i]; }
    double front() const { return list().front(); }
    double back() const { return list().back(); }
    std::vector<double>::const_iterator begin() const { return list().begin(); }
    std::vector<double>::const_iterator end() const { return list().end(); }

private:
    static std::vector<double> const& no_times() {
        static std::vector<double> const none;
        return none;
    }
    std::shared_ptr<std::vector<double> const> times_;
};

// The values of a track's keys, one Value (an array of doubles) each. Held
// as floats until a value comes that a float does not hold exactly; then
// the whole track turns to doubles. What is read is what was given, bit
// for bit. Floats in a buffer the track shares are read where they lie
// until the track is changed; then it holds a copy.
template <typename Value>
class key_values {
public:
    static constexpr std::size_t width = std::tuple_size<Value>::value;

    key_values() = default;
    // `count` values of `width` floats in a row from `bytes`, in the
    // buffer `owner` keeps; `last_first`: each value's last component is
    // its first (a quaternion kept x, y, z, w read as w, x, y, z).
    static key_values borrowed(std::shared_ptr<void const> owner, unsigned char const* bytes,
                               std::size_t count, bool last_first) {
        key_values values;
        values.owner_ = std::move(owner);
        values.bytes_ = bytes;
        values.borrowed_count_ = count;
        values.last_first_ = last_first;
        return values;
    }
    key_values(std::vector<Value> const& values) {
        reserve(values.size());
        for (auto const& value : values)
            push_back(value);
    }
    key_values(std::initializer_list<Value> values) : key_values(std::vector<Value>(values)) {}

    std::size_t size() const {
        return bytes_ ? borrowed_count_ : (wide_ ? doubles_.size() : floats_.size()) / width;
    }
    bool empty() const { return size() == 0; }
    bool in_single_precision() const { return !wide_; }

    bool is_borrowed() const { return bytes_ != nullptr; }

    Value operator[](std::size_t i) const {
        Value value;
        if (bytes_) {
            read_borrowed(i, 1, &value);
        } else if (wide_) {
            double const* from = doubles_.data() + i * width;
            for (std::size_t c = 0; c < width; ++c)
                value[c] = from[c];
        } else {
            float const* from = floats_.data() + i * width;
            for (std::size_t c = 0; c < width; ++c)
                value[c] = static_cast<double>(from[c]);
        }
        return value;
    }
    Value front() const { return (*this)[0]; }
    // Whether every component of every value is a finite number.
    bool all_finite() const {
        bool finite = true;
        if (bytes_) {
            for (std::size_t i = 0; i < borrowed_count_ * width; ++i) {
                float f;
                std::memcpy(&f, bytes_ + i * sizeof f, sizeof f);
                finite &= std::fabs(f) <= FLT_MAX;
            }
        } else if (wide_) {
            for (double c : doubles_)
                finite &= std::fabs(c) <= DBL_MAX;
        } else {
            for (float c : floats_)
                finite &= std::fabs(c) <= FLT_MAX;
        }
        return finite;
    }
    // Values first to first + count into out, as operator[] gives each.
    void read(std::size_t first, std::size_t count, Value* out) const {
        if (bytes_)
            read_borrowed(first, count, out);
        else if (wide_)
            read_from(doubles_.data() + first * width, count, out);
        else
            read_from(floats_.data() + first * width, count, out);
    }
    // A hint that value i is read soon.
    void prefetch(std::size_t i) const {
        if (bytes_)
            __builtin_prefetch(bytes_ + i * width * sizeof(float));
        else if (wide_)
            __builtin_prefetch(doubles_.data() + i * width);
        else
            __builtin_prefetch(floats_.data() + i * width);
    }

    void reserve(std::size_t count) {
        own();
        if (wide_)
            doubles_.reserve(count * width);
        else
            floats_.reserve(count * width);
    }
    void push_back(Value const& value) {
        own();
        if (!wide_ && !single(value))
            widen();
        if (wide_) {
            doubles_.insert(doubles_.end(), value.begin(), value.end());
        } else {
            std::size_t const at = floats_.size();
            floats_.resize(at + width);
            for (std::size_t c = 0; c < width; ++c)
                floats_[at + c] = static_cast<float>(value[c]);
        }
    }
    // Floats are always held exactly.
    void push_back_floats(std::array<float, width> const& value) {
        own();
        if (wide_)
            doubles_.insert(doubles_.end(), value.begin(), value.end());
        else
            floats_.insert(floats_.end(), value.begin(), value.end());
    }
    void set(std::size_t i, Value const& value) {
        own();
        if (!wide_ && !single(value))
            widen();
        for (std::size_t c = 0; c < width; ++c) {
            if (wide_)
                doubles_[i * width + c] = value[c];
            else
                floats_[i * width + c] = static_cast<float>(value[c]);
        }
    }
    void pop_back() {
        own();
        if (wide_)
            doubles_.resize(doubles_.size() - width);
        else
            floats_.resize(floats_.size() - width);
    }
    void assign(std::size_t count, Value const& value) {
        owner_.reset();
        bytes_ = nullptr;
        floats_.clear();
        doubles_.clear();
        wide_ = false;
        reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            push_back(value);
    }

private:
    void read_borrowed(std::size_t first, std::size_t count, Value* out) const {
        if (last_first_)
            read_borrowed_as<true>(first, count, out);
        else
            read_borrowed_as<false>(first, count, out);
    }
    template <bool last_first>
    void read_borrowed_as(std::size_t first, std::size_t count, Value* out) const {
        unsigned char const* from = bytes_ + first * width * sizeof(float);
        for (std::size_t i = 0; i < count; ++i, from += width * sizeof(float))
            for (std::size_t c = 0; c < width; ++c) {
                float f;
                std::memcpy(&f, from + (last_first ? (c + width - 1) % width : c) * sizeof(float), sizeof f);
                out[i][c] = static_cast<double>(f);
            }
    }
    // A copy of borrowed values, before they change.
    void own() {
        if (!bytes_)
            return;
        std::vector<Value> values(borrowed_count_);
        read_borrowed(0, borrowed_count_, values.data());
        owner_.reset();
        bytes_ = nullptr;
        floats_.clear();
        floats_.reserve(values.size() * width);
        for (Value const& value : values)
            for (double c : value)
                floats_.push_back(static_cast<float>(c));
    }

    template <typename Held>
    static void read_from(Held const* from, std::size_t count, Value* out) {
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < width; ++c)
                out[i][c] = static_cast<double>(from[i * width + c]);
    }

    // NaN, infinities and numbers beyond a float's range go to doubles too
    // (and the conversion is only made where it is defined).
    static bool single(Value const& value) {
        bool all = true;
        for (double c : value)
            all &= std::fabs(c) <= FLT_MAX && static_cast<double>(static_cast<float>(c)) == c;
        return all;
    }
    void widen() {
        doubles_.assign(floats_.begin(), floats_.end());
        floats_.clear();
        floats_.shrink_to_fit();
        wide_ = true;
    }

    bool wide_ = false;
    std::vector<float> floats_;
    std::vector<double> doubles_;
    // Borrowed: what keeps the bytes, where they are, how many values.
    std::shared_ptr<void const> owner_;
    unsigned char const* bytes_ = nullptr;
    std::size_t borrowed_count_ = 0;
    bool last_first_ = false;
};

} // namespace take_export

#endif
