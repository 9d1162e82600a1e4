/*
 * Averages orientations by summing each sample's outer product into a 4x4 matrix and, on request,
 * diagonalising a copy of it. The sum stays untouched by mean, so samples can still be added
 * afterwards.
 */
#include "host/sensors/quaternion_mean.hpp"

#include <cmath>
#include <cstddef>

namespace take_export {

// Negating q flips both factors of each product, so the sum is unchanged. A sample weighs by its
// squared length: one of length 2 would count four times.
void quaternion_mean::add(quaternion const& q) {
    double const v[4] = {q.w, q.x, q.y, q.z};
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            sum_[r * 4 + c] += v[r] * v[c];
}

quaternion quaternion_mean::mean() const {
    // Cyclic Jacobi: rotations zero the off-diagonal entries one by one,
    // the product of the rotations collecting the eigenvectors.
    std::array<double, 16> a = sum_;
    // Starts as the identity; column k ends as the eigenvector for diagonal entry k of a.
    std::array<double, 16> vectors{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int sweep = 0; sweep < 50; ++sweep) {
        double off = 0;
        for (std::size_t p = 0; p < 4; ++p)
            for (std::size_t q = p + 1; q < 4; ++q)
                off += a[p * 4 + q] * a[p * 4 + q];
        // The limit is relative to the diagonal, so it holds for any number of samples; the zero
        // test covers an all-zero matrix, where 0 < 0 fails.
        if (off < 1e-30 * (a[0] * a[0] + a[5] * a[5] + a[10] * a[10] + a[15] * a[15]) || off == 0)
            break;
        for (std::size_t p = 0; p < 4; ++p)
            for (std::size_t q = p + 1; q < 4; ++q) {
                double const apq = a[p * 4 + q];
                if (apq == 0)
                    continue;
                double const theta = (a[q * 4 + q] - a[p * 4 + p]) / (2 * apq);
                // The smaller root for the tangent keeps the turn within 45 degrees. With both
                // diagonal entries 2 and apq 1, theta is 0, t is 1, and the entries become 1 and
                // 3.
                double const t = (theta >= 0 ? 1 : -1) / (std::abs(theta) + std::sqrt(theta * theta + 1));
                double const c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (std::size_t k = 0; k < 4; ++k) {
                    // Columns p and q of a, then rows p and q.
                    double const akp = a[k * 4 + p], akq = a[k * 4 + q];
                    a[k * 4 + p] = c * akp - s * akq;
                    a[k * 4 + q] = s * akp + c * akq;
                }
                // Works on the columns already turned; both passes together keep a symmetric.
                for (std::size_t k = 0; k < 4; ++k) {
                    double const apk = a[p * 4 + k], aqk = a[q * 4 + k];
                    a[p * 4 + k] = c * apk - s * aqk;
                    a[q * 4 + k] = s * apk + c * aqk;
                }
                for (std::size_t k = 0; k < 4; ++k) {
                    double const vkp = vectors[k * 4 + p], vkq = vectors[k * 4 + q];
                    vectors[k * 4 + p] = c * vkp - s * vkq;
                    vectors[k * 4 + q] = s * vkp + c * vkq;
                }
            }
    }
    std::size_t largest = 0;
    for (std::size_t k = 1; k < 4; ++k)
        if (a[k * 4 + k] > a[largest * 4 + largest])
            largest = k;
    // Eigenvectors are columns, hence the stride of 4.
    quaternion q{vectors[largest], vectors[4 + largest], vectors[8 + largest], vectors[12 + largest]};
    double const length = std::sqrt(dot(q, q));
    double const sign = q.w < 0 ? -1 : 1;
    return {sign * q.w / length, sign * q.x / length, sign * q.y / length, sign * q.z / length};
}

} // namespace take_export
