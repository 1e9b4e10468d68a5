#!/usr/bin/env python3
"""Write the linker script that puts the kernel's start-up code together.

The kernel layers are compiled with one section per function; the program's
link (KERNEL/kalix_start.ld) gathers the functions that run from start to
`quit` into one output section ahead of the rest of the code, followed by
the small members of the other archives (the arithmetic library's) whose
code runs, as a whole. Reached
through a few neighbouring pages instead of pages scattered over 12 MB, the
start takes a few dozen page faults fewer.

Run after changes to the start-up path (a stale list costs only speed: a
name that no longer exists matches nothing):

  echo quit > q.txt
  valgrind --tool=callgrind --dump-instr=yes --compress-strings=no \\
      --compress-pos=no --callgrind-out-file=start.cg build/bin/kalix -S < q.txt
  scripts/start-order.py start.cg build > KERNEL/kalix_start.ld

Usage: start-order.py CALLGRIND-OUT BUILD-DIR
"""
import bisect
import collections
import glob
import os
import re
import subprocess
import sys


def kernel_sections(build):
    """The function sections of the kernel's static libraries."""
    names = set()
    for lib in glob.glob(os.path.join(build, "KERNEL", "libkx_*.a")):
        out = subprocess.run(["objdump", "-h", lib], capture_output=True, text=True, check=True).stdout
        for m in re.finditer(r"^\s*\d+\s+(\.text\.\S+)", out, re.M):
            names.add(m.group(1))
    return names


def archive_members(build):
    """The archives of the program's link without a section per function,
    as {symbol: "archive:member"} for the members whose code is small
    enough to share pages with others."""
    cmd = subprocess.run(["ninja", "-C", build, "-t", "commands", "bin/kalix"],
                         capture_output=True, text=True, check=True).stdout.splitlines()[-1]
    owner = {}
    for lib in cmd.split():
        if not lib.endswith(".a") or re.search(r"KERNEL/libkx_\w+\.a$", lib):
            continue
        path = lib if os.path.isabs(lib) else os.path.join(build, lib)
        sizes, member = {}, None
        for line in subprocess.run(["objdump", "-h", path], capture_output=True, text=True).stdout.splitlines():
            m = re.match(r"^(\S+):\s+file format", line)
            if m:
                member = m.group(1)
            m = re.match(r"^\s*\d+\s+\.text\s+([0-9a-f]+)", line)
            if m and member:
                sizes[member] = int(m.group(1), 16)
        for line in subprocess.run(["nm", "-A", "--defined-only", path], capture_output=True, text=True).stdout.splitlines():
            p = line.split()
            if len(p) == 3 and p[1] == "T":
                member = p[0].split(":")[-2]
                if 0 < sizes.get(member, 0) < 65536:
                    owner[p[2]] = "*" + os.path.basename(path) + ":" + member
    return owner


def functions(binary):
    """(address, name) of the program's functions, by address."""
    out = subprocess.run(["nm", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    syms = []
    for line in out.splitlines():
        p = line.split()
        if len(p) == 3 and p[1] in "tTwW":
            syms.append((int(p[0], 16), p[2]))
    syms.sort()
    return syms


def executed(cg, program):
    """Addresses run in the program object by the object name they were
    listed under (valgrind names the program "???" at times, with its load
    address added), and the least address of each function of each."""
    addrs, least = {}, {}
    ob = fn = None
    for line in open(cg, errors="replace"):
        if line.startswith("ob="):
            ob = line[3:].strip()
        elif line.startswith("fn="):
            fn = line[3:].strip()
        elif ob and os.path.basename(ob) in (program, "???"):
            m = re.match(r"0x([0-9a-f]+)\s", line)
            if m:
                a = int(m.group(1), 16)
                addrs.setdefault(ob, []).append(a)
                seen = least.setdefault(ob, {})
                seen[fn] = min(seen.get(fn, a), a)
    return addrs, least


def load_bias(least, binary):
    """The most frequent difference between where a function ran and where
    it was linked, over the functions of unique name."""
    out = subprocess.run(["nm", "-C", "--defined-only", binary], capture_output=True, text=True, check=True).stdout
    where = {}
    for line in out.splitlines():
        p = line.split(None, 2)
        if len(p) == 3 and p[1] in "tTwW":
            where.setdefault(p[2], []).append(int(p[0], 16))
    counts = collections.Counter()
    for fn, a in least.items():
        if len(where.get(fn, ())) == 1:
            counts[a - where[fn][0]] += 1
    return counts.most_common(1)[0][0] if counts else None


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cg, build = sys.argv[1], sys.argv[2]
    binary = os.path.join(build, "bin", "kalix")
    syms = functions(binary)
    starts = [a for a, _ in syms]
    addrs, least = executed(cg, "kalix")
    hot = set()
    for ob, run in addrs.items():
        base = load_bias(least[ob], binary)
        if base is None:
            continue
        for a in run:
            if not starts[0] <= a - base < starts[-1] + 65536:
                continue
            k = bisect.bisect_right(starts, a - base) - 1
            # Every name at that address: a constructor's section is named
            # after one of its two aliases.
            at = syms[k][0]
            while k >= 0 and syms[k][0] == at:
                hot.add(syms[k][1])
                k -= 1
    have = kernel_sections(build)
    order = []
    for a, n in syms:
        if n in hot and ".text." + n in have and ".text." + n not in order:
            order.append(".text." + n)
    # Small members of the other archives whose code runs, as a whole.
    owner = archive_members(build)
    for a, n in syms:
        if n in hot and n in owner and owner[n] not in order:
            order.append(owner[n])
    print("/* The kernel's start-up code together, ahead of the rest: written by")
    print("   scripts/start-order.py from a run of `quit`. */")
    print("SECTIONS")
    print("{")
    print("  .text.kalix_start :")
    print("  {")
    print("    *(.text.startup .text.startup.*)")
    for s in order:
        print("    " + s + "(.text)" if ":" in s else "    *(" + s + ")")
    print("  }")
    print("}")
    print("INSERT BEFORE .text;")


if __name__ == "__main__":
    main()
