#!/usr/bin/env python3
"""Writes a seeded collection of ROM sets for the scan benchmark: DIR/folders/
holds one folder per set, DIR/zips/ the same sets as zips (made with bsdtar,
deflated like most ROM sets). The bytes are random, so nothing compresses;
sizes run from 1 KB to 16 MB, most of them small.

Usage: gen_collection.py DIR [--sets 2000] [--seed 7]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys

SMALLEST = 1 << 10
LARGEST = 16 << 20


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("dir")
    ap.add_argument("--sets", type=int, default=2000)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    folders = os.path.join(args.dir, "folders")
    zips = os.path.join(args.dir, "zips")
    for path in (folders, zips):
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
    total = 0
    for s in range(args.sets):
        name = "set%04d" % s
        os.makedirs(os.path.join(folders, name))
        for f in range(rng.randint(1, 3)):
            # a skewed spread over the range: many small ROMs, a few big ones
            size = min(LARGEST, int(SMALLEST * (LARGEST // SMALLEST) ** (rng.random() ** 3)))
            with open(os.path.join(folders, name, "rom%d.bin" % f), "wb") as out:
                out.write(rng.randbytes(size))
            total += size
    names = "\n".join("set%04d" % s for s in range(args.sets)) + "\n"
    # one bsdtar per set, on every processor
    subprocess.run(["xargs", "-P", str(os.cpu_count() or 1), "-I", "{}", "sh", "-c",
                    "cd '%s/{}' && bsdtar --format zip -cf '%s/{}.zip' ." % (folders, os.path.abspath(zips))],
                   input=names.encode(), check=True)
    print("collection: %d sets, %.2f GB in %s" % (args.sets, total / 1e9, args.dir), file=sys.stderr)


if __name__ == "__main__":
    main()
