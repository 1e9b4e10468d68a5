#!/usr/bin/env python3
"""Check the layering of the kernel or of the front end.

Every kernel folder has a rank; a file may include headers of its own folder
and of folders of a lower rank only.  A second check looks for forward
re-declarations of functions that another kernel module defines (a module
reaches another one through that module's header, never through a private
copy of its prototype).

With --front-end the argument is the project root and the folders are those
of SRC/ and the front-end folders beside it (NBCONV/, SRCHIDX/, LUMO/...):
every folder that holds sources has a rank, an include names its folder
("sheetio/xmlio.h", "LUMO/view/plotitem.h"), never a bare file of another
folder, and runs to its own or a lower rank; no folders include each other
in a cycle; the sheet model includes no message box, file dialog, shell or
notebook header.

Prints every offence and exits 1 when there are more than allowed (none by
default), 0 otherwise.
Usage: check-layers.py [--max-upward N] [--max-redeclared N] [KERNEL-dir]
       check-layers.py --front-end [--max-upward N] [--max-bare N]
                       [--max-sheet N] [--max-cycles N] [project-root]
"""
import os
import re
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from graphcycles import cycles  # noqa: E402

RANK = {
    "base": 0, "mcode": 0,
    "store": 1,
    "arith": 2,
    "out": 3,
    "lang": 4,
    "io": 5,
    "poly": 6,
    "builtins": 7,
    "main": 8,
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z]+)/[^"]+"')
# A function prototype at file scope: "type name(args);" on one line that
# is not a definition and not a member/static declaration.
PROTO = re.compile(
    r'^(?:extern\s+)?(?:const\s+)?[A-Za-z_][\w:<>\*&\s]*?[\s\*&]'
    r'((?:[A-Z][A-Za-z0-9]*_|[a-z]{2,4}_|MF[A-Za-z]|MMM[a-z])\w+)\s*\([^;{}]*\)\s*;\s*$')


def sources(root):
    for folder in sorted(RANK):
        d = os.path.join(root, folder)
        if not os.path.isdir(d):
            continue
        for dirpath, _dirs, files in os.walk(d):
            for f in sorted(files):
                if f.endswith((".cpp", ".h", ".def")):
                    yield folder, os.path.join(dirpath, f)


def header_declared(root):
    """Every function name declared in some kernel header."""
    names = {}
    for folder, path in sources(root):
        if not path.endswith(".h"):
            continue
        with open(path, encoding="utf-8", errors="replace") as fh:
            for line in fh:
                m = PROTO.match(line)
                if m:
                    names.setdefault(m.group(1), path)
    return names


def literal_args(line):
    """Whether the brackets hold constructor arguments, not parameters."""
    args = line[line.index("(") + 1:line.rindex(")")]
    return any(re.fullmatch(r"\s*(?:nullptr|true|false|-?\d+\w*|\"[^\"]*\")\s*", a)
               for a in args.split(",")) if args.strip() else False


def defines(text, name):
    """Whether text holds a definition of the function name."""
    return re.search(r"\b" + re.escape(name) + r"\s*\([^;{}]*\)\s*(?:const\s*)?\{",
                     text) is not None


# The front end's folders (below SRC/ unless they start with a folder of
# FRONT_ROOTS) and their ranks: kxshared at the bottom, the shell on top. A
# folder inside a ranked folder is ranked of its own ("LUMO/view" in "LUMO");
# one that is not belongs to the folder around it ("tark/qt" to "tark").
FRONT_RANK = {
    "mut": 0, "xml": 0,
    "client": 1, "uicore": 1, "tark": 1, "dom": 1, "SRCHIDX": 1,
    "math": 2, "sheetio": 2, "plot": 2,
    "styles": 3, "render2d": 3, "vrs": 3,
    "sheet": 4, "scene3d": 4,
    "stylepanes": 5, "helpindex": 5, "LUMO/export": 5, "LUMO/property": 5,
    "dialogs": 6, "LUMO/view": 6,
    "notebook": 7, "help": 7,
    "NBCONV": 8, "helpgen": 8,
    "shell": 9,
}
# The front-end folders beside SRC/, named from the project root.
FRONT_ROOTS = ("NBCONV", "SRCHIDX", "LUMO")
# Include prefixes that name a folder other than by its path.
FRONT_ALIAS = {"glyph": "math", "layout": "math", "mathedit": "math", "mcode": "mut"}
FRONT_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SHEET_FORBIDDEN_QT = {"QMessageBox", "QFileDialog"}


def ranked_folder(parts):
    """The longest ranked folder that the path parts (folders, then the
    file) lie in, or None."""
    for n in range(len(parts) - 1, 0, -1):
        folder = "/".join(parts[:n])
        if folder in FRONT_RANK:
            return folder
    return None


def front_folder_of(rel):
    """The ranked folder of a path relative to the root, or None."""
    parts = rel.split(os.sep)
    return ranked_folder(parts[1:] if parts[0] == "SRC" else parts)


def include_folder(target):
    """The ranked folder an include path names, or None."""
    parts = target.split("/")
    if len(parts) < 2:
        return None
    parts[0] = FRONT_ALIAS.get(parts[0], parts[0])
    return ranked_folder(parts)


def front_end(root, limits):
    upward, bare, sheet, unranked = [], [], [], set()
    edges = {}
    tops = [os.path.join(root, f) for f in ("SRC",) + FRONT_ROOTS]
    for top in tops:
        for dirpath, _dirs, files in os.walk(top):
            for f in sorted(files):
                if not f.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, f)
                rel = os.path.relpath(path, root)
                folder = front_folder_of(rel)
                if folder is None:
                    unranked.add(os.path.dirname(rel))
                    continue
                with open(path, encoding="utf-8", errors="replace") as fh:
                    for no, line in enumerate(fh, 1):
                        where = f"{rel}:{no}: "
                        m = SYSTEM_INCLUDE.match(line)
                        if m:
                            if folder in ("sheet", "sheetio") and \
                                    m.group(1) in SHEET_FORBIDDEN_QT:
                                sheet.append(where + line.strip())
                            continue
                        m = FRONT_INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if "/" not in target:
                            if not os.path.exists(os.path.join(dirpath, target)):
                                bare.append(where + "bare include " + line.strip())
                            continue
                        other = include_folder(target)
                        if other is None:
                            continue
                        if other != folder:
                            edges.setdefault(folder, set()).add(other)
                        if folder in ("sheet", "sheetio") and other in ("shell", "notebook"):
                            sheet.append(where + line.strip())
                        if FRONT_RANK[other] > FRONT_RANK[folder]:
                            upward.append(where + f"{folder} includes {line.strip()}")
    loops = cycles(edges)
    for o in upward + bare + sheet:
        print(o)
    for d in sorted(unranked):
        print(f"{d}: a front-end folder without a rank")
    for group in loops:
        print("folders including each other: " + ", ".join(group))
    print(f"upward includes: {len(upward)}; bare includes: {len(bare)}; "
          f"sheet model offences: {len(sheet)}; unranked folders: {len(unranked)}; "
          f"include cycles: {len(loops)}")
    return 1 if (len(upward) > limits["--max-upward"] or len(bare) > limits["--max-bare"]
                 or len(sheet) > limits["--max-sheet"] or unranked
                 or len(loops) > limits["--max-cycles"]) else 0


