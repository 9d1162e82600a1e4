"""export_bvh.read gives a file's own values: BVH files of every layout
(compared with a plain reading of their text) and JSON takes (compared
with the JSON itself)."""

import json

import numpy as np
import pytest

import export_bvh
from conftest import BVH_LAYOUTS, TAKE_FIXTURES
from plain_bvh_reader import read_plain


def assert_as_in_bvh_text(take, path):
    names, parents, offsets, channels, motion, frame_time = read_plain(path)
    # End Sites with an offset are joints of their own, after their parent.
    joints = [take.names.index(name) for name in names]
    assert [take.names[j] for j in joints] == names
    assert [take.parents[j] for j in joints] == [joints[p] if p >= 0 else -1 for p in parents]
    assert np.array_equal(take.offsets[joints], offsets)
    assert [take.channels[j] for j in joints] == channels
    assert take.motion.dtype == np.float64 and take.motion.flags["C_CONTIGUOUS"]
    assert np.array_equal(take.motion, motion)
    assert take.frame_time == frame_time


@pytest.mark.parametrize("layout", BVH_LAYOUTS)
def test_bvh_layouts_read_as_in_the_file(layout_files, layout):
    assert_as_in_bvh_text(export_bvh.read(layout_files[layout]), layout_files[layout])


def test_cmu_layout_clip_reads_as_in_the_file(cmu_clip):
    take = export_bvh.read(cmu_clip)
    assert take.motion.shape == (2752, 96)
    assert_as_in_bvh_text(take, cmu_clip)


def test_end_sites_are_channel_less_joints_named_after_the_parent(tmp_path):
    path = tmp_path / "end_sites.bvh"
    path.write_text("HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Xposition Yposition Zposition\n"
                    " JOINT Head\n {\n  OFFSET 0 10 0\n  CHANNELS 1 Yrotation\n"
                    "  End Site\n  {\n   OFFSET 0 4.5 1\n  }\n }\n"
                    " JOINT Foot\n {\n  OFFSET 2 -9 0\n  CHANNELS 1 Xrotation\n  End Site\n  {\n   OFFSET 0 0 0\n  }\n }\n"
                    "}\nMOTION\nFrames: 2\nFrame Time: 0.5\n1 2 3 45 -5\n4 5 6 90 -10\n")
    take = export_bvh.read(str(path))
    # The End Site at the parent's origin is what the plug-in writes anyway.
    assert take.names == ["Hips", "Head", "Head_End", "Foot"]
    assert take.parents.tolist() == [-1, 0, 1, 0]
    assert take.offsets.tolist() == [[0, 0, 0], [0, 10, 0], [0, 4.5, 1], [2, -9, 0]]
    assert take.channels == [["Xposition", "Yposition", "Zposition"], ["Yrotation"], [], ["Xrotation"]]
    assert take.motion.tolist() == [[1, 2, 3, 45, -5], [4, 5, 6, 90, -10]]
    assert take.frame_time == 0.5


def expected_channels(joint):
    groups = joint.get("channels", ["position", "rotation"] if "parent" not in joint else ["rotation"])
    form = joint.get("rotation_form", "XYZ")
    names = []
    if "position" in groups:
        names += ["Xposition", "Yposition", "Zposition"]
    if "rotation" in groups:
        names += [axis + form for axis in "WXYZ"] if "quaternion" in form else [axis + "rotation" for axis in form]
    return names


@pytest.mark.parametrize("path", TAKE_FIXTURES, ids=lambda path: path.name)
def test_json_takes_read_as_in_the_file(path):
    document = json.loads(path.read_text())
    take = export_bvh.read(path)
    joints = {joint["name"]: joint for joint in document["joints"]}
    assert sorted(take.names) == sorted(joints)
    for j, name in enumerate(take.names):
        joint = joints[name]
        parent = take.names[take.parents[j]] if take.parents[j] >= 0 else None
        assert parent == joint.get("parent")
        assert take.offsets[j].tolist() == (joint.get("offset") or [0, 0, 0])
        assert take.channels[j] == expected_channels(joint)
    frame_time = document["frame_time"] if "frame_time" in document else 1 / document["fps"]
    assert take.frame_time == frame_time
    # The JSON lists its values joint by joint in its own order of joints.
    if "frames" in document:
        declared = np.array(document["frames"], dtype=float)
    else:
        samples = document["samples"]
        columns = []
        for joint in document["joints"]:
            for group in ("position", "rotation"):
                columns += samples.get(joint["name"], {}).get(group, [])
        declared = np.array(columns, dtype=float).T
    first_column, column = {}, 0
    for joint in document["joints"]:
        first_column[joint["name"]] = column
        column += len(expected_channels(joint))
    order = [first_column[name] + k for name, channels in zip(take.names, take.channels) for k in range(len(channels))]
    assert np.array_equal(take.motion, declared[:, order])


def test_read_takes_a_path_object(cmu_clip):
    assert export_bvh.read(cmu_clip).names == export_bvh.read(str(cmu_clip)).names


def test_quirks_read_with_a_warning_each(tmp_path):
    path = tmp_path / "quirks.bvh"
    path.write_text("HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 3 Xposition Yposition Zposition\n"
                    " End site\n {\n  OFFSET 0 1 0\n }\n}\nMOTION\nFrames: 1\nFrame Time: 0.1\n1 2 3\n4 5 6\n")
    with pytest.warns(UserWarning) as caught:
        take = export_bvh.read(path)
    messages = sorted(str(warning.message) for warning in caught)
    assert len(messages) == 2 and all(message.startswith(f"{path}: line ") for message in messages)
    assert "beyond the 1 that Frames: says" in messages[0] + messages[1]
    assert "in other letter case" in messages[0] + messages[1]
    assert take.motion.tolist() == [[1, 2, 3], [4, 5, 6]] and take.names == ["Hips", "Hips_End"]


def test_fps_gives_the_frame_time_of_a_file_without_one(tmp_path):
    path = tmp_path / "no_time.bvh"
    path.write_text("HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 1 Xrotation\n}\n"
                    "MOTION\nFrames: 1\nFrame Time: 0\n5\n")
    with pytest.raises(ValueError, match="--fps"):
        export_bvh.read(path)
    with pytest.warns(UserWarning, match="s per frame"):
        assert export_bvh.read(path, fps=50).frame_time == 0.02
    with pytest.raises(ValueError, match="fps"):
        export_bvh.read(path, fps=0)
