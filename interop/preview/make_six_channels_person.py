#!/usr/bin/env python3
# Writes six_channels_person.bvh: a person in centimetres, Y up, facing +Z,
# with six channels on every joint whose position channels repeat the
# joint's OFFSET to the last digits such files carry (the layout of a
# research dataset of about 3,000 clips); twelve frames of a small step
# along +Z. Run from the root of the tree.
import math
def j(name, off, *kids, end=None): return (name, off, list(kids), end)
def sgn(s): return 1 if s == "Left" else -1
arm = lambda s: j(f'{s}Shoulder', (5*sgn(s), 18, 0),
        j(f'{s}Arm', (12*sgn(s), 0, 0),
          j(f'{s}ForeArm', (28*sgn(s), 0, 0),
            j(f'{s}Hand', (25*sgn(s), 0, 0), end=(8*sgn(s), 0, 0)))))
leg = lambda s: j(f'{s}UpLeg', (9*sgn(s), -5, 0),
        j(f'{s}Leg', (0, -43, 0),
          j(f'{s}Foot', (0, -42, 0),
            j(f'{s}Toe', (0, -5, 13), end=(0, 0, 5)))))
root = j('Hips', (0, 95, 0),
         j('Spine', (0, 10, 0), j('Chest', (0, 25, 0),
            j('Neck', (0, 20, 0), j('Head', (0, 10, 0), end=(0, 18, 0))), arm('Left'), arm('Right'))),
         leg('Left'), leg('Right'))
order = []
lines = ['HIERARCHY']
def write(node, depth):
    name, off, kids, end = node
    pad = '  ' * depth
    lines.append(f"{pad}{'ROOT' if depth == 0 else 'JOINT'} {name}")
    lines.append(pad + '{')
    lines.append(f"{pad}  OFFSET {off[0]:g} {off[1]:g} {off[2]:g}")
    lines.append(f"{pad}  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation")
    order.append(node)
    for k in kids: write(k, depth + 1)
    if end:
        lines.extend([f"{pad}  End Site", pad + '  {', f"{pad}    OFFSET {end[0]:g} {end[1]:g} {end[2]:g}", pad + '  }'])
    lines.append(pad + '}')
write(root, 0)
frames = 12
lines.extend(['MOTION', f'Frames: {frames}', 'Frame Time: 0.0333333'])
def fmt(v):
    text = f'{v:.6f}'.rstrip('0').rstrip('.')
    return '0' if text in ('-0', '') else text
for f in range(frames):
    t = 2 * math.pi * f / frames
    s = math.sin(t)
    vals = []
    for name, off, kids, end in order:
        # Positions repeat the OFFSET to the digits such files carry.
        pos = [off[0] + 0.000004 * ((f % 3) - 1), off[1] - 0.000003 * (f % 2), off[2] + 0.000002]
        z = x = y = 0.0
        if name == 'Hips':
            pos = [1.5 * s, 95 + 1.2 * math.cos(2 * t), 4.0 * f]
            y = 3 * s
        elif name == 'LeftArm': z, x = -75 + 6 * s, 10 * s
        elif name == 'RightArm': z, x = 75 + 6 * s, -10 * s
        elif name == 'LeftForeArm': y = -(15 + 10 * s)
        elif name == 'RightForeArm': y = 15 + 10 * s
        elif name == 'LeftUpLeg': x = -18 * s
        elif name == 'RightUpLeg': x = 18 * s
        elif name == 'LeftLeg': x = 20 + 15 * max(0.0, s)
        elif name == 'RightLeg': x = 20 + 15 * max(0.0, -s)
        elif name in ('Spine', 'Chest'): y = -2 * s
        elif name == 'Head': x = 3 * math.cos(t)
        vals.extend([*pos, z, x, y])
    lines.append(' '.join(fmt(v) for v in vals))
open('interop/preview/six_channels_person.bvh', 'w').write('\n'.join(lines) + '\n')
