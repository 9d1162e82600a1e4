/*
 * Builds, multiplies and takes apart the rotations and affine transforms of a scene, as functions
 * that share no state. Matrices are stored by rows and act on column vectors, so in a product of
 * matrices, quaternions or affines the right-hand factor acts first. compose goes from parts to a
 * matrix through rotation_matrix; rotation_of goes the other way, iterating to the nearest
 * rotation and reading the quaternion off it with quaternion_of.
 */
#include "host/formats/scene/scene_transform.hpp"

#include <cmath>
#include <cstddef>

namespace take_export {

mat3 operator*(mat3 const& a, mat3 const& b) {
    mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}

vec3 operator*(mat3 const& a, vec3 const& v) {
    return {a[0][0] * v[0] + a[0][1] * v[1] + a[0][2] * v[2],
            a[1][0] * v[0] + a[1][1] * v[1] + a[1][2] * v[2],
            a[2][0] * v[0] + a[2][1] * v[1] + a[2][2] * v[2]};
}

mat3 transposed(mat3 const& a) {
    mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r[i][j] = a[j][i];
    return r;
}

double determinant(mat3 const& a) {
    return a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
           a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
           a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
}

mat3 rotation_matrix(quat const& q) {
    double const w = q[0], x = q[1], y = q[2], z = q[3];
    // Needs a unit quaternion: the 1 on the diagonal stands for its squared length. The components
    // enter only in pairs, so q and -q give the same matrix.
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

namespace {

// Of a rotation matrix.
quat quaternion_of(mat3 const& m) {
    double const trace = m[0][0] + m[1][1] + m[2][2];
    quat q{};
    // For a rotation trace + 1 is 4 w², so s is 4 |w| and s / 4 gives w back: the identity has
    // trace 3, s 4 and w 1. At a half turn w is 0 and cannot be divided by, so the other branches
    // start from the largest diagonal entry instead: diag(1, -1, -1) has trace -1, s 4 and x 1.
    if (trace > 0) {
        double const s = 2 * std::sqrt(trace + 1);
        q = {s / 4, (m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        double const s = 2 * std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]);
        q = {(m[2][1] - m[1][2]) / s, s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s};
    } else if (m[1][1] > m[2][2]) {
        double const s = 2 * std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]);
        q = {(m[0][2] - m[2][0]) / s, (m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s};
    } else {
        double const s = 2 * std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]);
        q = {(m[1][0] - m[0][1]) / s, (m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4};
    }
    return normalized(q);
}

mat3 inverse_transposed(mat3 const& m, double det) {
    mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            // Cyclic indices give each cofactor its sign without a separate case. Cofactors over
            // the determinant, left untransposed, are the inverse transposed.
            std::size_t const i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
        }
    return r;
}

} // namespace

std::optional<quat> rotation_of(mat3 const& m) {
    double const det = determinant(m);
    // Mirroring (negative) is refused along with zero. The determinant goes with the cube of the
    // scale, so a uniform scale of 1e110 overflows here and one of 1e-110 underflows to 0; both
    // give none.
    if (!std::isfinite(det) || !(det > 0))
        return std::nullopt;
    // Brought to determinant 1 first, so that the iteration starts near.
    double const size = std::cbrt(det);
    if (!(size > 1e-150) || !std::isfinite(1 / size))
        return std::nullopt;
    mat3 r{};
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            r[i][j] = m[i][j] / size;
    // Newton's iteration for the polar factor: R <- (R + R^-T) / 2; a
    // matrix without shear is there after one or two steps.
    for (int step = 0; step < 40; ++step) {
        double const d = determinant(r);
        if (!(d > 0) || !std::isfinite(d))
            return std::nullopt;
        // A rotation is its own inverse transposed, so the averaging leaves it alone. A stretch x
        // becomes (x + 1 / x) / 2: 2 goes to 1.25, then 1.025, then about 1.0003.
        mat3 const it = inverse_transposed(r, d);
        double change = 0;
        for (std::size_t i = 0; i < 3; ++i)
            for (std::size_t j = 0; j < 3; ++j) {
                double const next = (r[i][j] + it[i][j]) / 2;
                change = std::fmax(change, std::fabs(next - r[i][j]));
                r[i][j] = next;
            }
        if (change < 1e-13)
            break;
    }
    return quaternion_of(r);
}

// The length must not be zero: four zeros come back as NaNs.
quat normalized(quat const& q) {
    double const length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

quat product(quat const& a, quat const& b) {
    return {a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3],
            a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2],
            a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1],
            a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0]};
}

vec3 rotated(quat const& q, vec3 const& v) {
    // v + 2 w (u x v) + 2 u x (u x v), u the vector part.
    double const w = q[0], x = q[1], y = q[2], z = q[3];
    // Twice u x v, used in both remaining terms. A quarter turn about z (w = z = 0.7071) of (1, 0,
    // 0) has cy = 1.4142 and gives (0, 1, 0).
    double const cx = 2 * (y * v[2] - z * v[1]), cy = 2 * (z * v[0] - x * v[2]),
                 cz = 2 * (x * v[1] - y * v[0]);
    return {v[0] + w * cx + (y * cz - z * cy), v[1] + w * cy + (z * cx - x * cz),
            v[2] + w * cz + (x * cy - y * cx)};
}

quat slerp(quat const& a, quat b, double s) {
    if (s == 0)
        return a;
    double cosine = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
    // q and -q are the same rotation; turning b's sign takes the shorter way round. b is a copy,
    // so the caller's stays as it was.
    if (cosine < 0) {
        cosine = -cosine;
        for (double& c : b)
            c = -c;
    }
    double wa = 1 - s, wb = s;
    // Closer than this the sine nears 0 and the division loses its meaning, so the linear weights
    // stay and normalized mends the length.
    if (cosine < 1 - 1e-9) {
        double const angle = std::acos(std::fmin(cosine, 1.0));
        double const sine = std::sin(angle);
        wa = std::sin((1 - s) * angle) / sine;
        wb = std::sin(s * angle) / sine;
    }
    return normalized(
        {wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2], wa * a[3] + wb * b[3]});
}

affine operator*(affine const& a, affine const& b) {
    // a acts on b's result, so b's offset is turned and scaled by a before a's own is added.
    vec3 const moved = a.linear * b.translation;
    return {a.linear * b.linear,
            {moved[0] + a.translation[0], moved[1] + a.translation[1], moved[2] + a.translation[2]}};
}

affine compose(vec3 const& translation, quat const& rotation, vec3 const& scale) {
    mat3 linear = rotation_matrix(rotation);
    // Scaling column j, not row j, puts the scale before the rotation, along the node's own axes.
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            linear[i][j] *= scale[j];
    return {linear, translation};
}

} // namespace take_export
