#!/usr/bin/env python3
"""The include matrix between the folders of the source tree, checked against
the layer list (layers.txt beside this file).

Every `#include "folder/..."` line of every C and C++ file is an edge from the
folder of the including file to the folder it names. The check fails on

  - an edge that the layer list does not allow (a lower layer including a
    higher one, or a layer including tests, tools, benchmarks or fuzz targets);
  - a C or C++ file in a folder that is not on the list;
  - PEL_SUBSYSTEMS in the top CMakeLists.txt naming the layers in another
    order than the list;
  - a library whose DEPS and PRIVATE_DEPS (its pel_* entries) differ from the
    layers its files include. A library without any file yet is held only to
    naming lower layers.

Usage: include_matrix.py [SOURCE_DIR] [--matrix]
  --matrix  print the whole matrix (edge counts) even when all is well.
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_layers(path):
    """The list as (name, allowed) pairs in file order; allowed is a set of
    folder names, or None for the folders that may include anything."""
    layers = []
    seen = []
    with open(path, encoding="utf-8") as file:
        for number, raw in enumerate(file, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            name, sep, rest = line.partition(":")
            name = name.strip()
            if not sep or not name:
                raise SystemExit(f"{path}:{number}: expected 'folder: allowed folders'")
            words = rest.split()
            if words == ["any"]:
                allowed = None
            else:
                allowed = set()
                for word in words:
                    if word == "below":
                        allowed.update(n for n, a in layers if a is not None)
                    elif word in seen:
                        allowed.add(word)
                    else:
                        raise SystemExit(f"{path}:{number}: '{word}' is not a layer listed above '{name}'")
            layers.append((name, allowed))
            seen.append(name)
    return layers


def folder_of(path):
    """The layer folder of a path relative to the source root: its first
    component, or the first two under ossel/."""
    parts = path.replace("\\", "/").split("/")
    if parts[0] == "ossel" and len(parts) > 2:
        return "ossel/" + parts[1]
    return parts[0]


def source_files(root, top_folders):
    for top in sorted(top_folders):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")


def top_level_folders(root):
    """Every folder at the root except hidden ones and build trees."""
    out = []
    for name in os.listdir(root):
        full = os.path.join(root, name)
        if not os.path.isdir(full) or name.startswith(".") or name.startswith("build"):
            continue
        if os.path.exists(os.path.join(full, "CMakeCache.txt")):
            continue
        out.append(name)
    return out


def subsystem_list(root):
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as file:
        text = file.read()
    match = re.search(r"set\(PEL_SUBSYSTEMS\s+([^)]*)\)", text)
    if not match:
        raise SystemExit("CMakeLists.txt: no set(PEL_SUBSYSTEMS ...)")
    return [word for line in match.group(1).splitlines() for word in line.split("#", 1)[0].split()]


def library_deps(root, layer):
    """The pel_* names in the DEPS and PRIVATE_DEPS of the layer's
    pel_subsystem() call, or None when the folder builds no library."""
    path = os.path.join(root, layer, "CMakeLists.txt")
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8") as file:
        text = re.sub(r"#[^\n]*", "", file.read())
    match = re.search(r"pel_subsystem\(\s*(\w+)([^)]*)\)", text)
    if not match:
        return None
    words = match.group(2).split()
    deps = set()
    listing = False
    for word in words:
        if word in ("DEPS", "PRIVATE_DEPS"):
            listing = True
        elif listing and word.startswith("pel_"):
            deps.add(word)
    return deps


def main(argv):
    args = [a for a in argv[1:] if not a.startswith("--")]
    show_matrix = "--matrix" in argv
    root = os.path.abspath(args[0] if args else os.path.join(HERE, "..", ".."))
    layers = read_layers(os.path.join(HERE, "layers.txt"))
    allowed = dict(layers)
    library_layers = [name for name, rule in layers if rule is not None]
    failures = []

    subsystems = subsystem_list(root)
    if subsystems != library_layers:
        failures.append("PEL_SUBSYSTEMS in CMakeLists.txt is\n    " + " ".join(subsystems) +
                        "\n  but the layers, lowest first, are\n    " + " ".join(library_layers))

    matrix = {}      # (from, to) -> count
    includes = {}    # layer -> folders it includes
    has_files = set()
    tops = top_level_folders(root)
    for path in source_files(root, tops):
        source = folder_of(path)
        if source not in allowed:
            failures.append(f"{path}: the folder {source}/ is not on the layer list (tests/layers/layers.txt)")
            continue
        has_files.add(source)
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as file:
            for number, line in enumerate(file, 1):
                match = INCLUDE.match(line)
                if not match or "/" not in match.group(1):
                    continue
                target = folder_of(match.group(1))
                if target not in allowed and target.split("/")[0] not in tops:
                    continue  # a quoted include of some other library's folder
                if target == source:
                    continue
                matrix[(source, target)] = matrix.get((source, target), 0) + 1
                includes.setdefault(source, set()).add(target)
                rule = allowed[source]
                if rule is not None and target not in rule:
                    why = "a higher layer" if target in library_layers else "not a layer below"
                    failures.append(f"{path}:{number}: {source} includes {match.group(1)} ({target} is {why})")

    for index, layer in enumerate(library_layers):
        deps = library_deps(root, layer)
        if deps is None:
            continue
        libraries = {"pel_" + name.replace("/", "_"): name for name in library_layers}
        lower = {lib: name for lib, name in libraries.items() if name in library_layers[:index]}
        for dep in sorted(d for d in deps if d in libraries and d not in lower):
            failures.append(f"{layer}/CMakeLists.txt: DEPS name {dep}, which is not a lower layer")
        if layer not in has_files:
            continue
        named = {lower[d] for d in deps if d in lower}
        # An include of a higher layer is reported above as an edge, not here.
        included = includes.get(layer, set()) & set(lower.values())
        for name in sorted(included - named):
            failures.append(f"{layer}/CMakeLists.txt: its files include {name}/ but DEPS do not name pel_{name.replace('/', '_')}")
        for name in sorted(named - included):
            failures.append(f"{layer}/CMakeLists.txt: DEPS name pel_{name.replace('/', '_')} but no file includes {name}/")

    if failures or show_matrix:
        order = [name for name, _ in layers]
        present = [name for name in order if name in has_files]
        width = max(len(name) for name in present) if present else 8
        print("include matrix (row includes column, number of lines):")
        print(" " * (width + 1) + " ".join(f"{i:>3}" for i in range(len(present))))
        for i, row in enumerate(present):
            cells = " ".join(f"{matrix.get((row, col), 0) or '.':>3}" for col in present)
            print(f"{row:<{width}} {cells}   {i}")
    if failures:
        print(f"\n{len(failures)} layer rule(s) broken:")
        for failure in failures:
            print("  " + failure)
        return 1
    print(f"include matrix: {sum(matrix.values())} includes across {len(matrix)} folder edges, all allowed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
