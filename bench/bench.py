#!/usr/bin/env python3
"""Times quern on the generated datfiles and prints one row per case.

Each case runs --runs times after one unmeasured warm-up run, each run in a
pair with `cp` of its (first) input run just before it; the row shows the
median and the fastest wall time, the median CPU time, the median cp time,
the input rate, the peak resident memory (from /usr/bin/time, else
getrusage) and x cp, the median of the ratios of the pairs. The main cases
also run with one thread (QUERN_THREADS=1) and on two cores (taskset -c 0,1,
cp too). Besides the generated files, the emulator's machine list converted
to MAME Listinfo by quern itself is a case of its own. Nothing is asserted:
the figures and the target lines at the end are a report.

Usage: bench.py --quern PATH --out DIR [--runs N] [--games 10000,50000,200000] [--only TEXT,...]
                [--skip TEXT,...] [--variants default,1-thread,2-cores]
"""

import argparse
import hashlib
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def label(games):
    return "%dk" % (games // 1000) if games % 1000 == 0 else str(games)


def generate(out, games, seed):
    """Runs the generator for the sizes whose files are missing or were made
    by another version of it or with another seed."""
    with open(os.path.join(HERE, "gen.py"), "rb") as f:
        stamp = "%s %d\n" % (hashlib.sha256(f.read()).hexdigest(), seed)

    def stamp_path(n):
        return os.path.join(out, "generated-%s.stamp" % label(n))

    def current(n):
        try:
            with open(stamp_path(n)) as f:
                return f.read() == stamp
        except OSError:
            return False

    missing = [n for n in games if not current(n)]
    if not missing:
        return
    print("generating datfiles in %s (once; seed %d) ..." % (out, seed), flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "gen.py"), out, "--games", ",".join(map(str, missing)),
                    "--seed", str(seed)], check=True)
    for n in missing:
        with open(stamp_path(n), "w") as f:
            f.write(stamp)


# The peak memory of a child of this script counts the memory of the Python
# process it was forked from, so it is taken from /usr/bin/time, whose
# child is forked from a small program. Both the case and cp go through it.
TIME = "/usr/bin/time" if os.access("/usr/bin/time", os.X_OK) else None


def run_once(argv, remove, rss_file, env=None):
    """Wall seconds, CPU seconds, peak RSS in KiB, exit status and output."""
    for path in remove:
        try:
            os.unlink(path)
        except FileNotFoundError:
            pass
    if TIME:
        argv = [TIME, "-q", "-f", "%M", "-o", rss_file] + argv
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env)
    output = child.stdout.read()
    _, status, usage = os.wait4(child.pid, 0)
    elapsed = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    cpu = usage.ru_utime + usage.ru_stime
    rss = usage.ru_maxrss
    if TIME:
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    return elapsed, cpu, rss, child.returncode, output.decode("latin-1")


# The ways the main cases run: (suffix of the row name, environment
# variables, command prefix). The prefix applies to the floor command too.
VARIANTS = {
    "default": ("", {}, []),
    "1-thread": (" [1 thread]", {"QUERN_THREADS": "1"}, []),
    "2-cores": (" [2 cores]", {}, ["taskset", "-c", "0,1"]),
}


def measure(argv, floor_argv, remove, runs, rss_file, variant="default", floor_in_variant=False):
    """Medians of wall and CPU time, the highest peak RSS, the last status
    and output, the median wall time of the floor command and the median of
    the ratios of the pairs (floor run, then the case), so that a slow moment
    of the machine weighs on one pair only and no case is favoured by its
    place in the run. With floor_in_variant the floor command runs with the
    variant's environment too (a quern run as the floor)."""
    _, extra, prefix = VARIANTS[variant]
    env = dict(os.environ, **extra) if extra else None
    floor_env = env if floor_in_variant else None
    argv, floor_argv = prefix + argv, prefix + floor_argv
    run_once(floor_argv, remove, rss_file, floor_env)  # warm-up: page cache, binaries
    run_once(argv, remove, rss_file, env)
    times, cpus, rss, floors, ratios, status, output = [], [], [], [], [], 0, ""
    for _ in range(runs):
        floor = run_once(floor_argv, remove, rss_file, floor_env)[0]
        t, c, m, status, output = run_once(argv, remove, rss_file, env)
        floors.append(floor)
        times.append(t)
        cpus.append(c)
        rss.append(m)
        ratios.append(t / floor)
    return (statistics.median(times), min(times), statistics.median(cpus), max(rss), status, output,
            statistics.median(floors), statistics.median(ratios))


