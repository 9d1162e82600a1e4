#!/usr/bin/env python3
"""Writes the small hand-made glTF files the scene reader is checked on,
each for what Blender's exporter does not write: two animations, STEP and
CUBICSPLINE samplers, unnamed nodes, uneven key times, rest poses with
rotations, a skin, animation names that clash as file names. Run from the repository root:

    python3 tools/make_gltf_fixtures.py interop/fixtures/scene
"""
import base64
import json
import math
import os
import struct
import sys


class Gltf:
    def __init__(self):
        self.doc = {"asset": {"version": "2.0", "generator": "make_gltf_fixtures.py"},
                    "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [], "animations": [],
                    "accessors": [], "bufferViews": [], "buffers": []}
        self.data = bytearray()

    def node(self, name=None, children=(), **transform):
        node = dict(transform)
        if name is not None:
            node["name"] = name
        if children:
            node["children"] = list(children)
        self.doc["nodes"].append(node)
        return len(self.doc["nodes"]) - 1

    def accessor(self, values, kind, extra=None):
        width = {"SCALAR": 1, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        flat = [float(c) for v in values for c in (v if isinstance(v, (list, tuple)) else [v])]
        assert len(flat) % width == 0
        while len(self.data) % 4:
            self.data.append(0)
        offset = len(self.data)
        self.data += struct.pack("<%df" % len(flat), *flat)
        self.doc["bufferViews"].append({"buffer": 0, "byteOffset": offset, "byteLength": 4 * len(flat)})
        accessor = {"bufferView": len(self.doc["bufferViews"]) - 1, "componentType": 5126,
                    "count": len(flat) // width, "type": kind}
        if extra:
            accessor.update(extra)
        self.doc["accessors"].append(accessor)
        return len(self.doc["accessors"]) - 1

    def animation(self, name, channels):
        """channels: (node, path, times, values, interpolation)."""
        samplers, targets = [], []
        for node, path, times, values, interpolation in channels:
            times_at = self.accessor(times, "SCALAR", {"min": [min(times)], "max": [max(times)]})
            kind = "VEC4" if path == "rotation" else "VEC3"
            samplers.append({"input": times_at, "output": self.accessor(values, kind),
                             "interpolation": interpolation})
            targets.append({"sampler": len(samplers) - 1, "target": {"node": node, "path": path}})
        animation = {"samplers": samplers, "channels": targets}
        if name is not None:
            animation["name"] = name
        self.doc["animations"].append(animation)

    def write(self, path):
        self.doc["buffers"] = [{"byteLength": len(self.data),
                                "uri": "data:application/octet-stream;base64," +
                                       base64.b64encode(bytes(self.data)).decode()}]
        with open(path, "w") as out:
            json.dump(self.doc, out, indent=1)
            out.write("\n")


def axis_angle(axis, degrees):
    a = math.radians(degrees) / 2
    n = math.sqrt(sum(c * c for c in axis))
    return [axis[0] / n * math.sin(a), axis[1] / n * math.sin(a), axis[2] / n * math.sin(a), math.cos(a)]


def build(names, rest_rotations=True):
    g = Gltf()
    # Written root first, so that node 0 is the root.
    count = len(names)
    for i in range(count):
        node = {"translation": [0.0, 0.3 if i else 1.0, 0.05 * i]}
        if rest_rotations:
            node["rotation"] = axis_angle([1, 2 * i - 1, 0.5], 15 + 10 * i)
        if names[i] is not None:
            node["name"] = names[i]
        if i + 1 < count:
            node["children"] = [i + 1]
        g.doc["nodes"].append(node)
    return g


def turns(j, times, amplitude=40):
    return [axis_angle([math.cos(j), 1, math.sin(j)], amplitude * math.sin(2 * t + j)) for t in times]


def two_animations(path):
    g = build(["Hips", "Spine", "Head"])
    times = [i / 24 for i in range(25)]
    g.animation("Walk", [(0, "translation", times, [[0.2 * t, 1 + 0.05 * math.sin(6 * t), t] for t in times], "LINEAR")] +
                [(j, "rotation", times, turns(j, times), "LINEAR") for j in range(3)])
    times = [i / 10 for i in range(11)]
    g.animation("Wave", [(j, "rotation", times, turns(j + 1, times, 70), "LINEAR") for j in range(3)])
    g.write(path)


def step_cubic_uneven(path):
    # Unnamed nodes, and a rest scale; keys at uneven times.
    g = build(["Root", None, None, "Tip"])
    g.doc["nodes"][2]["scale"] = [1.2, 1.2, 1.2]
    times = [0, 0.1, 0.35, 0.5, 0.9, 1.0]
    g.animation("Mixed", [
        (0, "translation", times, [[0.1 * i, 1, -0.2 * i] for i in range(len(times))], "LINEAR"),
        (1, "rotation", times, turns(1, times, 60), "STEP"),
    ])
    cubic_times = [0, 0.4, 0.7, 1.0]
    values = []
    for k, q in enumerate(turns(2, cubic_times, 50)):
        tangent = [0.3 * math.sin(k + c) for c in range(4)]
        values += [tangent, q, [-c for c in tangent]]
    g.animation(None, [(2, "rotation", cubic_times, values, "CUBICSPLINE")])
    positions = []
    for k, t in enumerate(cubic_times):
        positions += [[0.2, 0.1 * k, 0], [0, 0.3 + 0.1 * math.sin(3 * t), 0.02 * k], [0.1, -0.2, 0.05]]
    g.doc["animations"][-1]["samplers"].append(
        {"input": g.doc["animations"][-1]["samplers"][0]["input"],
         "output": g.accessor(positions, "VEC3"), "interpolation": "CUBICSPLINE"})
    g.doc["animations"][-1]["channels"].append({"sampler": 1, "target": {"node": 3, "path": "translation"}})
    g.write(path)


def skinned(path):
    # A skin over three joints under a node that is not a joint, with a
    # one-triangle mesh beside them: the skin's joints are the skeleton.
    g = build(["Armature", "Hips", "Spine", "Head"])
    mesh_node = len(g.doc["nodes"])
    g.doc["nodes"].append({"name": "Body", "mesh": 0, "skin": 0})
    g.doc["nodes"][0]["children"].append(mesh_node)
    positions = g.accessor([[0, 0, 0], [0, 1, 0], [0.5, 0, 0]], "VEC3",
                           {"min": [0, 0, 0], "max": [0.5, 1, 0]})
    joints = len(g.doc["accessors"])
    g.data += struct.pack("<12B", *([0, 0, 0, 0] * 3))
    g.doc["bufferViews"].append({"buffer": 0, "byteOffset": len(g.data) - 12, "byteLength": 12})
    g.doc["accessors"].append({"bufferView": len(g.doc["bufferViews"]) - 1, "componentType": 5121,
                               "count": 3, "type": "VEC4"})
    weights = g.accessor([[1, 0, 0, 0]] * 3, "VEC4")
    identity = [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]
    g.doc["meshes"] = [{"primitives": [{"attributes": {"POSITION": positions, "JOINTS_0": joints,
                                                       "WEIGHTS_0": weights}}]}]
    g.doc["skins"] = [{"joints": [1, 2, 3], "inverseBindMatrices": g.accessor([identity] * 3, "MAT4")}]
    times = [i / 12 for i in range(13)]
    g.animation("Nod", [(j, "rotation", times, turns(j, times), "LINEAR") for j in range(1, 4)] +
                [(0, "rotation", times, turns(5, times, 20), "LINEAR")])
    g.write(path)


def name_clashes(path):
    # Names alike once made safe for a file name ("a/b", "a_b"), alike as
    # given ("walk" twice), alike as an unnamed one is called
    # ("animation_5"), and one that reads as another's index ("1"). Each
    # has its own key count, so that a file shows which one it holds.
    g = build(["Hips", "Head"])
    names = ["1", "walk", "walk", "a/b", "a_b", None, "animation_5"]
    for k, name in enumerate(names):
        times = [i / 10 for i in range(k + 2)]
        g.animation(name, [(j, "rotation", times, turns(k + j, times), "LINEAR") for j in range(2)])
    g.write(path)


if __name__ == "__main__":
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    two_animations(os.path.join(out, "two_animations.gltf"))
    step_cubic_uneven(os.path.join(out, "step_cubic_uneven.gltf"))
    skinned(os.path.join(out, "skinned.gltf"))
    name_clashes(os.path.join(out, "name_clashes.gltf"))
