"""The example of docs/python.md, cut from the page and run on the
built-in walk."""

import os
import re
import subprocess
import sys

import export_bvh
from conftest import ROOT, run_take_export


def test_docs_example_runs(tmp_path):
    page = (ROOT / "docs" / "python.md").read_text()
    example = re.search(r"## An example\n.*?```python\n(.*?)```", page, re.S).group(1)
    assert len(example.strip().splitlines()) <= 11
    status, _, errors = run_take_export("--demo", "-o", tmp_path / "walk.bvh")
    assert status == 0, errors
    done = subprocess.run([sys.executable, "-c", example], cwd=tmp_path, capture_output=True, text=True,
                          env={**os.environ, "PYTHONPATH": os.path.dirname(export_bvh.__file__)})
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("the right hand travels [")
    short = export_bvh.read(tmp_path / "walk-1s.bvh")
    walk = export_bvh.read(tmp_path / "walk.bvh")
    assert short.motion.shape == (30, walk.motion.shape[1])
    assert (tmp_path / "walk-1s.bvh").read_text().splitlines()[-30:] == \
        (tmp_path / "walk.bvh").read_text().splitlines()[-120:-90]
