"""Bad input raises ValueError naming the file, line and column (or the
joint and frame); files that cannot be read or written raise OSError. A
Take is checked as take_export checks a JSON take, in the same words."""

import json
import os

import numpy as np
import pytest

import export_bvh
from conftest import run_take_export

GOOD_BVH = ("HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xposition Yposition Zposition\n"
            "  End Site\n  {\n    OFFSET 0 1 0\n  }\n}\nMOTION\nFrames: 2\nFrame Time: 0.1\n1 2 3\n4 5 6\n")


@pytest.mark.parametrize("text, where, problem", [
    (GOOD_BVH.replace("4 5 6", "4 x 6"), "line 15, column 3", '"x" is not a finite number (frame 1, value 1)'),
    (GOOD_BVH.replace("4 5 6", "4 5"), "line 15", "frame 1 has 2 values; the channels take 3"),
    (GOOD_BVH.replace("Frames: 2", "Frames: 3"), "line 12", "Frames: says 3, but 2 frame lines follow"),
    (GOOD_BVH.replace("Yposition", "Yposit"), "line 5, column 24", 'unknown channel name "Yposit"'),
    (GOOD_BVH.replace("1 2 3", "1 2 1e39"), "line 14, column 5", "beyond the range of the file's numbers"),
])
def test_bad_bvh_names_file_line_and_column(tmp_path, text, where, problem):
    path = tmp_path / "bad.bvh"
    path.write_text(text)
    with pytest.raises(ValueError) as raised:
        export_bvh.read(path)
    message = str(raised.value)
    assert message.startswith(f"{path}: {where}"), message
    assert problem in message
    # take_export says the same.
    status, _, errors = run_take_export("--take", path, "-o", tmp_path / "out.bvh")
    assert status == 1 and errors == f"take_export: {message}\n"


def test_bad_json_take_raises_value_error(tmp_path):
    path = tmp_path / "bad.json"
    path.write_text('{"frame_time": 0.1, "joints": [{"name": "A"}], "frames": [[1, 2, 3, 4, 5]]}')
    with pytest.raises(ValueError, match=f"^{path}: frames\\[0\\] has 5 values; the joints' channels take 6"):
        export_bvh.read(path)


def test_files_that_cannot_be_read_raise_os_errors(tmp_path):
    with pytest.raises(FileNotFoundError) as missing:
        export_bvh.read(tmp_path / "missing.bvh")
    assert missing.value.filename == str(tmp_path / "missing.bvh")
    with pytest.raises(IsADirectoryError):
        export_bvh.read(tmp_path)
    locked = tmp_path / "locked.bvh"
    locked.write_text(GOOD_BVH)
    locked.chmod(0)
    if os.access(locked, os.R_OK):
        pytest.skip("running as root: a file without permissions is still readable")
    with pytest.raises(PermissionError):
        export_bvh.read(locked)


def test_files_that_cannot_be_written_raise_os_errors(tmp_path):
    path = tmp_path / "good.bvh"
    path.write_text(GOOD_BVH)
    take = export_bvh.read(path)
    with pytest.raises(OSError, match="nowhere"):
        export_bvh.write(take, tmp_path / "nowhere" / "out.bvh")
    with pytest.raises(OSError):
        export_bvh.write(take, tmp_path)
    with pytest.raises(OSError):
        export_bvh.write(take, "/dev/full")
    # A failed write leaves nothing behind.
    assert sorted(os.listdir(tmp_path)) == ["good.bvh"]


def two_joints(**changes):
    arguments = dict(names=["Hips", "Head"], parents=[-1, 0], offsets=[[0, 0, 0], [0, 10, 0]],
                     channels=[["Xposition", "Yposition", "Zposition"], ["Xrotation"]],
                     motion=[[1, 2, 3, 4], [5, 6, 7, 8]], frame_time=0.1)
    arguments.update(changes)
    return arguments


