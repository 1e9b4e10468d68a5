#!/usr/bin/env python3
"""Check that libraries link only downward.

The arguments name the libraries of a stack from the lowest layer to the
highest; archives of one layer are joined by commas. A library offends for
every symbol it leaves undefined (nm -u) that no library of its own or a
lower layer defines but a library of a higher layer does: linking it would
need a library above it.

Prints every offence and exits 1 when there are more than allowed (none by
default), 0 otherwise.
Usage: check-symbols.py [--max-upward N] [--nm PROGRAM] LAYER...
"""
import os
import subprocess
import sys

# Symbol kinds that nm lists but that define nothing a user could link to.
NOT_DEFINED = {"U", "w", "v"}


def symbols(nm, archive):
    """(defined, undefined) global symbols of an archive."""
    out = subprocess.run([nm, "-g", archive], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        kind, name = parts[-2], parts[-1]
        if kind == "U":
            undefined.add(name)
        elif kind not in NOT_DEFINED:
            defined.add(name)
    return defined, undefined - defined


def demangle(names):
    if not names:
        return {}
    try:
        out = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                             text=True, check=True).stdout.splitlines()
    except (OSError, subprocess.CalledProcessError):
        return {n: n for n in names}
    return dict(zip(names, out)) if len(out) == len(names) else {n: n for n in names}


def main():
    args = sys.argv[1:]
    limit, nm = 0, "nm"
    while args and args[0] in ("--max-upward", "--nm"):
        if len(args) < 2:
            print(f"{args[0]} needs a value", file=sys.stderr)
            return 2
        if args[0] == "--max-upward":
            if not args[1].isdigit():
                print("--max-upward needs a count", file=sys.stderr)
                return 2
            limit = int(args[1])
        else:
            nm = args[1]
        args = args[2:]
    if not args:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    layers = [[a for a in layer.split(",") if a] for layer in args]
    for layer in layers:
        for archive in layer:
            if not os.path.isfile(archive):
                print(f"{archive}: no such library", file=sys.stderr)
                return 2
    table = {a: symbols(nm, a) for layer in layers for a in layer}

    offences = []
    for rank, layer in enumerate(layers):
        below = set()
        for lower in layers[:rank + 1]:
            for a in lower:
                below |= table[a][0]
        above = {}
        for higher in layers[rank + 1:]:
            for a in higher:
                for name in table[a][0]:
                    above.setdefault(name, a)
        for archive in layer:
            for name in sorted(table[archive][1]):
                if name not in below and name in above:
                    offences.append((archive, name, above[name]))

    names = demangle([n for _a, n, _h in offences])
    for archive, name, higher in offences:
        print(f"{os.path.basename(archive)}: {names.get(name, name)} "
              f"(defined only in {os.path.basename(higher)})")
    print(f"upward symbols: {len(offences)}")
    return 1 if len(offences) > limit else 0


if __name__ == "__main__":
    sys.exit(main())