def problem(status, output, expect_games):
    """Why a run does not count (a piece still missing in this tree), or None."""
    if status != 0:
        return "exit status %d" % status
    if expect_games:
        counts = [int(x) for x in re.findall(r"^Games:\s+(\d+)", output, re.M)]
        if not counts or min(counts) == 0:
            return "no games loaded"
    return None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--quern", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--games", default="10000,50000,200000")
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--only", default="", help="run only the cases whose name contains one of these texts "
                    "(comma-separated)")
    ap.add_argument("--skip", default="", help="leave out the cases whose name contains one of these texts "
                    "(comma-separated)")
    ap.add_argument("--bare", default="", help="the bare expat parse program, the floor of the XML cases")
    ap.add_argument("--listxml", default="/tmp/list.xml", help="the emulator's machine list (mame -listxml), "
                    "for the XML cases and, converted to Listinfo, the real-list cases; made with the mame "
                    "package when missing")
    ap.add_argument("--variants", default="default,1-thread,2-cores",
                    help="the ways the main cases run (comma-separated): " + ", ".join(VARIANTS))
    args = ap.parse_args()

    games = sorted({int(x) for x in args.games.split(",") if x})
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)
    generate(out, games, args.seed)
    quern = os.path.abspath(args.quern)
    work = os.path.join(out, "run")
    os.makedirs(work, exist_ok=True)
    result = os.path.join(work, "result")

    def data(name):
        return os.path.join(out, name)

    variants = [v for v in args.variants.split(",") if v]
    for v in variants:
        if v not in VARIANTS:
            sys.exit("unknown variant %s (known: %s)" % (v, ", ".join(VARIANTS)))
    cases = []  # (name, inputs, quern arguments, the variants it runs in)
    main_cases = []
    mame = machine_list_as_listinfo(quern, out, args.listxml)
    if mame:
        main_cases.append(("mame listinfo->romcenter", [mame], ["-f", "ROMCENTER", "-o", result, mame]))
        main_cases.append(("mame listinfo->listinfo", [mame], ["-f", "LISTINFO", "-o", result, mame]))
        main_cases.append(("mame listinfo->listinfo -s", [mame], ["-s", "-f", "LISTINFO", "-o", result, mame]))
        main_cases.append(("compare names mame (itself)", [mame, mame], ["-o", result, mame, mame]))
        edited = edited_machine_list(mame, out)
        main_cases.append(("compare names mame (edited copy)", [mame, edited], ["-o", result, mame, edited]))
        cmp = os.path.join(out, "mame-clrmamepro.dat")
        cases.append(("mame clrmamepro->romcenter", [cmp], ["-f", "ROMCENTER", "-o", result, cmp]))
        cases.append(("mame clrmamepro->listinfo", [cmp], ["-f", "LISTINFO", "-o", result, cmp]))
    for n in games:
        t = label(n)
        li, rc = data("listinfo-%s.dat" % t), data("romcenter-%s.rc" % t)
        main_cases.append(("listinfo->romcenter %s" % t, [li], ["-f", "ROMCENTER", "-o", result, li]))
        main_cases.append(("romcenter->listinfo %s" % t, [rc], ["-f", "LISTINFO", "-o", result, rc]))
        main_cases.append(("listinfo->listinfo -s %s" % t, [li], ["-s", "-f", "LISTINFO", "-o", result, li]))
        b, shark = data("listinfo-%s-b.dat" % t), data("shark-%s.dat" % t)
        main_cases.append(("compare names %s" % t, [li, b], ["-o", result, li, b]))
        main_cases.append(("compare alt-names %s" % t, [li, shark], ["-o", result, li, shark]))
        first, same = data("listinfo-%s-clones-first.dat" % t), data("listinfo-%s-same-names.dat" % t)
        scattered = data("romcenter-%s-scattered.rc" % t)
        cases.append(("clones-first ->romcenter %s" % t, [first], ["-f", "ROMCENTER", "-o", result, first]))
        cases.append(("same-names ->romcenter %s" % t, [same], ["-f", "ROMCENTER", "-o", result, same]))
        cases.append(("same-names ->listinfo -s %s" % t, [same], ["-s", "-f", "LISTINFO", "-o", result, same]))
        cases.append(("scattered romcenter->listinfo %s" % t, [scattered],
                      ["-f", "LISTINFO", "-o", result, scattered]))
    for n in games:
        t = label(n)
        cmp = data("clrmamepro-%s.dat" % t)
        cases.append(("clrmamepro->romcenter %s" % t, [cmp], ["-f", "ROMCENTER", "-o", result, cmp]))
        cases.append(("clrmamepro->listinfo %s" % t, [cmp], ["-f", "LISTINFO", "-o", result, cmp]))
        cases.append(("compare clrmamepro %s (itself)" % t, [cmp, cmp], ["-o", result, cmp, cmp]))
    real_lr = os.path.join(HERE, "..", "..", "shared", "realdats", "lr-mame-member-0.219.dat")
    if os.path.exists(real_lr):
        cases.append(("clrmamepro real lr-mame-member->romcenter", [real_lr], ["-f", "ROMCENTER", "-o", result, real_lr]))
        cases.append(("clrmamepro real lr-mame-member->listinfo", [real_lr], ["-f", "LISTINFO", "-o", result, real_lr]))
    cases += scale_cases(games, data, result)
    runs = [(name + VARIANTS[v][0], inputs, qargs, v) for v in variants for name, inputs, qargs in main_cases]
    runs += [(name, inputs, qargs, "default") for name, inputs, qargs in cases if "default" in variants]
    wanted = args.only.split(",")
    skipped = [w for w in args.skip.split(",") if w]

    def chosen(name):
        return any(w in name for w in wanted) and not any(w in name for w in skipped)

    runs = [r for r in runs if chosen(r[0])]

    print("quern %s; %d runs per case after a warm-up, medians; cp s = `cp input result`, run just before"
          " each run; x cp = the median of the ratios of those pairs" % (quern, args.runs))
    print("MB/s and RSS/input count both datfiles of a comparison; x cp is against the first one")
    header = "%-44s %8s %9s %6s %6s %7s %8s %11s %9s %7s" % ("case", "input MB", "median s", "min s", "cpu s",
                                                                 "cp s", "MB/s", "peak RSS MB", "RSS/input",
                                                                 "x cp")
    print(header)
    print("-" * len(header))
    rows = {}
    for name, inputs, qargs, variant in runs:
        size = os.path.getsize(inputs[0])
        median, fastest, cpu, rss, status, output, floor, ratio = measure(
            [quern] + qargs, ["cp", inputs[0], result], [result], args.runs, os.path.join(work, "peak-rss"), variant)
        why = problem(status, output, True)
        if why:
            print("%-44s %8.1f   not measured: %s" % (name, size / 1e6, why), flush=True)  # a piece not there yet
            continue
        total = sum(os.path.getsize(p) for p in inputs)  # both datfiles of a comparison
        rows[name] = (median, rss * 1024 / total, ratio)
        print("%-44s %8.1f %9.3f %6.3f %6.3f %7.3f %8.1f %11.1f %9.2f %7.2f"
              % (name, total / 1e6, median, fastest, cpu, floor, total / 1e6 / median, rss / 1024,
                 rss * 1024 / total, ratio), flush=True)
    report_targets(rows, games, [VARIANTS[v][0] for v in variants])
    if mame and chosen("compare names mame (edited copy) -m -j"):
        outputs_beside_the_log(quern, mame, edited_machine_list(mame, out), result, work, args.runs, variants)
    if args.bare:
        xml_cases(args, quern, out, work, result, games, chosen, variants)
    packed_rows(quern, out, games, args.runs, chosen, work, args.listxml)
    collection_rows(quern, out, args.runs, chosen, work, args.seed, variants)


