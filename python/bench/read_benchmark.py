"""Reading a 2.0 MB, 2,752-frame clip in the CMU layout (31 joints, 96
channels): export_bvh.read against a plain pure-Python reader, both timed
in one run, the best of several repeats each, alternating.

    PYTHONPATH=build/native/python /usr/bin/python3 python/bench/read_benchmark.py
"""

import argparse
import os
import sys
import tempfile
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import export_bvh  # noqa: E402
from cmu_layout_clip import write_clip  # noqa: E402
from plain_bvh_reader import read_plain  # noqa: E402


def best_of(function, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        function()
        best = min(best, time.perf_counter() - start)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=5, help="alternating rounds (default 5)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "cmu_layout.bvh")
        write_clip(path)
        take = export_bvh.read(path)
        names, parents, offsets, channels, motion, frame_time = read_plain(path)
        # Both read the same numbers, or the race means nothing (End Sites
        # are joints of their own in export_bvh's take).
        joints = [take.names.index(name) for name in names]
        assert [take.channels[j] for j in joints] == channels
        assert np.array_equal(take.motion, motion) and np.array_equal(take.offsets[joints], offsets)
        print(f"{path}: {os.path.getsize(path) / 1e6:.2f} MB, {motion.shape[0]} frames, {len(names)} joints, "
              f"{motion.shape[1]} channels")
        ours, plain = float("inf"), float("inf")
        for _ in range(args.rounds):
            ours = min(ours, best_of(lambda: export_bvh.read(path), 10))
            plain = min(plain, best_of(lambda: read_plain(path), 2))
        print(f"export_bvh.read:   {ours * 1e3:8.2f} ms")
        print(f"plain Python read: {plain * 1e3:8.2f} ms")
        print(f"export_bvh.read is {plain / ours:.1f} times faster")


if __name__ == "__main__":
    main()
