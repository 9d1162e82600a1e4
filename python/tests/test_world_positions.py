"""Take.world_positions against three.js's and assimp's poses of the same
files: the files take_export writes (which every reader reads alike) and
the inputs, where the reading the project follows is assimp's."""

import numpy as np
import pytest

import export_bvh
from conftest import BVH_LAYOUTS, TAKE_FIXTURES, reader_world_positions

# Seven significant digits in a file of positions up to a few metres.
TOLERANCE = 2e-3


def assert_poses_equal(take, reader, path):
    theirs = reader_world_positions(reader, path)
    ours = take.world_positions()
    assert ours.shape == (take.motion.shape[0], len(take.names), 3)
    # The readers leave End Sites out.
    assert set(theirs) <= set(take.names) and take.names[0] in theirs
    worst = max(float(np.abs(ours[:, take.names.index(name)] - np.array(positions)).max())
                for name, positions in theirs.items())
    assert worst < TOLERANCE, f"{reader} on {path}: {worst}"


@pytest.mark.parametrize("reader", ["three", "assimp"])
@pytest.mark.parametrize("layout", BVH_LAYOUTS)
def test_layouts_as_written_posed_as_readers_pose_them(tmp_path, layout_files, layout, reader):
    out = tmp_path / "written.bvh"
    export_bvh.write(export_bvh.read(layout_files[layout]), out)
    assert_poses_equal(export_bvh.read(out), reader, out)


@pytest.mark.parametrize("reader", ["three", "assimp"])
@pytest.mark.parametrize("path", TAKE_FIXTURES, ids=lambda path: path.name)
def test_json_takes_posed_as_readers_pose_their_file(tmp_path, path, reader):
    take = export_bvh.read(path)
    out = tmp_path / "written.bvh"
    export_bvh.write(take, out, precision=9)
    assert_poses_equal(take, reader, out)


@pytest.mark.parametrize("layout", BVH_LAYOUTS)
def test_layout_inputs_posed_as_assimp_poses_them(layout_files, layout):
    assert_poses_equal(export_bvh.read(layout_files[layout]), "assimp", layout_files[layout])


def test_cmu_clip_posed_as_three_poses_it(cmu_clip):
    # Root OFFSET 0 0 0 and positions on the root alone: every reader alike.
    assert_poses_equal(export_bvh.read(cmu_clip), "three", cmu_clip)


def test_world_positions_follow_the_takes_joint_order(tmp_path):
    # Joints given children first come out of the take depth first; the
    # array keeps the Take's order.
    take = export_bvh.Take(names=["Hand", "Arm", "Root"], parents=[1, 2, -1],
                           offsets=[[0, -3, 0], [2, 0, 0], [0, 10, 0]],
                           channels=[[], ["Zrotation"], ["Xposition", "Yposition", "Zposition"]],
                           motion=[[90, 0, 0, 0]], frame_time=0.1)
    positions = take.world_positions()[0]
    # Root at its position channels (in place of its offset), the arm turned
    # 90 degrees about Z: the hand's (0, -3, 0) goes to (3, 0, 0).
    assert np.allclose(positions, [[5, 0, 0], [2, 0, 0], [0, 0, 0]], atol=1e-12)