def scale_cases(games, data, result):
    """The shapes of gen.py's write_scale_shapes: a long description shared by
    clones or inherited, equal ROM names in alternative-name mode, and names
    that collide under an unkeyed hash. Their files are small, so the memory
    target, meant for ordinary files, leaves them out."""
    cases = []
    for n in games:
        t = label(n)
        shared = data("listinfo-%s-long-parent-description.dat" % t)
        inherited = data("listinfo-%s-inherited-description.dat" % t)
        equal = data("shark-%s-equal-names.dat" % t)
        li = data("listinfo-%s-colliding-names.dat" % t)
        rc = data("romcenter-%s-colliding-names.rc" % t)
        retro = data("retrocade-%s-colliding-names.txt" % t)
        cases.append(("shape: long parent desc ->li %s" % t, [shared], ["-f", "LISTINFO", "-o", result, shared]))
        cases.append(("shape: inherited desc compare %s" % t, [inherited, inherited],
                      ["-o", result, inherited, inherited]))
        cases.append(("shape: equal names alt-cmp %s" % t, [equal, equal], ["-o", result, equal, equal]))
        cases.append(("shape: colliding ->romcenter %s" % t, [li], ["-f", "ROMCENTER", "-o", result, li]))
        cases.append(("shape: colliding romcenter->li %s" % t, [rc], ["-f", "LISTINFO", "-o", result, rc]))
        cases.append(("shape: colliding retrocade cmp %s" % t, [retro, retro], ["-o", result, retro, retro]))
    return cases


