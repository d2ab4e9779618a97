#!/usr/bin/env python3
"""Holds the direction of every #include in the libraries: each layer includes only the layers
beneath it, Qt only in the UI framework's backend and the application, and inside the application
the pairs of folders that go one way only. Prints each line that goes against them and exits 1.

    tools/check_includes.py [SOURCE_DIR]
"""
import os
import re
import sys

# Each layer and the layers it may include, itself included.
LAYERS = {
    "vorn": {"vorn"},
    "penloft/core": {"vorn", "penloft/core"},
    "penloft/shared": {"vorn", "penloft/core", "penloft/shared"},
    "ui": {"ui"},
    "penloft/canvas": {"vorn", "penloft/core", "penloft/shared", "ui", "penloft/canvas"},
    "penloft/app": {"vorn", "penloft/core", "penloft/shared", "ui", "penloft/canvas", "penloft/app"},
}

# Where Qt's headers may be included.
QT_PLACES = ("ui/backend_qt/", "penloft/app/")

# (lower, upper): files of the lower folder of the application never include the upper one, which
# uses the lower. Where the lower one must reach up, it takes a callback or observes a global.
ONE_WAY = [
    ("penloft/app/startup/", "penloft/app/tour/"),
    ("penloft/app/settings/", "penloft/app/shell/"),
    ("penloft/app/export_pane/", "penloft/app/shell/"),
    ("penloft/app/comments_pane/", "penloft/app/shell/"),
    ("penloft/app/updates/", "penloft/app/telemetry/"),
]

QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s+<(Q[A-Za-z]*(?:/[^>]*)?|Qt[A-Za-z]+/[^>]*)>")
SOURCE_SUFFIXES = (".h", ".cpp")


def layer_of(path):
    """The layer a path under the source tree belongs to, or None."""
    for layer in sorted(LAYERS, key=len, reverse=True):
        if path == layer or path.startswith(layer + "/"):
            return layer
    return None


def problems_in(relative, lines):
    """What one file's include lines go against, as 'file:line: reason' texts."""
    found = []
    layer = layer_of(relative)
    for number, line in enumerate(lines, start=1):
        where = f"{relative}:{number}"
        quoted = QUOTED.match(line)
        if quoted:
            target = quoted.group(1)
            target_layer = layer_of(target)
            if target_layer and target_layer not in LAYERS[layer]:
                found.append(f"{where}: the {layer} layer includes {target}, of {target_layer}")
            for lower, upper in ONE_WAY:
                if relative.startswith(lower) and target.startswith(upper):
                    found.append(f"{where}: {lower} includes {target}; {upper} uses {lower}, not the reverse")
        elif ANGLED.match(line) and not relative.startswith(QT_PLACES):
            found.append(f"{where}: Qt is included outside {' and '.join(QT_PLACES)}")
    return found


def problems(source_dir):
    found = []
    for layer in LAYERS:
        top = os.path.join(source_dir, layer)
        for folder, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                relative = os.path.relpath(path, source_dir).replace(os.sep, "/")
                if layer_of(relative) != layer:
                    continue  # a deeper layer's file, walked under its own layer
                with open(path, encoding="utf-8", errors="replace") as file:
                    found.extend(problems_in(relative, file.read().splitlines()))
    return found


def main(argv):
    source_dir = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(source_dir)
    for line in found:
        print(line)
    print(f"include direction: {len(found)} line(s) against the layers")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
