// The bases four at a time in AVX2 lanes. This file alone is compiled for
// AVX2, and every inline function it uses works on AVX2 lanes, so no other
// file links to its copy of one; it runs only where quad_lanes_run() says
// the processor has it.
#include "host/rotation/basis_lanes.hpp"

#ifdef __AVX2__

#include <cstddef>
#include <cstdint>

#include "host/rotation/double_quad.hpp"

namespace take_export {

namespace {

typedef basis_lanes<double_quad> basis_quad;

// Rows a, b, c, d of four doubles become columns, and back.
void transpose(__m256d& a, __m256d& b, __m256d& c, __m256d& d) {
    __m256d const ab_low = _mm256_unpacklo_pd(a, b), ab_high = _mm256_unpackhi_pd(a, b);
    __m256d const cd_low = _mm256_unpacklo_pd(c, d), cd_high = _mm256_unpackhi_pd(c, d);
    a = _mm256_permute2f128_pd(ab_low, cd_low, 0x20);
    b = _mm256_permute2f128_pd(ab_high, cd_high, 0x20);
    c = _mm256_permute2f128_pd(ab_low, cd_low, 0x31);
    d = _mm256_permute2f128_pd(ab_high, cd_high, 0x31);
}

// Lane i into out[i]: sum to sum_squared_length are four doubles in a row.
void store_bases(basis_quad const& b, xyz_basis* out) {
    __m256d rows[4] = {b.sum.v, b.difference.v, b.middle.v, b.sum_squared_length.v};
    transpose(rows[0], rows[1], rows[2], rows[3]);
    double last[4];
    _mm256_storeu_pd(last, b.difference_squared_length.v);
    for (int i = 0; i < 4; ++i) {
        _mm256_storeu_pd(&out[i].sum, rows[i]);
        out[i].difference_squared_length = last[i];
    }
}

// The bases of series frames at[k][0..3], and whether all four are within
// what is normalised (given_quaternion's test).
bool series_quad(double const* const (&at)[4], xyz_basis* out) {
    double_quad const w = load_quad(at[0]), x = load_quad(at[1]), y = load_quad(at[2]), z = load_quad(at[3]);
    double_quad const squared = lengths_squared(w, x, y, z);
    if (lanes_of((squared >= double_quad(0.81)) & (squared <= double_quad(1.21))) != 15)
        return false;
    store_bases(bases_of_lanes(w, x, y, z, squared), out);
    return true;
}

void quaternion_quad(quaternion const* q, double const* squared_norms, xyz_basis* out) {
    __m256d w = _mm256_loadu_pd(&q[0].w), x = _mm256_loadu_pd(&q[1].w), y = _mm256_loadu_pd(&q[2].w),
            z = _mm256_loadu_pd(&q[3].w);
    transpose(w, x, y, z);
    store_bases(bases_of_lanes<double_quad>(w, x, y, z, load_quad(squared_norms)), out);
}

// Asks for the four series' cache lines 64 frames past at[k]; called once
// every 8 frames, a line of each. The conversion goes over the joints a
// block of frames at a time (32 with 60 joints), so the processor sees the
// series as hundreds of short interleaved streams and does not fetch ahead
// by itself: these lanes waited on them for about a sixth of the
// rotations' time on the scene benchmark's long take. The address is made
// as a number, since it may lie past a series' end (prefetches of any
// address are harmless). The SSE2 pairs, slower, measured the same with it.
void fetch_series_ahead(double const* const (&at)[4]) {
    for (int k = 0; k < 4; ++k)
        _mm_prefetch(
            reinterpret_cast<char const*>(reinterpret_cast<std::uintptr_t>(at[k]) + 64 * sizeof(double)),
            _MM_HINT_T0);
}

} // namespace

std::size_t series_bases_in_quads(double const* const (&series)[4], std::size_t first, std::size_t count,
                                  xyz_basis* bases) {
    std::size_t done = 0;
    for (; done + 4 <= count; done += 4) {
        std::size_t const f = first + done;
        double const* const at[4] = {series[0] + f, series[1] + f, series[2] + f, series[3] + f};
        if ((done & 7) == 0)
            fetch_series_ahead(at);
        if (!series_quad(at, bases + done))
            return done;
    }
    if (done < count) {
        // The last frames, then the last one again: the series may end there.
        std::size_t const rest = count - done;
        double values[4][4];
        for (int k = 0; k < 4; ++k)
            for (std::size_t i = 0; i < 4; ++i)
                values[k][i] = series[k][first + done + (i < rest ? i : rest - 1)];
        double const* const at[4] = {values[0], values[1], values[2], values[3]};
        xyz_basis out[4];
        if (!series_quad(at, out))
            return done;
        for (std::size_t i = 0; i < rest; ++i)
            bases[done + i] = out[i];
        done = count;
    }
    return done;
}

void xyz_bases_in_quads(quaternion const* q, double const* squared_norms, std::size_t count,
                        xyz_basis* bases) {
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
        quaternion_quad(q + i, squared_norms + i, bases + i);
    if (i < count) {
        std::size_t const rest = count - i;
        quaternion padded[4];
        double squares[4];
        for (std::size_t k = 0; k < 4; ++k) {
            padded[k] = q[i + (k < rest ? k : rest - 1)];
            squares[k] = squared_norms[i + (k < rest ? k : rest - 1)];
        }
        xyz_basis out[4];
        quaternion_quad(padded, squares, out);
        for (std::size_t k = 0; k < rest; ++k)
            bases[i + k] = out[k];
    }
}

} // namespace take_export

#endif
