#!/usr/bin/env python3
"""An edited copy of a MAME Listinfo datfile, as a newer or older version of
the list would differ from it: of the games no other game names as its
parent or romof, 2% are dropped and 2% renamed; 5% of the ROM CRCs change.
Seeded, so the same input gives the same copy.

    edit_list.py input.dat output.dat [--seed N]
"""
import argparse
import random
import re

NAME = re.compile(r"^\t(?:cloneof|romof) (.*)$")
CRC = re.compile(r"( crc )([0-9a-fA-F]{8})")


def blocks(lines):
    """Each game or resource block, with the lines between blocks as blocks of their own."""
    block = []
    for line in lines:
        block.append(line)
        if line.startswith(")"):
            yield block
            block = []
    if block:
        yield block


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("input")
    ap.add_argument("output")
    ap.add_argument("--seed", type=int, default=25)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    with open(args.input, encoding="latin-1", newline="") as f:
        lines = f.read().split("\n")
    parents = set()
    for line in lines:
        m = NAME.match(line)
        if m:
            parents.add(m.group(1))
    dropped = renamed = changed = 0
    out = []
    for block in blocks(lines):
        name_at = next((i for i, line in enumerate(block) if line.startswith("\tname ")), None)
        name = block[name_at][6:] if name_at is not None else None
        if name is not None and name not in parents:
            roll = rng.random()
            if roll < 0.02:
                dropped += 1
                continue
            if roll < 0.04:
                block = list(block)
                bare = name.strip('"')
                block[name_at] = "\tname %s_v2" % bare if '"' not in name else '\tname "%s_v2"' % bare
                renamed += 1
        edited = []
        for line in block:
            if line.startswith("\trom ( ") and rng.random() < 0.05:
                line, n = CRC.subn(lambda m: m.group(1) + "%08x" % rng.getrandbits(32), line, count=1)
                changed += n
            edited.append(line)
        out.extend(edited)
    with open(args.output, "w", encoding="latin-1", newline="") as f:
        f.write("\n".join(out))
    print("%s: %d games dropped, %d renamed, %d CRCs changed" % (args.output, dropped, renamed, changed))


if __name__ == "__main__":
    main()
