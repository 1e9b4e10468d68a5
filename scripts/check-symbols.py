#!/usr/bin/env python3
"""Check that libraries link only downward.

The arguments name the libraries of a stack from the lowest layer to the
highest; archives of one layer are joined by commas. A library offends for
every symbol it leaves undefined (nm -u) that no library of its own or a
lower layer defines but a library of a higher layer does: linking it would
need a library above it. Libraries that need each other's symbols, straight
or round a loop, form a cycle (within one layer, where no upward symbol
shows it).

Prints every offence and exits 1 when there are more than allowed (none by
default), 0 otherwise.
Usage: check-symbols.py [--max-upward N] [--max-cycles N] [--nm PROGRAM] LAYER...
"""
import os
import subprocess
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from graphcycles import cycles  # noqa: E402

# Symbol kinds that nm lists but that define nothing a user could link to.
NOT_DEFINED = {"U", "w", "v"}
# Weak definitions (inline functions, templates, vtables of inline classes)
# that any user may carry: they tie no library to another.
WEAK = {"W", "V"}


def symbols(nm, archive):
    """(defined, undefined, strongly defined) global symbols of an archive."""
    out = subprocess.run([nm, "-g", archive], capture_output=True, text=True,
                         check=True).stdout
    defined, undefined, strong = set(), set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue
        kind, name = parts[-2], parts[-1]
        if kind == "U":
            undefined.add(name)
        elif kind not in NOT_DEFINED:
            defined.add(name)
            if kind not in WEAK:
                strong.add(name)
    return defined, undefined - defined, strong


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
    limits, nm = {"--max-upward": 0, "--max-cycles": 0}, "nm"
    while args and args[0] in ("--max-upward", "--max-cycles", "--nm"):
        if len(args) < 2:
            print(f"{args[0]} needs a value", file=sys.stderr)
            return 2
        if args[0] in limits:
            if not args[1].isdigit():
                print(f"{args[0]} needs a count", file=sys.stderr)
                return 2
            limits[args[0]] = int(args[1])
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

    # Who needs whom: an undefined symbol ties a library to the one that
    # defines it for good (the first in the stack where several do).
    owner = {}
    for layer in layers:
        for a in layer:
            for name in table[a][2]:
                owner.setdefault(name, a)
    needs = {a: {owner[n] for n in table[a][1] if n in owner and owner[n] != a}
             for a in table}
    loops = cycles(needs)

    names = demangle([n for _a, n, _h in offences])
    for archive, name, higher in offences:
        print(f"{os.path.basename(archive)}: {names.get(name, name)} "
              f"(defined only in {os.path.basename(higher)})")
    for group in loops:
        print("libraries needing each other: " + ", ".join(os.path.basename(a) for a in group))
    print(f"upward symbols: {len(offences)}; library cycles: {len(loops)}")
    return 1 if (len(offences) > limits["--max-upward"]
                 or len(loops) > limits["--max-cycles"]) else 0


if __name__ == "__main__":
    sys.exit(main())
