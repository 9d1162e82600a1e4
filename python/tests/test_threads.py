"""Reading, posing and writing from several threads at once gives what
one thread gives: the module holds no state a take could share, and
exporters are created one at a time."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import export_bvh


def test_threads_read_pose_and_write_as_one_thread_does(tmp_path, cmu_clip, layout_files):
    inputs = [cmu_clip, *layout_files.values()] * 3

    def work(k):
        take = export_bvh.read(inputs[k])
        out = tmp_path / f"out-{k}.bvh"
        export_bvh.write(take, out)
        return take.motion, take.world_positions(), out.read_bytes()

    expected = [work(k) for k in range(len(inputs))]
    with ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(work, range(len(inputs))))
    for (motion, positions, written), (motion_alone, positions_alone, written_alone) in zip(results, expected):
        assert np.array_equal(motion, motion_alone)
        assert np.array_equal(positions, positions_alone)
        assert written == written_alone


def test_threads_raise_their_own_errors(tmp_path):
    bad = []
    for k in range(16):
        path = tmp_path / f"bad-{k}.bvh"
        path.write_text(f"HIERARCHY\nROOT A\n{{\n OFFSET 0 0 0\n CHANNELS 1 Xrotation\n}}\nMOTION\n"
                        f"Frames: 1\nFrame Time: 0.1\n{'x' * (k + 1)}\n")
        bad.append(path)

    def message(path):
        try:
            export_bvh.read(path)
        except ValueError as error:
            return str(error)
        return None

    with ThreadPoolExecutor(max_workers=8) as pool:
        messages = list(pool.map(message, bad))
    for k, text in enumerate(messages):
        assert text == f'{bad[k]}: line 10, column 1: "{"x" * (k + 1)}" is not a finite number (frame 0, value 0)'
