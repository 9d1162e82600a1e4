"""A BVH clip in the common CMU layout, the same bytes on every run.

31 joints, the root with six channels (Xposition Yposition Zposition
Zrotation Yrotation Xrotation), every other joint with three rotations in
that order: 96 channels per frame, values with four decimals. 2,752
frames at 120 fps come to about 2.0 MB.
"""

import math

# (name, parent, offset); End Sites follow the leaves.
SKELETON = [
    ("Hips", None, (0, 0, 0)),
    ("LHipJoint", "Hips", (0, 0, 0)),
    ("LeftUpLeg", "LHipJoint", (1.36306, -1.79463, 0.83929)),
    ("LeftLeg", "LeftUpLeg", (2.44811, -6.72613, 0)),
    ("LeftFoot", "LeftLeg", (2.5622, -7.03959, 0)),
    ("LeftToeBase", "LeftFoot", (0.15764, -0.43311, 2.32255)),
    ("RHipJoint", "Hips", (0, 0, 0)),
    ("RightUpLeg", "RHipJoint", (-1.30552, -1.79463, 0.83929)),
    ("RightLeg", "RightUpLeg", (-2.54253, -6.98555, 0)),
    ("RightFoot", "RightLeg", (-2.56826, -7.05623, 0)),
    ("RightToeBase", "RightFoot", (-0.16473, -0.45259, 2.36315)),
    ("LowerBack", "Hips", (0, 0, 0)),
    ("Spine", "LowerBack", (0.02827, 2.03559, -0.19338)),
    ("Spine1", "Spine", (0.05672, 2.04885, -0.04275)),
    ("Neck", "Spine1", (0, 0, 0)),
    ("Neck1", "Neck", (-0.05417, 1.74624, 0.17202)),
    ("Head", "Neck1", (0.10407, 1.76136, -0.12397)),
    ("LeftShoulder", "Spine1", (0, 0, 0)),
    ("LeftArm", "LeftShoulder", (3.36241, 1.20089, -0.31121)),
    ("LeftForeArm", "LeftArm", (4.983, 0, 0)),
    ("LeftHand", "LeftForeArm", (3.48356, 0, 0)),
    ("LeftFingerBase", "LeftHand", (0, 0, 0)),
    ("LeftHandIndex1", "LeftFingerBase", (0.71571, 0, 0)),
    ("LThumb", "LeftHand", (0, 0, 0)),
    ("RightShoulder", "Spine1", (0, 0, 0)),
    ("RightArm", "RightShoulder", (-3.1366, 1.37405, -0.40465)),
    ("RightForeArm", "RightArm", (-5.24104, 0, 0)),
    ("RightHand", "RightForeArm", (-3.44417, 0, 0)),
    ("RightFingerBase", "RightHand", (0, 0, 0)),
    ("RightHandIndex1", "RightFingerBase", (-0.73104, 0, 0)),
    ("RThumb", "RightHand", (0, 0, 0)),
]
END_SITE = (0, 0.5, 0)
ROOT_CHANNELS = ["Xposition", "Yposition", "Zposition", "Zrotation", "Yrotation", "Xrotation"]
JOINT_CHANNELS = ["Zrotation", "Yrotation", "Xrotation"]
FRAMES = 2752
FRAME_TIME = 1 / 120


def _hierarchy():
    children = {name: [] for name, _, _ in SKELETON}
    for name, parent, _ in SKELETON:
        if parent:
            children[parent].append(name)
    offsets = {name: offset for name, _, offset in SKELETON}
    lines = ["HIERARCHY"]

    def block(name, depth):
        pad = "\t" * depth
        lines.append(f"{pad}{'ROOT' if depth == 0 else 'JOINT'} {name}")
        lines.append(pad + "{")
        lines.append(pad + "\tOFFSET " + " ".join(f"{v:.6f}" for v in offsets[name]))
        channels = ROOT_CHANNELS if depth == 0 else JOINT_CHANNELS
        lines.append(pad + f"\tCHANNELS {len(channels)} " + " ".join(channels))
        for child in children[name]:
            block(child, depth + 1)
        if not children[name]:
            lines.extend([pad + "\tEnd Site", pad + "\t{",
                          pad + "\t\tOFFSET " + " ".join(f"{v:.6f}" for v in END_SITE), pad + "\t}"])
        lines.append(pad + "}")

    block(SKELETON[0][0], 0)
    return lines


def _frame(i):
    t = i * FRAME_TIME
    values = [10 * math.sin(0.7 * t), 17.5 + 0.8 * math.sin(4.1 * t), 35 * t / 22.9,
              4 * math.sin(1.3 * t), 90 * math.sin(0.2 * t), 3 * math.sin(2.7 * t)]
    for j in range(1, len(SKELETON)):
        for k in range(3):
            values.append((6 + 2 * k) * math.sin(5.3 * t + 0.9 * j + 1.7 * k) + (j % 5) - 2)
    return " ".join(f"{v:.4f}" for v in values)


def clip_text(frames=FRAMES):
    lines = _hierarchy() + ["MOTION", f"Frames: {frames}", f"Frame Time: {FRAME_TIME:.7f}"]
    lines += [_frame(i) for i in range(frames)]
    return "\n".join(lines) + "\n"


def write_clip(path, frames=FRAMES):
    with open(path, "w", encoding="ascii", newline="\n") as out:
        out.write(clip_text(frames))
