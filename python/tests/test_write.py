"""export_bvh.write writes exactly what take_export writes for the same
take, and what it writes reads back as the take."""

import json

import numpy as np
import pytest

import export_bvh
from conftest import BVH_LAYOUTS, ROOT, TAKE_FIXTURES, run_take_export


def take_export_output(tmp_path, source, *options):
    out = tmp_path / "take_export.bvh"
    status, _, errors = run_take_export("--take", source, "-o", out, *options)
    assert status == 0, errors
    return out.read_bytes()


def module_output(tmp_path, take, **options):
    out = tmp_path / "module.bvh"
    export_bvh.write(take, out, **options)
    return out.read_bytes()


@pytest.mark.parametrize("path", TAKE_FIXTURES, ids=lambda path: path.name)
def test_json_takes_written_as_take_export_writes_them(tmp_path, path):
    # A take file's options are not the module's: the precision is write's.
    precision = json.loads(path.read_text()).get("options", {}).get("precision", 7)
    assert module_output(tmp_path, export_bvh.read(path), precision=precision) == take_export_output(tmp_path, path)


@pytest.mark.parametrize("layout", BVH_LAYOUTS)
def test_bvh_layouts_written_as_take_export_writes_them(tmp_path, layout_files, layout):
    path = layout_files[layout]
    assert module_output(tmp_path, export_bvh.read(path)) == take_export_output(tmp_path, path)


@pytest.mark.parametrize("precision", [3, 7, 12])
def test_precision_as_take_export_option(tmp_path, cmu_clip, precision):
    take = export_bvh.read(cmu_clip)
    assert module_output(tmp_path, take, precision=precision) == take_export_output(
        tmp_path, cmu_clip, "--precision", precision)


def test_saved_take_written_as_take_export_writes_it(tmp_path, layout_files):
    # take_export's own JSON of the take, read by the module.
    saved = tmp_path / "saved.json"
    status, _, errors = run_take_export("--take", layout_files["everything_at_once"], "--save-take", saved)
    assert status == 0, errors
    assert module_output(tmp_path, export_bvh.read(saved)) == take_export_output(tmp_path, saved)


def test_take_from_lists_written_as_the_same_json_take(tmp_path):
    take = export_bvh.Take(names=["Hips", "Head", "Arm"], parents=[-1, 0, 0],
                           offsets=[[0, 0, 0], [0, 10.5, 0], [4, 8, -1]],
                           channels=[["Xposition", "Yposition", "Zposition", "Zrotation", "Xrotation", "Yrotation"],
                                     ["Yrotation"], ["Wquaternion", "Xquaternion", "Yquaternion", "Zquaternion"]],
                           motion=[[1, 90, 2, 10, 20, 30, 45, 1, 0, 0, 0],
                                   [2, 91, 3, -10, 5, 60, -45, 0.6, 0.8, 0, 0]],
                           frame_time=1 / 60)
    document = {
        "frame_time": 1 / 60,
        "joints": [
            {"name": "Hips", "offset": [0, 0, 0], "channels": ["position", "rotation"], "rotation_form": "ZXY"},
            {"name": "Head", "parent": "Hips", "offset": [0, 10.5, 0]},
            {"name": "Arm", "parent": "Hips", "offset": [4, 8, -1], "rotation_form": "quaternion"},
        ],
        # The Head's missing X and Z rotations are zeros.
        "frames": [[1, 90, 2, 10, 20, 30, 0, 45, 0, 1, 0, 0, 0], [2, 91, 3, -10, 5, 60, 0, -45, 0, 0.6, 0.8, 0, 0]],
    }
    source = tmp_path / "same.json"
    source.write_text(json.dumps(document))
    assert module_output(tmp_path, take) == take_export_output(tmp_path, source)


@pytest.mark.parametrize("layout", ["order_XYZ", "partial_channels", "everything_at_once"])
def test_round_trip_reads_back_the_take(tmp_path, layout_files, layout):
    take = export_bvh.read(layout_files[layout])
    out = tmp_path / "round.bvh"
    export_bvh.write(take, out, precision=9)
    back = export_bvh.read(out)
    assert back.names == take.names and back.parents.tolist() == take.parents.tolist()
    # The same poses in the layout the plug-in writes, its channel values
    # in single precision.
    assert np.allclose(back.world_positions(), take.world_positions(), rtol=0, atol=1e-4)
    assert back.frame_time == pytest.approx(take.frame_time, rel=1e-9)
    # Offsets under position channels are 0 0 0 in the file (the channels
    # hold the translation, as every reader then reads it); others stay.
    still = [j for j, channels in enumerate(back.channels) if not any("position" in c for c in channels)]
    assert np.allclose(back.offsets[still], take.offsets[still], rtol=1e-9, atol=0)
    if layout == "order_XYZ":
        assert back.channels == take.channels
        assert np.allclose(back.motion, take.motion, rtol=1e-7, atol=1e-5)


def test_trimmed_take_written_and_read_back(tmp_path, cmu_clip):
    take = export_bvh.read(cmu_clip)
    short = export_bvh.Take(names=take.names, parents=take.parents, offsets=take.offsets, channels=take.channels,
                            motion=take.motion[100:220], frame_time=take.frame_time)
    out = tmp_path / "short.bvh"
    export_bvh.write(short, out)
    back = export_bvh.read(out)
    # Rotations now X Y Z, positions as they were.
    assert back.motion.shape == (120, 96)
    assert back.channels[0] == ["Xposition", "Yposition", "Zposition", "Xrotation", "Yrotation", "Zrotation"]
    assert np.allclose(back.motion[:, :3], take.motion[100:220, :3], rtol=1e-6, atol=0)
    assert np.allclose(back.world_positions(), take.world_positions()[100:220], rtol=0, atol=1e-3)


def test_sensor_file_read_on_a_skeleton_written_as_take_export_writes_it(tmp_path):
    skeleton = tmp_path / "skeleton.bvh"
    status, _, errors = run_take_export("--demo", "--frames", 1, "-o", skeleton)
    assert status == 0, errors
    sensors = ROOT / "host" / "examples" / "walk_sensors.csv"
    take = export_bvh.read(sensors, skeleton=skeleton)
    assert take.names == export_bvh.read(skeleton).names
    assert module_output(tmp_path, take) == take_export_output(tmp_path, sensors, "--skeleton", skeleton)
    with pytest.raises(ValueError, match="--skeleton"):
        export_bvh.read(sensors)
    with pytest.raises(ValueError, match="is not a sensor file"):
        export_bvh.read(skeleton, skeleton=skeleton)
