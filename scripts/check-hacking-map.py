#!/usr/bin/env python3
"""Fails when a folder of host/ is not named in HACKING.md, the maintainer's
map: each must appear as `host/FOLDER/` (host/tests/ stands for the folders
of tests below it, which mirror the others).

    python3 scripts/check-hacking-map.py [ROOT]

ROOT is the source tree (by default the one this script is in)."""
import os
import re
import sys

MAP = "HACKING.md"


def host_folders(root):
    for directory, folders, _ in os.walk(os.path.join(root, "host")):
        folders.sort()
        folder = os.path.relpath(directory, root).replace(os.sep, "/")
        if folder.startswith("host/tests/"):
            folders.clear()
            continue
        yield folder


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    with open(os.path.join(root, MAP), encoding="utf-8") as text:
        hacking = text.read()
    missing = []
    folders = list(host_folders(root))
    for folder in folders:
        # host/formats/ is not named by host/formats/json/.
        if not re.search(re.escape(folder + "/") + r"(?![\w/.-])", hacking):
            missing.append(folder)
    for folder in missing:
        print(f"{MAP} does not name {folder}/: add what it does to the map of folders")
    if missing:
        return 1
    print(f"{MAP} names all {len(folders)} folders of host/")
    return 0


if __name__ == "__main__":
    sys.exit(main())
