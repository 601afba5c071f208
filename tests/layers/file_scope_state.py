#!/usr/bin/env python3
"""The mutable file-scope variables of the layers, checked against the list
in docs/ARCHITECTURE.md (section "File-scope state").

A variable at namespace scope that is not const or constexpr (a global, or one
in an anonymous namespace) is state the process keeps outside the objects
that own it. The check fails on every such variable of a layer folder that the
list does not name (file and variable), and on a listed one that no longer
exists, so the list stays the tree's. Function-local statics and class
members are not looked at.

Usage: file_scope_state.py [SOURCE_DIR]
"""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")
NOT_A_TYPE = (r"return|using|typedef|namespace|class|struct|union|enum|template|extern|friend|public|private|"
              r"protected|case|default|goto|delete|else|if|for|while|switch|do|throw|co_return")
DECLARATION = re.compile(
    r"^(?:(?:static|thread_local|inline|volatile)\s+)*(?!(?:" + NOT_A_TYPE + r")\b)"
    r"([A-Za-z_][\w:<>,\s\*&]*?)\s+[\*&]*(\w+)\s*(?:\[[^\]]*\])?\s*(?:=[^;]*|\{[^;]*\})?;\s*(?://.*)?$")
LISTED = re.compile(r"^\|\s*`([^`]+)`\s*\|\s*`([^`]+)`\s*\|")


def layer_folders(root):
    """The folders of tests/layers/layers.txt that are layers (not "any")."""
    folders = []
    with open(os.path.join(HERE, "layers.txt"), encoding="utf-8") as file:
        for raw in file:
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            name, _, rest = line.partition(":")
            if rest.split() != ["any"]:
                folders.append(name.strip())
    return folders


def strip_strings(code):
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', re.sub(r"'(?:\\.|[^'\\])*'", "''", code))


def file_scope_variables(path):
    """(line number, name, text) of each mutable namespace-scope variable."""
    found = []
    depth = 0  # braces open, namespaces not counted
    in_comment = False
    with open(path, encoding="utf-8", errors="replace") as file:
        for number, raw in enumerate(file, 1):
            line = raw.rstrip("\n")
            code = line
            if in_comment:
                if "*/" not in code:
                    continue
                code = code.split("*/", 1)[1]
                in_comment = False
            code = strip_strings(code.split("//", 1)[0])
            if "/*" in code:
                before, _, after = code.partition("/*")
                in_comment = "*/" not in after
                code = before + (after.split("*/", 1)[1] if not in_comment else "")
            if depth == 0 and line[:1] not in (" ", "\t", "#", "}", ""):
                match = DECLARATION.match(line)
                head = line.split("=", 1)[0]
                words = match.group(1).split() if match else []
                if match and "const" not in words and "constexpr" not in line and "(" not in head \
                        and not words[-1:] == ["&"] and "&" not in head:
                    found.append((number, match.group(2), line.strip()))
            opens, closes = code.count("{"), code.count("}")
            if re.match(r"^\s*(?:inline\s+)?namespace\b[^{;]*\{", code):
                opens -= 1
            if re.match(r"^\}\s*//\s*namespace", line):
                closes -= 1
            depth = max(0, depth + opens - closes)
    return found


def listed_variables(root):
    listed = set()
    in_section = False
    with open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8") as file:
        for line in file:
            if line.startswith("## "):
                in_section = line.strip() == "## File-scope state"
                continue
            match = LISTED.match(line) if in_section else None
            if match:
                listed.add((match.group(1), match.group(2)))
    return listed


def main(argv):
    root = os.path.abspath(argv[1] if len(argv) > 1 else os.path.join(HERE, "..", ".."))
    listed = listed_variables(root)
    seen = set()
    unlisted = []
    for top in layer_folders(root):
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs[:] = sorted(d for d in subdirs if not d.startswith("."))
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(directory, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                for number, variable, text in file_scope_variables(path):
                    seen.add((rel, variable))
                    if (rel, variable) not in listed:
                        unlisted.append(f"{rel}:{number}: {text}")
    stale = sorted(f"{path}: {name}" for path, name in listed - seen)
    if unlisted:
        print("Mutable file-scope variables outside the list of docs/ARCHITECTURE.md (\"File-scope state\"):")
        print("  " + "\n  ".join(unlisted))
        print("Move each into the object that owns it or into TProcessWide<T>; a real exception goes into the "
              "list with its reason.")
    if stale:
        print("Listed in docs/ARCHITECTURE.md but not found (take them off the list):")
        print("  " + "\n  ".join(stale))
    if unlisted or stale:
        return 1
    print(f"File-scope state: {len(seen)} listed variables, no others")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