@pytest.mark.parametrize("changes, problem", [
    (dict(parents=[-1, 2]), 'joint "Head": the parent 2 is no joint\'s index (0 to 1, or -1 for the root)'),
    (dict(parents=[1, 0]), "no joint is the root"),
    (dict(names=["Hips", "Hips"]), 'joint 1 repeats the name "Hips" of joint 0'),
    (dict(names=["Hips", "Left Arm"]), "joint 1 "),
    (dict(offsets=[[0, 0, 0], [0, np.nan, 0]]), 'joint "Head": offset value 1 must be a finite number, not nan'),
    (dict(channels=[["Xposition", "Yposition", "Zposition"], ["Xrot"]]), 'joint "Head": unknown channel name "Xrot"'),
    (dict(channels=[["Xposition", "Yposition", "Xposition"], ["Xrotation"]]),
     'joint "Hips": the channel "Xposition" is listed twice'),
    (dict(channels=[["Xposition", "Yposition", "Zposition"], ["Xrotation", "Wquaternion"]]),
     'joint "Head": "Wquaternion" gives the rotation in another form'),
    (dict(motion=[[1, 2, 3]]), "the motion has 3 columns; the joints' channels take 4"),
    (dict(motion=[[1, 2, 3, 4], [5, np.inf, 7, 8]]),
     'frame 1 of joint "Hips" channel "Yposition" is inf, not a finite number'),
    (dict(motion=np.zeros((0, 4))), "the take has no frames"),
    (dict(frame_time=0), "the frame time must be a finite number of seconds above 0, not 0"),
    (dict(parents=[-1.0, 0.5]), "parents must be a list or 1-D array of joint indices"),
    (dict(offsets=[0, 0, 0]), "offsets must be a J x 3 array"),
    (dict(names=["Hips"]), "names, parents, offsets and channels must give the same number of joints"),
])
def test_bad_take_arguments_raise_value_error(changes, problem):
    with pytest.raises(ValueError) as raised:
        export_bvh.Take(**two_joints(**changes))
    assert problem in str(raised.value)


@pytest.mark.parametrize("changes", [
    dict(names=["Hips", "Hips"]),
    dict(parents=[1, 0]),
    dict(parents=[-1, 1]),
    dict(motion=[[1, 2, 3, 4], [5, 6, 7, 4e38]]),
])
def test_take_refused_in_the_words_of_a_json_take(tmp_path, changes):
    arguments = two_joints(**changes)
    joints = [{"name": name, "offset": offset, "channels": ["position"] if channels[0].endswith("position") else ["rotation"],
               **({"parent": arguments["names"][parent]} if parent >= 0 else {})}
              for name, parent, offset, channels in zip(arguments["names"], arguments["parents"],
                                                         arguments["offsets"], arguments["channels"])]
    # The JSON take's rotation carries three series: pad Head's.
    frames = [row[:3] + [row[3], 0, 0] for row in np.asarray(arguments["motion"]).tolist()]
    path = tmp_path / "take.json"
    path.write_text(json.dumps({"frame_time": arguments["frame_time"], "joints": joints, "frames": frames}))
    status, _, errors = run_take_export("--take", path, "-o", tmp_path / "out.bvh")
    assert status == 1
    with pytest.raises(ValueError) as raised:
        export_bvh.Take(**arguments)
    assert errors == f"take_export: {path}: {raised.value}\n"


def test_bad_quaternion_named_by_joint_and_frame():
    with pytest.raises(ValueError, match='^joint "Head", frame 1: the quaternion \\[0, 0, 0, 0\\] has length 0'):
        export_bvh.Take(**two_joints(channels=[["Xposition", "Yposition", "Zposition"],
                                               ["Wquaternion", "Xquaternion", "Yquaternion", "Zquaternion"]],
                                     motion=[[1, 2, 3, 1, 0, 0, 0], [1, 2, 3, 0, 0, 0, 0]]))


def test_precision_below_one_refused(tmp_path):
    with pytest.raises(ValueError, match="precision"):
        export_bvh.write(export_bvh.Take(**two_joints()), tmp_path / "out.bvh", precision=0)


def test_take_arrays_are_read_only():
    take = export_bvh.Take(**two_joints())
    with pytest.raises(ValueError):
        take.motion[0, 0] = 1
    motion = np.array(two_joints()["motion"], dtype=float)
    export_bvh.Take(**two_joints(motion=motion))
    motion[0, 0] = 99  # the caller's own array stays writable
