// The built-in walk: a model of normal human gait that places the feet on
// the floor and bends the legs to reach them.
//
// What is given: the timing of a gait cycle, the walking speed, how the
// planted foot rolls (heel, flat, ball of the foot), how much the knee of
// the leg carrying the body bends, and the small turns and sway of the
// pelvis. What follows from it: where each foot lands, the height of the
// pelvis (where the carrying leg holds it), and every leg angle, by
// two-joint inverse kinematics from the hip to the ankle; the arms swing
// with the other side's thigh.
//
// Units are centimetres and degrees; Y is up, the walk goes along +Z, the
// floor is y = 0, the left side is +X.
#ifndef TAKE_EXPORT_WALK_CYCLE_HPP
#define TAKE_EXPORT_WALK_CYCLE_HPP

#include <array>
#include <cstddef>

#include "host/demo/vector_math.hpp"

namespace take_export {

// The body the walk is made for: the demo skeleton's leg.
struct walk_body {
    static constexpr double hip_width = 9; // each hip joint from the middle
    static constexpr double hip_drop = 4; // hip joints below the Hips joint
    static constexpr double thigh = 42;
    static constexpr double shank = 40;
    // From the ankle, in the foot's frame: the ball of the foot (the Toe
    // joint) and the back of the heel, both on the sole.
    static constexpr math::vec3 ankle_to_toe{0, -7, 13};
    static constexpr math::vec3 ankle_to_heel{0, -7, -5};
    // Where the end joints go: the tips of the toes ahead of the ball of
    // the foot, the top of the head above the Head joint (at the base of
    // the skull), the fingertips beyond the wrist.
    static constexpr double toe_length = 6;
    static constexpr double head_height = 17;
    static constexpr double hand_length = 18;
};

// The timing and the given motion.
struct walk_gait {
    static constexpr double stride_seconds = 1.0;
    static constexpr double speed = 120; // cm/s
    // Parts of the cycle, counted from a foot's heel strike: the foot is on
    // the floor until toe-off; it lands heel first and is flat from foot_flat
    // to heel_off, then rolls over the ball of the foot.
    static constexpr double toe_off = 0.6;
    static constexpr double foot_flat = 0.08;
    static constexpr double heel_off = 0.4;
};

// Joint rotations as BVH channel values (X, Y, Z in degrees).
struct leg_angles {
    math::vec3 up_leg, leg, foot, toe;
};
struct arm_angles {
    math::vec3 shoulder, arm, fore_arm, hand;
};

struct walk_pose {
    math::vec3 hips_position;
    math::vec3 hips;
    std::array<leg_angles, 2> legs; // left, right
    math::vec3 spine, chest, neck, head;
    std::array<arm_angles, 2> arms; // left, right
};

class walk_cycle {
public:
    // Solves where the feet land (see contact_reach()).
    walk_cycle();

    // The pose `seconds` into the walk; the left heel strikes at 0.
    walk_pose at(double seconds) const;

    // How far ahead of the Hips joint a heel strikes the floor: the reach at
    // which the landing leg, with its knee as bent as at heel strike, holds
    // the pelvis exactly as high as the trailing leg does at that moment.
    double contact_reach() const { return contact_reach_; }

private:
    struct foot_state {
        math::vec3 ankle;
        double pitch; // radians, toe up positive
        bool planted;
        double phase; // in the side's own cycle, 0 at its heel strike
    };
    struct pelvis_state {
        math::vec3 position;
        math::mat3 rotation;
    };

    foot_state foot(std::size_t side, double seconds) const;
    pelvis_state pelvis(double seconds) const;
    // The Hips height at which the leg of `side` reaches its ankle with the
    // knee bent by `knee` radians.
    double height_held(std::size_t side, pelvis_state const& pelvis, foot_state const& foot,
                       double knee) const;

    double contact_reach_ = 0;
};

} // namespace take_export

#endif
