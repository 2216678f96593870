#!/usr/bin/env python3
"""Checks that no folder of the module includes one above it.

usage: tools/layering.py [PROJECT_DIR]   (the directory above tools/ unless given)

The layers, bottom to top; folders on one line are peers. An exported header of include/
belongs to the folder of its source (include/FileInfo.h to model/, as model/FileInfo.cpp
implements it); one without a source (FimExport.h) to every layer. Prints each include
that reaches up (apart from those of UPWARD), and each folder of sources that no layer names,
and then exits 1.
"""
import os
import re
import sys

LAYERS = [["base"], ["win32"], ["agent"], ["model"], ["store", "results"], ["engine"], ["policy"], ["host"]]
RANK = {folder: rank for rank, folders in enumerate(LAYERS) for folder in folders}
# The one way up: the size limit for text copies is a static member of the monitor
# (FileIntegrityMonitor::maxFileSize), which the collection and the document read.
UPWARD = {("model", "FileIntegrityMonitor.h"), ("results", "FileIntegrityMonitor.h")}
# Folders that are no layer: the exported headers, ranked as above, and what uses the
# module from outside.
OUTSIDE = {"include", "tests", "bench", "examples", "tools"}
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def sources(directory):
    for parent, folders, names in os.walk(directory):
        folders.sort()
        for name in sorted(names):
            if name.endswith(SOURCE_ENDINGS):
                yield os.path.join(parent, name)


def exported_header_ranks(root):
    """The rank of each exported header: that of the folder implementing it, else 0."""
    implemented = {}
    for folder in RANK:
        for path in sources(os.path.join(root, folder)):
            stem, ending = os.path.splitext(os.path.basename(path))
            if ending == ".cpp":
                implemented[stem] = RANK[folder]
    ranks = {}
    for path in sources(os.path.join(root, "include")):
        name = os.path.basename(path)
        ranks[name] = implemented.get(os.path.splitext(name)[0], 0)
    return ranks


def target_rank(including, folder, target, exported):
    """The rank of what an include names, or None for a file of its own folder or outside."""
    head = target.split("/")[0]
    if "/" in target and head in RANK:
        return RANK[head]
    if folder != "include" and os.path.exists(os.path.join(os.path.dirname(including), target)):
        return None
    return exported.get(target)


def problems(root):
    exported = exported_header_ranks(root)
    found = []
    for entry in sorted(os.listdir(root)):
        if entry.startswith((".", "build")) or entry in OUTSIDE or entry in RANK:
            continue
        if os.path.isdir(os.path.join(root, entry)) and next(sources(os.path.join(root, entry)), None):
            found.append("%s/ holds sources but is in no layer of tools/layering.py" % entry)
    owners = [(folder, RANK[folder]) for folder in RANK] + [("include", None)]
    for folder, rank in owners:
        for path in sources(os.path.join(root, folder)):
            own = rank if rank is not None else exported[os.path.basename(path)]
            with open(path, encoding="utf-8", errors="replace") as text:
                targets = INCLUDE.findall(text.read())
            for target in targets:
                reached = target_rank(path, folder, target, exported)
                if reached is not None and reached > own and (folder, target) not in UPWARD:
                    found.append("%s includes %s, a layer above its own" % (os.path.relpath(path, root), target))
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    found = problems(root)
    for problem in found:
        print(problem)
    if found:
        return 1
    print("no folder includes one above it: " + " < ".join(",".join(folders) for folders in LAYERS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
