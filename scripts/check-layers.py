#!/usr/bin/env python3
"""Holds take_export's sources to host/layers.txt: every project header a
file under host/ includes must lie in its own folder or in one its line
names. Prints each include that crosses the rules as FILE:LINE and exits 1;
a folder with sources but no line of its own fails too, telling to add one.

    python3 scripts/check-layers.py [ROOT]

ROOT is the source tree (by default the one this script is in)."""
import os
import re
import sys

RULES = "host/layers.txt"
SOURCE_ENDINGS = (".cpp", ".hpp", ".h", ".cpp.in", ".hpp.in")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# Where the tests' shared helpers are included from ("support/...").
TEST_INCLUDE_ROOT = "test"
TEST_HELPERS = "test/support"


class Rules:
    def __init__(self, root):
        self.root = root
        self.allowed = {}  # folder -> set of folders and files it may include
        self.line_of = {}  # folder -> its line in the rules
        self.errors = []
        self.read()

    def read(self):
        lines = {}
        path = os.path.join(self.root, RULES)
        with open(path, encoding="utf-8") as rules:
            for number, text in enumerate(rules, 1):
                text = text.split("#", 1)[0].strip()
                if not text:
                    continue
                folder, colon, targets = text.partition(":")
                folder = folder.strip()
                if not colon or not folder:
                    self.errors.append(f"{RULES}:{number}: not a rule; write 'folder: what it may include'")
                    continue
                if folder in lines:
                    self.errors.append(f"{RULES}:{number}: {folder} has a line already ({RULES}:{self.line_of[folder]})")
                    continue
                lines[folder] = targets.split()
                self.line_of[folder] = number
        host_folders = [f for f in lines if f.startswith("host/") and not is_test_folder(f)]
        for folder, targets in lines.items():
            named = set()
            for target in targets:
                if target == "host/*":
                    named.update(host_folders)
                    continue
                if not os.path.exists(os.path.join(self.root, target)):
                    self.errors.append(f"{RULES}:{self.line_of[folder]}: {target} is no folder or file of the tree")
                named.add(target)
            self.allowed[folder] = named
            if not os.path.isdir(os.path.join(self.root, folder)):
                self.errors.append(f"{RULES}:{self.line_of[folder]}: {folder} is no folder of the tree")

    def may_include(self, folder):
        """What a file in `folder` may include, or None when no line covers it.
        A folder of host/tests/ may include what the folder it tests may,
        that folder itself, the tests' helpers and what its own line adds."""
        if is_test_folder(folder):
            tested = "host/" + folder[len("host/tests/"):]
            if folder == "host/tests":
                named = set()
            elif tested in self.allowed:
                named = self.allowed[tested] | {tested}
            else:
                return None
            return named | self.allowed.get(folder, set()) | {"host/tests", TEST_HELPERS}
        return self.allowed.get(folder)

    def where(self, folder):
        if folder in self.line_of:
            return f"{RULES}:{self.line_of[folder]}"
        if is_test_folder(folder):
            tested = "host/" + folder[len("host/tests/"):]
            if tested in self.line_of:
                return f"{RULES}:{self.line_of[tested]}"
        return RULES


def is_test_folder(folder):
    return folder == "host/tests" or folder.startswith("host/tests/")


def sources(root):
    for directory, folders, files in os.walk(os.path.join(root, "host")):
        folders.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_ENDINGS):
                path = os.path.join(directory, name)
                yield os.path.relpath(path, root).replace(os.sep, "/")


def resolve(root, source, quote, name):
    """The root-relative path an include names, or None for a header from
    outside the project; raises ValueError for a quoted include written
    relative to the including file."""
    top = name.split("/", 1)[0]
    if "/" in name and top != TEST_INCLUDE_ROOT and os.path.isdir(os.path.join(root, top)):
        return name
    if os.path.exists(os.path.join(root, TEST_INCLUDE_ROOT, name)):
        return f"{TEST_INCLUDE_ROOT}/{name}"
    beside = os.path.normpath(os.path.join(os.path.dirname(source), name)).replace(os.sep, "/")
    if quote == '"' and os.path.exists(os.path.join(root, beside)):
        raise ValueError(beside)
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    rules = Rules(root)
    errors = list(rules.errors)
    files = includes = 0
    unknown = set()
    for source in sources(root):
        files += 1
        folder = os.path.dirname(source)
        allowed = rules.may_include(folder)
        if allowed is None:
            if folder not in unknown:
                unknown.add(folder)
                errors.append(
                    f"{source}: {folder} is not in {RULES}: add a line '{folder}: ...' naming what it may include"
                )
            continue
        with open(os.path.join(root, source), encoding="utf-8") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                quote, name = match.groups()
                try:
                    target = resolve(root, source, quote, name)
                except ValueError as relative:
                    errors.append(f'{source}:{number}: includes "{name}": write it root-relative, "{relative}"')
                    continue
                if target is None:
                    continue
                includes += 1
                target_folder = os.path.dirname(target)
                if target_folder == folder or target_folder in allowed or target in allowed:
                    continue
                if (
                    target_folder.startswith("host/")
                    and not is_test_folder(target_folder)
                    and target_folder not in rules.allowed
                ):
                    errors.append(
                        f'{source}:{number}: includes "{name}" from {target_folder}, which is not in {RULES}: '
                        f"add a line '{target_folder}: ...' naming what it may include"
                    )
                    continue
                errors.append(
                    f'{source}:{number}: includes "{name}": {folder} may not include {target_folder or target} '
                    f"({rules.where(folder)})"
                )
    for error in errors:
        print(error)
    if errors:
        print(f"{len(errors)} against the rules of {RULES}")
        return 1
    print(f"{includes} project includes in {files} files under host/ keep to {RULES}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
