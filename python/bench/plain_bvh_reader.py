"""The baseline: a plain BVH reader in pure Python, as research code
usually has one (split the lines, a float per value), returning numpy
arrays like export_bvh.read."""

import numpy as np


def read_plain(path):
    with open(path) as text:
        lines = text.read().splitlines()
    names, parents, offsets, channels = [], [], [], []
    stack = []
    i = 0
    while True:
        words = lines[i].split()
        i += 1
        if not words:
            continue
        if words[0] in ("ROOT", "JOINT"):
            names.append(words[1])
            parents.append(stack[-1] if stack else -1)
            offsets.append([0.0, 0.0, 0.0])
            channels.append([])
            stack.append(len(names) - 1)
        elif words[0] == "End":
            stack.append(None)
        elif words[0] == "OFFSET" and stack[-1] is not None:
            offsets[stack[-1]] = [float(v) for v in words[1:4]]
        elif words[0] == "CHANNELS":
            channels[stack[-1]] = words[2:]
        elif words[0] == "}":
            stack.pop()
        elif words[0] == "MOTION":
            break
    frames = int(lines[i].split()[1])
    frame_time = float(lines[i + 1].split()[2])
    motion = np.array([[float(v) for v in line.split()] for line in lines[i + 2:i + 2 + frames]])
    return names, np.array(parents), np.array(offsets), channels, motion, frame_time
