// Which side of the body a joint is on, read from its name, so that a
// preview can tell left limbs from right ones (a swapped leg shows at once).
#ifndef TAKE_EXPORT_JOINT_SIDE_HPP
#define TAKE_EXPORT_JOINT_SIDE_HPP

#include <string_view>

namespace take_export {

enum class joint_side { centre, left, right };

// "LeftFoot", "left_hand", "LFemur", "L_Hip", "hand.L" and "Hand_l" are on
// the left, their mirror names on the right; anything else ("LowerBack",
// "Root", "Spine") in the centre.
joint_side side_from_name(std::string_view name);

} // namespace take_export

#endif