def main():
    args = sys.argv[1:]
    if args and args[0] == "--front-end":
        limits = {"--max-upward": 0, "--max-bare": 0, "--max-sheet": 0, "--max-cycles": 0}
        args = args[1:]
        while args and args[0] in limits:
            if len(args) < 2 or not args[1].isdigit():
                print(f"{args[0]} needs a count", file=sys.stderr)
                return 2
            limits[args[0]] = int(args[1])
            args = args[2:]
        root = args[0] if args else os.path.join(
            os.path.dirname(os.path.abspath(__file__)), "..")
        return front_end(os.path.normpath(root), limits)
    limits = {"--max-upward": 0, "--max-redeclared": 0}
    while args and args[0] in limits:
        if len(args) < 2 or not args[1].isdigit():
            print(f"{args[0]} needs a count", file=sys.stderr)
            return 2
        limits[args[0]] = int(args[1])
        args = args[2:]
    root = args[0] if args else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "KERNEL")
    root = os.path.normpath(root)
    upward = []
    for folder, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as fh:
            for no, line in enumerate(fh, 1):
                m = INCLUDE.match(line)
                if not m or m.group(1) not in RANK:
                    continue
                if RANK[m.group(1)] > RANK[folder]:
                    upward.append(f"{os.path.relpath(path, root)}:{no}: "
                                  f"{folder} includes {line.strip()}")
    declared = header_declared(root)
    redecl = []
    for folder, path in sources(root):
        if not path.endswith(".cpp"):
            continue
        with open(path, encoding="utf-8", errors="replace") as fh:
            text = fh.read()
        if True:
            depth = 0
            for no, line in enumerate(text.splitlines(True), 1):
                if depth == 0 and not line.startswith((" ", "\t", "static ")):
                    m = PROTO.match(line)
                    if m and not literal_args(line) and (
                            m.group(1) in declared or
                              not defines(text, m.group(1))):
                        owner = declared.get(m.group(1), "another file")
                        redecl.append(
                            f"{os.path.relpath(path, root)}:{no}: re-declares "
                            f"{m.group(1)} (declared in "
                            f"{os.path.relpath(owner, root) if owner in declared.values() else owner})")
                depth += line.count("{") - line.count("}")
                if depth < 0:
                    depth = 0
    for o in upward + redecl:
        print(o)
    print(f"upward includes: {len(upward)}; forward re-declarations: "
          f"{len(redecl)}")
    return 1 if (len(upward) > limits["--max-upward"] or
                 len(redecl) > limits["--max-redeclared"]) else 0


if __name__ == "__main__":
    sys.exit(main())
