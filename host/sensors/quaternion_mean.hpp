// The mean of orientations: the unit quaternion q maximising the sum of
// (q . q_i)^2, the eigenvector of the largest eigenvalue of the sum of
// q_i q_i^T. Unlike a component average it does not depend on the signs
// the samples come with, and it is a rotation whatever their spread.
#ifndef TAKE_EXPORT_QUATERNION_MEAN_HPP
#define TAKE_EXPORT_QUATERNION_MEAN_HPP

#include <array>

#include "host/rotation/quaternion.hpp"

namespace take_export {

class quaternion_mean {
public:
    void add(quaternion const& q);
    // Needs a sample; the sign is the one with w >= 0.
    quaternion mean() const;

private:
    std::array<double, 16> sum_{}; // the symmetric 4x4 sum, row-major
};

} // namespace take_export

#endif
