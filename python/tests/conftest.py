"""What the module's tests share: the repository's files, take_export, the
layouts of BVH files found in the wild, and the readers three.js and
assimp under Node (tests that need one skip with the reason when it is
missing)."""

import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python" / "bench"))

INTEROP = ROOT / "interop"
TAKE_FIXTURES = sorted(INTEROP.glob("fixtures/*.json")) + sorted((ROOT / "host" / "examples").glob("*.json"))
# interop/bvh_layouts.mjs writes each of these from one known motion.
BVH_LAYOUTS = ["order_XYZ", "order_XZY", "order_YXZ", "order_YZX", "order_ZXY", "order_ZYX", "tabs_crlf",
               "rotation_before_position", "positions_on_joints", "partial_channels", "partial_out_of_order",
               "exponent_numbers", "everything_at_once"]


def take_export_path():
    path = os.environ.get("EXPORT_BVH_TAKE_EXPORT") or str(ROOT / "build" / "native" / "take_export")
    if not os.access(path, os.X_OK):
        pytest.skip(f"no take_export at {path} (EXPORT_BVH_TAKE_EXPORT)")
    return path


def run_take_export(*args):
    """take_export's status, standard output and standard error."""
    done = subprocess.run([take_export_path(), *map(str, args)], capture_output=True, text=True)
    return done.returncode, done.stdout, done.stderr


def node_path():
    node = os.environ.get("EXPORT_BVH_NODE") or shutil.which("node")
    if not node or node.endswith("NOTFOUND"):
        pytest.skip("no node: the three.js and assimp readers run under Node")
    if not (INTEROP / "node_modules" / "three" / "package.json").exists():
        pytest.skip("no three.js in interop/node_modules (npm ci there)")
    return node


def reader_world_positions(reader, path):
    """{name: F x 3 list} of every joint of a BVH file as `reader` poses it."""
    node = node_path()
    if reader == "assimp" and not shutil.which("assimp"):
        pytest.skip("no assimp (assimp-utils)")
    done = subprocess.run([node, str(Path(__file__).with_name("reader_world_positions.mjs")), reader, str(path)],
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    read = json.loads(done.stdout)
    return {name: [frame[j] for frame in read["positions"]] for j, name in enumerate(read["names"])}


@pytest.fixture(scope="session")
def layout_files(tmp_path_factory):
    """{layout name: BVH file} for every layout of interop/bvh_layouts.mjs."""
    node = node_path()
    work = tmp_path_factory.mktemp("layouts")
    files = {}
    for layout in BVH_LAYOUTS:
        done = subprocess.run([node, str(INTEROP / "bvh_layouts.mjs"), "--layout", layout, "--take-export",
                               take_export_path(), "--work", str(work)], capture_output=True, text=True)
        assert done.returncode == 0, done.stdout + done.stderr
        files[layout] = work / f"layout-{layout}.bvh"
    return files


@pytest.fixture(scope="session")
def cmu_clip(tmp_path_factory):
    """The benchmark's clip: 31 joints, 96 channels, 2,752 frames."""
    from cmu_layout_clip import write_clip

    path = tmp_path_factory.mktemp("cmu") / "cmu_layout.bvh"
    write_clip(path)
    return path