def starts_with_header_block(path):
    with open(path, "rb") as f:
        return f.read(12) == b"clrmamepro ("


def machine_list_as_listinfo(quern, out, listxml):
    """The emulator's machine list converted to Listinfo by quern, made once
    into the output folder: as quern writes it, ClrMamePro Listinfo
    (mame-clrmamepro.dat), and without its header block, MAME Listinfo
    (mame-listinfo.dat, the path returned), whose reader passes the hashes
    over. The list itself is made with Debian's mame package when it is
    missing (installing the package when that is possible). None, after a
    message, when there is no way to make it."""
    listinfo = os.path.join(out, "mame-listinfo.dat")
    clrmamepro = os.path.join(out, "mame-clrmamepro.dat")
    if (os.path.exists(listinfo) and os.path.exists(clrmamepro) and not starts_with_header_block(listinfo) and
            (not os.path.exists(listxml) or os.path.getmtime(listinfo) >= os.path.getmtime(listxml))):
        return listinfo
    if not os.path.exists(listxml):
        mame = "/usr/games/mame"
        if not os.access(mame, os.X_OK):
            print("installing Debian's mame package for the machine list ...", flush=True)
            subprocess.run(["apt-get", "install", "-y", "--no-install-recommends", "mame"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not os.access(mame, os.X_OK):
            print("the mame package cannot be installed here: the real machine list cases are left out\n")
            return None
        with open(listxml + ".part", "wb") as f:
            made = subprocess.run([mame, "-listxml"], stdout=f, stderr=subprocess.DEVNULL).returncode == 0
        if not made:
            print("mame -listxml failed: the real machine list cases are left out\n")
            return None
        os.replace(listxml + ".part", listxml)
    if subprocess.run([quern, "-f", "LISTINFO", "-o", clrmamepro + ".part", listxml],
                      stdout=subprocess.DEVNULL).returncode != 0:
        print("%s could not be converted: the real machine list cases are left out\n" % listxml)
        return None
    os.replace(clrmamepro + ".part", clrmamepro)
    with open(clrmamepro, "rb") as f:
        text = f.read()
    if text.startswith(b"clrmamepro ("):
        text = text[text.index(b"\n)\n\n") + 4:]
    with open(listinfo + ".part", "wb") as f:
        f.write(text)
    os.replace(listinfo + ".part", listinfo)
    return listinfo


def edited_machine_list(mame, out):
    """The machine list's Listinfo edited by bench/edit_list.py (5% of the CRCs
    changed, 2% of the games dropped, 2% renamed), made once."""
    edited = os.path.join(out, "mame-listinfo-edited.dat")
    if not os.path.exists(edited) or os.path.getmtime(edited) < os.path.getmtime(mame):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "edit_list.py")
        subprocess.run([sys.executable, script, mame, edited + ".part"], check=True, stdout=subprocess.DEVNULL)
        os.replace(edited + ".part", edited)
    return edited


def outputs_beside_the_log(quern, mame, edited, result, work, runs, variants):
    """The comparison of the machine list with its edited copy with -m and -j,
    against the same comparison without them, run in turn: the median of the
    ratios of the pairs is what the two outputs add."""
    fixdat, report = result + ".fix.xml", result + ".json"
    plain = [quern, "-o", result, mame, edited]
    both = [quern, "-o", result, "-m", fixdat, "-j", report, mame, edited]
    print("\n-m and -j on the machine list compared with its edited copy, against the same comparison without them")
    for v in variants:
        median, _, _, rss, status, output, floor, ratio = measure(
            both, plain, [result, fixdat, report], runs, os.path.join(work, "peak-rss"), v, floor_in_variant=True)
        why = problem(status, output, True)
        if why:
            print("%-58s not measured: %s" % ("-m -j" + VARIANTS[v][0], why))
            continue
        print("%-58s %6.3f s  %6.3f s without  %6.2f x  (target <= 1.3) %s"
              % ("compare names mame (edited copy) -m -j" + VARIANTS[v][0], median, floor, ratio,
                 "met" if ratio <= 1.3 else "NOT met"), flush=True)


def report_targets(rows, games, suffixes):
    """The targets, on the machine list and the 50k-game files, for every
    way the cases ran."""
    lines = []

    def ratio(case, limit, what):
        if case in rows:
            value = rows[case][2]
            lines.append("%-58s %6.2f x cp  (target <= %g) %s" % (what, value, limit,
                                                                 "met" if value <= limit else "NOT met"))

    for suffix in suffixes:
        for where, tag in (("machine list", "mame"), ("50k games", "50k")):
            names = {
                "listinfo->romcenter": "mame listinfo->romcenter" if tag == "mame" else "listinfo->romcenter 50k",
                "romcenter->listinfo": None if tag == "mame" else "romcenter->listinfo 50k",
                "listinfo->listinfo": "mame listinfo->listinfo" if tag == "mame" else None,
                "sorted": "mame listinfo->listinfo -s" if tag == "mame" else "listinfo->listinfo -s 50k",
                "names": "compare names mame (itself)" if tag == "mame" else "compare names 50k",
                "alt": None if tag == "mame" else "compare alt-names 50k",
            }
            limits = {"listinfo->romcenter": (2, "-> RomCenter"), "romcenter->listinfo": (2, "RomCenter -> Listinfo"),
                      "listinfo->listinfo": (2, "-> Listinfo"), "sorted": (2.5, "-> Listinfo, -s"),
                      "names": (4, "name-mode comparison"), "alt": (5, "alternative-name comparison")}
            for key, case in names.items():
                if case:
                    limit, what = limits[key]
                    ratio(case + suffix, limit, "%s, %s%s" % (what, where, suffix))
    # the hashes a ClrMamePro list keeps weigh more than their text: its
    # memory is shown beside the target of the classic formats, not in it
    fifty = [c for c in rows if c.split(" [")[0].endswith(" 50k") and not c.startswith("shape: ")]
    peak = [(rows[c][1], c) for c in fifty if "clrmamepro" not in c]
    if peak:
        worst, case = max(peak)
        lines.append("%-58s %6.2f x input (target <= 1.5) %s [%s]"
                     % ("peak memory, worst 50k case", worst, "met" if worst <= 1.5 else "NOT met", case))
    hashed = [(rows[c][1], c) for c in fifty if "clrmamepro" in c]
    if hashed:
        worst, case = max(hashed)
        lines.append("%-58s %6.2f x input [%s]" % ("peak memory, worst 50k ClrMamePro case (hashes kept)", worst, case))
    if 200000 in games:
        for case in sorted(rows):
            large = case.replace(" 50k", " 200k", 1)
            if " 50k" in case and large in rows:
                growth = rows[large][0] / rows[case][0]
                lines.append("%-58s %6.2f x time (target <= 4.2) %s" % ("50k -> 200k: " + case.replace(" 50k", "", 1),
                                                                         growth, "met" if growth <= 4.2 else "NOT met"))
    if lines:
        print("\ntargets:")
        print("\n".join(lines))


def xml_cases(args, quern, out, work, result, games, chosen, variants):
    """XML reading timed in pairs with `cp` of the (first) input, like the
    main cases and in the same ways: the generated Listinfo files written as
    Logiqx XML by quern itself, and the emulator's machine list when it is
    there. The bare expat parse of the same file (bench/expat_bare_parse.cpp,
    empty handlers, one thread) has a row of its own: what one thread of
    expat takes, the floor of a parse on one thread."""
    bare = os.path.abspath(args.bare)

    def as_logiqx(listinfo):
        xml = listinfo[:-len(".dat")] + ".xml"
        if not os.path.exists(xml) or os.path.getmtime(xml) < os.path.getmtime(listinfo):
            subprocess.run([quern, "-f", "XML", "-o", xml, listinfo], check=True, stdout=subprocess.DEVNULL)
        return xml

    cases = []  # (name, inputs, command, the variants it runs in)
    for n in games:
        t = label(n)
        a = as_logiqx(os.path.join(out, "listinfo-%s.dat" % t))
        b = as_logiqx(os.path.join(out, "listinfo-%s-b.dat" % t))
        cases.append(("logiqx->listinfo %s" % t, [a], [quern, "-f", "LISTINFO", "-o", result, a], ["default"]))
        cases.append(("compare logiqx %s" % t, [a, b], [quern, "-o", result, a, b], ["default"]))
    if os.path.exists(args.listxml):
        x = os.path.abspath(args.listxml)
        cases.append(("mame-xml bare expat parse", [x], [bare, x], ["default"]))
        cases.append(("mame-xml->listinfo", [x], [quern, "-f", "LISTINFO", "-o", result, x], variants))
        cases.append(("mame-xml->romcenter", [x], [quern, "-f", "ROMCENTER", "-o", result, x], variants))
        cases.append(("mame-xml->logiqx", [x], [quern, "-f", "XML", "-o", result, x], variants))
        cases.append(("compare mame-xml", [x, x], [quern, "-o", result, x, x], variants))
    else:
        print("\n%s is missing: the machine list cases are left out" % args.listxml)
    runs = [(name + VARIANTS[v][0], inputs, command, v) for name, inputs, command, vs in cases for v in vs
            if v in variants]
    runs = [r for r in runs if chosen(r[0])]
    if not runs:
        return

    print("\nXML: cp s = `cp input result`, run just before each run; x cp = the median of the ratios of those pairs")
    header = "%-44s %8s %9s %6s %6s %7s %8s %11s %9s %7s" % ("case", "input MB", "median s", "min s", "cpu s",
                                                                 "cp s", "MB/s", "peak RSS MB", "RSS/input",
                                                                 "x cp")
    print(header)
    print("-" * len(header))
    rows = {}
    for name, inputs, command, variant in runs:
        median, fastest, cpu, rss, status, output, floor, ratio = measure(
            command, ["cp", inputs[0], result], [result], args.runs, os.path.join(work, "peak-rss"), variant)
        why = problem(status, output, command[0] != bare)
        if why:
            print("%-44s   not measured: %s" % (name, why), flush=True)
            continue
        total = sum(os.path.getsize(p) for p in inputs)  # both datfiles of a comparison
        rows[name] = (ratio, rss * 1024 / total, median)
        print("%-44s %8.1f %9.3f %6.3f %6.3f %7.3f %8.1f %11.1f %9.2f %7.2f"
              % (name, total / 1e6, median, fastest, cpu, floor, total / 1e6 / median, rss / 1024,
                 rss * 1024 / total, ratio), flush=True)

    lines = []

    def target(case, index, limit, what, unit):
        if case in rows:
            value = rows[case][index]
            lines.append("%-52s %6.2f %s (target <= %g) %s" % (what, value, unit, limit,
                                                                "met" if value <= limit else "NOT met"))

    target("mame-xml->listinfo", 0, 4, "machine list -> Listinfo", "x cp")
    target("mame-xml->romcenter", 0, 4, "machine list -> RomCenter", "x cp")
    target("mame-xml->logiqx", 0, 4, "machine list -> Logiqx XML", "x cp")
    target("compare mame-xml", 0, 5, "comparison of two machine lists", "x cp")
    target("mame-xml->listinfo", 1, 0.5, "peak memory, machine list -> Listinfo", "x input")
    if "logiqx->listinfo 50k" in rows and "logiqx->listinfo 200k" in rows:
        growth = rows["logiqx->listinfo 200k"][2] / rows["logiqx->listinfo 50k"][2]
        lines.append("%-52s %6.2f x time (target <= 4.2) %s" % ("50k -> 200k: logiqx->listinfo", growth,
                                                                 "met" if growth <= 4.2 else "NOT met"))
    if lines:
        print("\nXML targets (one thread and two cores are set against the build before the parts by hand):")
        print("\n".join(lines))


def packed_rows(quern, out, games, runs, chosen, work, listxml):
    """Packed datfiles: the Listinfo files as .gz, .xz and .zip (and any *.xml in
    the output folder as .zip), made once with the Debian tools. Target:
    converting the packed file takes at most converting the plain file plus
    1.2 times `bsdtar -xOf FILE >/dev/null` (`bsdcat` for a compressed
    stream, which bsdtar does not read), each a median timed in turn."""
    result = os.path.join(work, "result")
    packs = {
        ".gz": lambda src, dst: "gzip -6 -n -c '%s' > '%s'" % (src, dst),
        ".xz": lambda src, dst: "xz -6 -T1 -c '%s' > '%s'" % (src, dst),
        ".zip": lambda src, dst: "bsdtar --format zip -cf '%s' -C '%s' '%s'" % (dst, os.path.dirname(src),
                                                                                os.path.basename(src)),
    }
    cases = []  # (name, packed path, plain path, output format)
    for n in games:
        plain = os.path.join(out, "listinfo-%s.dat" % label(n))
        for suffix in (".gz", ".xz", ".zip"):
            cases.append(("packed%s listinfo->romcenter %s" % (suffix, label(n)), plain + suffix, plain, "ROMCENTER"))
    xml_files = [os.path.join(out, name) for name in sorted(os.listdir(out)) if name.endswith(".xml")]
    if os.path.exists(listxml):
        xml_files.append(os.path.abspath(listxml))
    for plain in xml_files:
        cases.append(("packed.zip %s ->listinfo" % os.path.basename(plain), plain + ".zip", plain, "LISTINFO"))
    cases = [c for c in cases if chosen(c[0])]
    if not cases:
        return
    print("\npacked inputs; %d runs per case after a warm-up, medians; target: packed s <= plain s + 1.2 x bsdtar s"
          " (bsdcat for .gz and .xz)"
          % runs)
    header = "%-36s %9s %9s %9s %9s %9s %9s %8s" % ("case", "packed MB", "text MB", "packed s", "plain s", "bsdtar s",
                                                    "target s", "")
    print(header)
    print("-" * len(header))
    for name, packed, plain, output in cases:
        if not os.path.exists(packed) or os.path.getmtime(packed) < os.path.getmtime(plain):
            # made under another name first: a run stopped halfway leaves no cut-off file behind
            subprocess.run(packs[os.path.splitext(packed)[1]](plain, packed + ".part"), shell=True, check=True)
            os.replace(packed + ".part", packed)
        rss_file = os.path.join(work, "peak-rss")
        # bsdtar reads only archives; bsdcat (the same libarchive) unpacks a lone compressed stream
        tool = "bsdtar -xOf" if packed.endswith(".zip") else "bsdcat"
        unpack = ["sh", "-c", "%s '%s' >/dev/null" % (tool, packed)]
        got = measure([quern, "-f", output, "-o", result, packed], unpack, [result], runs, rss_file)
        why = problem(got[4], got[5], True)
        if why:
            print("%-36s   not measured: %s" % (name, why), flush=True)
            continue
        base = measure([quern, "-f", output, "-o", result, plain], ["cp", plain, result], [result], runs, rss_file)
        target = base[0] + 1.2 * got[6]
        print("%-36s %9.1f %9.1f %9.3f %9.3f %9.3f %9.3f %8s" % (name, os.path.getsize(packed) / 1e6,
                                                                 os.path.getsize(plain) / 1e6, got[0], base[0],
                                                                 got[6], target,
                                                                 "met" if got[0] <= target else "NOT met"),
              flush=True)


def collection(out, seed):
    """The generated collection of bench/gen_collection.py, made once per
    version of the generator and seed."""
    path = os.path.join(out, "collection")
    with open(os.path.join(HERE, "gen_collection.py"), "rb") as f:
        stamp = "%s %d\n" % (hashlib.sha256(f.read()).hexdigest(), seed)
    stamp_path = os.path.join(path, "generated.stamp")
    try:
        with open(stamp_path) as f:
            if f.read() == stamp:
                return path
    except OSError:
        pass
    print("generating a ROM collection in %s (once; seed %d) ..." % (path, seed), flush=True)
    subprocess.run([sys.executable, os.path.join(HERE, "gen_collection.py"), path, "--seed", str(seed)], check=True)
    with open(stamp_path, "w") as f:
        f.write(stamp)
    return path


def threads_used():
    """The threads quern uses by default: QUERN_THREADS, else the processors
    this process may run on, at most eight."""
    try:
        value = int(os.environ.get("QUERN_THREADS", ""))
        if 1 <= value <= 64:
            return value
    except ValueError:
        pass
    return min(len(os.sched_getaffinity(0)), 8)


def collection_rows(quern, out, runs, chosen, work, seed, variants):
    """A folder of ROM sets scanned into a Logiqx datfile, once as folders of
    files and once as zips, against its floor measured in the same run:
    md5sum of every file on as many processes as quern has threads (for the
    zips, each unpacked by bsdtar -xOf into md5sum). The floor computes one
    hash where quern computes three. The disk cache is warm: the warm-up run
    of each case reads every file first. Targets: each scan at most 2 x its
    floor."""
    names = [("scan folders", "folders"), ("scan zips", "zips")]
    wanted = [(v, name, sub) for v in ("default", "1-thread") if v in variants for name, sub in names
              if chosen(name + VARIANTS[v][0])]
    if not wanted:
        return
    path = collection(out, seed)
    result = os.path.join(work, "result")
    rss_file = os.path.join(work, "peak-rss")
    sizes = {}
    for _, sub in names:
        folder = os.path.join(path, sub)
        files = [os.path.join(d, f) for d, _, fs in os.walk(folder) for f in fs]
        sizes[sub] = (len(os.listdir(folder)), len(files), sum(os.path.getsize(f) for f in files))
    print("\nROM collection scans to Logiqx XML (-f XML); %d runs per case after a warm-up, medians; disk cache warm;"
          " floor = md5sum of every file on T processes (T = quern's threads), the zips through bsdtar -xOf;"
          " x floor = the median of the ratios of the pairs" % runs)
    header = "%-28s %5s %6s %8s %9s %7s %8s %8s %7s %11s" % ("case", "sets", "files", "input GB", "median s",
                                                             "cpu s", "floor s", "x floor", "GB/s", "peak RSS MB")
    print(header)
    print("-" * len(header))
    medians = {}
    for variant, name, sub in wanted:
        folder = os.path.join(path, sub)
        threads = 1 if variant == "1-thread" else threads_used()
        if sub == "folders":
            floor = "find '%s' -type f -print0 | xargs -0 -n 4 -P %d md5sum >/dev/null" % (folder, threads)
        else:
            floor = ("find '%s' -type f -print0 | xargs -0 -n 4 -P %d sh -c "
                     "'for f; do bsdtar -xOf \"$f\" | md5sum; done' sh >/dev/null" % (folder, threads))
        got = measure([quern, "-f", "XML", "-o", result, folder], ["sh", "-c", floor], [result], runs, rss_file,
                      variant)
        row = name + VARIANTS[variant][0]
        why = problem(got[4], got[5], True)
        if why:
            print("%-28s   not measured: %s" % (row, why), flush=True)
            continue
        sets, files, total = sizes[sub]
        medians[(variant, name)] = got[0]
        print("%-28s %5d %6d %8.2f %9.3f %7.3f %8.3f %8.2f %7.2f %11.1f"
              % (row, sets, files, total / 1e9, got[0], got[2], got[6], got[7], total / 1e9 / got[0], got[3] / 1024),
              flush=True)
        print("%-28s target x floor <= 2: %s" % ("", "met" if got[7] <= 2 else "NOT met"), flush=True)
    for name, _ in names:
        if ("default", name) in medians and ("1-thread", name) in medians:
            print("%s: 1 thread / %d threads = %.2f" % (name, threads_used(), medians[("1-thread", name)]
                                                        / medians[("default", name)]))


if __name__ == "__main__":
    main()
