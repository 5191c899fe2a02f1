#!/usr/bin/env python3
"""Writes seeded, realistic datfiles for the benchmark.

One model of games is built per size (families of a parent and its clones,
BIOS resources, Neo-Geo games, games with samples) and written as MAME
Listinfo, RomCenter Data, Shark Listinfo and ClrMamePro Listinfo, plus the adversarial variants:
every clone before its parent, the RomCenter lines of each game scattered
over the file, many games sharing one name, and a near-identical second
Listinfo file for the comparison. Same seed, same bytes.

Usage: gen.py OUTDIR [--games 10000,50000,200000] [--seed 7]

Files per size N (10k, 50k, ...): listinfo-N.dat, listinfo-N-b.dat (the
comparison partner), listinfo-N-clones-first.dat, listinfo-N-same-names.dat,
romcenter-N.rc, romcenter-N-scattered.rc, shark-N.dat and clrmamepro-N.dat (with
a header block, hashes, status flags and disks); and the shapes of write_scale_shapes.
"""

import argparse
import hashlib
import os
import random
import sys

NOT_SIGN = "\xac"

SYLLABLES = [
    "ba", "bo", "ca", "co", "da", "de", "do", "fa", "ga", "go", "ha", "ka", "ki", "ko", "la", "ma", "me",
    "mi", "mo", "na", "ne", "no", "pa", "pe", "po", "ra", "re", "ro", "sa", "se", "so", "ta", "te", "to",
    "va", "xe", "za", "zo", "gun", "star", "pac", "tron", "vic", "mar", "dig", "ax", "ex", "ox",
]
WORDS = [
    "Space", "Star", "Dragon", "Ninja", "Galaxy", "Street", "Fighter", "Force", "Attack", "Battle", "Super",
    "Turbo", "Legend", "Quest", "Warrior", "Blaster", "Racer", "Champion", "Gunner", "Knight", "Invaders",
    "Thunder", "Storm", "Crystal", "Golden", "Shadow", "Cyber", "Metal", "Power", "Final", "Magic",
    "Puzzle", "Bomber", "Tiger", "Hero", "Mission", "Strike", "Zone", "World", "Cup", "Rally", "Mahjong",
]
REGIONS = ["World", "US", "Japan", "Europe", "Asia", "Korea", "bootleg", "prototype", "Hispanic", "Brazil"]
MAKERS = [
    "Namco", "Sega", "Capcom", "Konami", "Taito", "Irem", "Data East", "SNK", "Atari", "Williams",
    "Midway", "Nichibutsu", "Jaleco", "Toaplan", "Cave", "Technos", "Tecmo", "Kaneko", "bootleg",
    "Universal", "Nintendo", "Seibu Kaihatsu", "Video System", "Psikyo", "Gottlieb", "Exidy",
]
CPUS = [
    ("Z80", 3072000), ("M68000", 10000000), ("M6809", 1500000), ("M6502", 1500000), ("I8080", 2000000),
    ("Z80", 4000000), ("M68000", 12000000), ("HD6309", 3000000), ("V30", 8000000), ("SH2", 28636360),
]
SOUND_CHIPS = ["YM2151", "YM2203", "AY8910", "OKIM6295", "SN76496", "Namco", "DAC", "YM2610", "Samples"]
REGION_KEYS = ["cpu1", "cpu2", "gfx1", "gfx2", "gfx3", "sound1", "proms", "user1"]
ROM_SIZES = [32, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536, 131072, 262144, 524288,
             1048576, 2097152, 4194304]
BIOS_CRCS = ["9036d879", "97cf998b", "354029fc"]


class Rom:
    __slots__ = ("name", "size", "crc", "merge", "region", "offs")

    def __init__(self, name, size, crc, merge, region, offs):
        self.name = name
        self.size = size
        self.crc = crc
        self.merge = merge
        self.region = region
        self.offs = offs


class Game:
    __slots__ = ("name", "description", "year", "maker", "cloneof", "romof", "resource", "neogeo",
                 "roms", "sampleof", "samples", "cpus", "sound", "video")

    def __init__(self):
        self.cloneof = ""
        self.romof = ""
        self.resource = False
        self.neogeo = False
        self.sampleof = ""
        self.samples = []


class Model:
    """Families of games in listing order, with the BIOS resources first."""

    def __init__(self, rng, games):
        self.rng = rng
        self.used = set()
        self.families = []
        self.resources = [self.resource("neogeo", "Neo-Geo BIOS", BIOS_CRCS)]
        for name, title in (("decocass", "DECO Cassette System"), ("playch10", "PlayChoice-10 BIOS"),
                            ("pgm", "PGM (Polygame Master) System BIOS")):
            self.resources.append(self.resource(name, title, []))
        self.used.update(g.name for g in self.resources)
        count = len(self.resources)
        while count < games:
            family = self.family(min(games - count, 1 + self.clone_count()))
            self.families.append(family)
            count += len(family)

    def clone_count(self):
        r = self.rng.random()
        if r < 0.72:
            return 0
        if r < 0.92:
            return self.rng.randint(1, 2)
        if r < 0.995:
            return self.rng.randint(3, 8)
        return self.rng.randint(9, 30)

    def crc(self):
        return "%08x" % self.rng.getrandbits(32)

    def set_name(self):
        rng = self.rng
        while True:
            name = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
            if rng.random() < 0.4:
                name += str(rng.randint(1, 99))
            if name not in self.used:
                self.used.add(name)
                return name
            if rng.random() < 0.3:
                name += rng.choice("abcdefghjkmnpu") + str(rng.randint(1, 9))
                if name not in self.used:
                    self.used.add(name)
                    return name

    def title(self):
        rng = self.rng
        words = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 4)))
        if rng.random() < 0.3:
            words += " " + rng.choice(("II", "III", "'98", "2", "Plus", "EX", "Deluxe", "Special"))
        return words

    def rom_name(self, game, k):
        rng = self.rng
        style = rng.random()
        if style < 0.45:
            return "%s.%d%s" % (game[:6], rng.randint(1, 16), rng.choice("abcdefhjklmnprs"))
        if style < 0.75:
            return "%s-%03d.%s%d" % (rng.choice(("epr", "mpr", "opr", "136014", "ic")), rng.randint(1, 9999),
                                     rng.choice(("ic", "u", "")), rng.randint(1, 99))
        if style < 0.995:
            return "%s_%02d.bin" % (game[:5], k)
        return "%s rom %d.bin" % (game[:5], k)  # blank inside: written quoted

    def roms(self, game, n):
        rng = self.rng
        out = []
        offs = 0
        for k in range(n):
            size = rng.choice(ROM_SIZES)
            region = REGION_KEYS[min(k * len(REGION_KEYS) // max(n, 1), len(REGION_KEYS) - 1)]
            out.append(Rom(self.rom_name(game, k), size, self.crc(), "", region, offs))
            offs = (offs + size) & 0xFFFFF
        return out

    def rom_total(self):
        return max(1, min(250, int(self.rng.lognormvariate(1.9, 0.8)) + 1))

    def describe(self, game, title, maker, year):
        game.description = title
        game.maker = maker
        game.year = year
        rng = self.rng
        cpu = rng.choice(CPUS)
        game.cpus = [cpu] + ([rng.choice(CPUS)] if rng.random() < 0.15 else [])
        game.sound = rng.choice(SOUND_CHIPS)
        game.video = (rng.choice(("horizontal", "vertical")), rng.choice((224, 240, 256, 288, 320, 384)),
                      rng.choice((224, 240, 256, 288)))

    def resource(self, name, title, crcs):
        game = Game()
        game.name = name
        game.resource = True
        self.describe(game, title, "Various", 1990)
        game.roms = [Rom("%s-bios%d.rom" % (name[:4], i), 131072, c, "", "user1", 0) for i, c in enumerate(crcs)]
        game.roms += self.roms(name, 2)
        return game

    def family(self, size):
        rng = self.rng
        parent = Game()
        parent.name = self.set_name()
        title = self.title()
        maker = rng.choice(MAKERS)
        year = rng.randint(1975, 2015)
        self.describe(parent, "%s (%s)" % (title, rng.choice(REGIONS)), maker, year)
        parent.roms = self.roms(parent.name, self.rom_total())
        if rng.random() < 0.03:
            parent.neogeo = True
            parent.romof = "neogeo"
        elif rng.random() < 0.03:
            parent.sampleof = parent.name
            parent.samples = ["%s%02d.wav" % (rng.choice(("shot", "boom", "jump", "coin")), i)
                              for i in range(rng.randint(3, 25))]
        family = [parent]
        for c in range(size - 1):
            clone = Game()
            clone.name = self.set_name() if rng.random() < 0.5 else self.unique(parent.name + chr(ord("a") + c % 26))
            self.describe(clone, "%s (%s, set %d)" % (title, rng.choice(REGIONS), c + 2), maker,
                          year + rng.randint(0, 2))
            clone.cloneof = parent.name
            clone.romof = parent.name
            clone.neogeo = parent.neogeo
            shared = [r for r in parent.roms if rng.random() < 0.7]
            clone.roms = [Rom(r.name, r.size, r.crc, r.name, r.region, r.offs) for r in shared]
            clone.roms += self.roms(clone.name, max(1, len(parent.roms) - len(shared)))
            rng.shuffle(clone.roms)
            if parent.samples:
                clone.sampleof = parent.name
            family.append(clone)
        return family

    def unique(self, name):
        while name in self.used:
            name += str(self.rng.randint(0, 9))
        self.used.add(name)
        return name


def listing(model, clones_first=False, shuffled_clone_rate=0.1):
    """Games in file order: resources first, then each family parent-first,
    except for some families (all with clones_first) listed clones-first."""
    order = list(model.resources)
    for family in model.families:
        if len(family) > 1 and (clones_first or model.rng.random() < shuffled_clone_rate):
            order.extend(family[1:])
            order.append(family[0])
        else:
            order.extend(family)
    return order


def quoted(value):
    return '"%s"' % value if " " in value else value


def write_game_head(w, g):
    """The lines a Listinfo block opens with, up to its ROMs."""
    w("resource (\n" if g.resource else "game (\n")
    w("\tname %s\n\tdescription \"%s\"\n\tyear %d\n\tmanufacturer \"%s\"\n"
      % (quoted(g.name), g.description, g.year, g.maker))
    if g.cloneof:
        w("\tcloneof %s\n" % quoted(g.cloneof))
    if g.romof:
        w("\tromof %s\n" % quoted(g.romof))


def write_listinfo(path, games):
    out = []
    w = out.append
    for g in games:
        write_game_head(w, g)
        for r in g.roms:
            merge = "merge %s " % quoted(r.merge) if r.merge else ""
            w("\trom ( name %s %ssize %d crc %s region %s )\n" % (quoted(r.name), merge, r.size, r.crc, r.region))
        if g.sampleof:
            w("\tsampleof %s\n" % g.sampleof)
        for s in g.samples:
            w("\tsample %s\n" % s)
        for cpu, clock in g.cpus:
            w("\tchip ( type cpu name %s clock %d )\n" % (cpu, clock))
        w("\tchip ( type audio name %s )\n" % g.sound)
        w("\tvideo ( screen raster orientation %s x %d y %d )\n" % g.video)
        w(")\n\n")
    write_text(path, out)


def write_clrmamepro(path, games, rng):
    """ClrMamePro Listinfo: a header block, and the games with the md5 and
    sha1 of every ROM (made from its name and CRC), some ROMs marked nodump
    or baddump and some games with a disk."""
    out = []
    w = out.append
    w("clrmamepro (\n\tname \"Bench\"\n\tdescription \"Seeded benchmark datfile\"\n\tversion 1\n"
      "\tforcemerging split\n)\n\n")
    for g in games:
        write_game_head(w, g)
        for r in g.roms:
            merge = "merge %s " % quoted(r.merge) if r.merge else ""
            key = ("%s %s" % (r.name, r.crc)).encode()
            flags = " flags nodump" if rng.random() < 0.01 else (" flags baddump" if rng.random() < 0.01 else "")
            w("\trom ( name %s %ssize %d crc %s md5 %s sha1 %s%s )\n"
              % (quoted(r.name), merge, r.size, r.crc, hashlib.md5(key).hexdigest(), hashlib.sha1(key).hexdigest(),
                 flags))
        if rng.random() < 0.02:
            w("\tdisk ( name %s sha1 %s )\n" % (g.name, hashlib.sha1(g.name.encode()).hexdigest()))
        if g.sampleof:
            w("\tsampleof %s\n" % g.sampleof)
        for s in g.samples:
            w("\tsample %s\n" % s)
        w(")\n\n")
    write_text(path, out)


ROMCENTER_HEADER = ("[CREDITS]\nAuthor=bench\nVersion=1\nComment=seeded benchmark datfile\n[DAT]\nversion=1.90\n"
                    "[EMULATOR]\nrefname=bench\nversion=1\nExe=\nruncmd=\nromspaths=\n[GAMES]\n")


def romcenter_lines(games):
    by_name = {g.name: g for g in games}
    lines = []
    for g in games:
        parent = by_name.get(g.cloneof) if g.cloneof else None
        head = NOT_SIGN.join(("", g.cloneof or g.name, parent.description if parent else g.description,
                              g.name, g.description, ""))
        if not g.roms:
            lines.append(head + "NO_ROMS\xac        \xacN\xacO\xac\n")
            continue
        neogeo = "O" if g.neogeo else "N"
        for r in g.roms:
            lines.append("%s%s\xac%s\xac%s\xac%s\xac%d\xac\n"
                         % (head, r.name, r.crc, neogeo, "N" if r.merge else "O", r.size))
    return lines


def write_romcenter(path, games, rng=None):
    lines = romcenter_lines(games)
    if rng is not None:
        rng.shuffle(lines)  # every game's lines spread over the whole file
    write_text(path, [ROMCENTER_HEADER] + lines)


def write_shark(path, games, rng):
    """Shark Listinfo: no parents; some ROMs carry a second name/size pair."""
    out = ['emulator ( "Shark" )\n\n']
    w = out.append
    for g in games:
        w("game (\n\tname %s\n\tdescription \"%s\"\n" % (g.name, g.description))
        for r in g.roms:
            alt = ""
            if rng.random() < 0.05:
                alt = "name %s size %d " % (r.name.replace(".", "_", 1).replace(" ", "_"), r.size)
            w("\trom ( %sname %s size %d crc %s )\n" % (alt, r.name.replace(" ", "_"), r.size, r.crc))
        w(")\n\n")
    write_text(path, out)


def perturbed(model, games, rng, rate=0.005):
    """A near-identical copy: a few games dropped or added, a few ROMs with
    another CRC, size or name, a few parents changed; the order reshuffled
    by family so the sort has work to do."""
    parents = {g.cloneof for g in games if g.cloneof}
    out = []
    for g in games:
        if rng.random() < rate and not g.resource and g.name not in parents:
            continue  # a dropped parent would leave its clones invalid
        c = Game()
        for field in Game.__slots__:
            setattr(c, field, getattr(g, field))
        roms = []
        for r in g.roms:
            x = rng.random()
            if x < rate:
                r = Rom(r.name, r.size, model.crc(), r.merge, r.region, r.offs)
            elif x < rate * 1.4:
                r = Rom(r.name, r.size * 2, r.crc, r.merge, r.region, r.offs)
            elif x < rate * 1.8:
                r = Rom(r.name + "x", r.size, r.crc, "", r.region, r.offs)
            elif x < rate * 2.0:
                continue
            roms.append(r)
        c.roms = roms
        if c.cloneof and rng.random() < rate:
            c.romof = ""
        out.append(c)
    for _ in range(int(len(games) * rate)):
        family = model.family(1)
        out.append(family[0])
    head = [g for g in out if g.resource]
    rest = [g for g in out if not g.resource]
    cut = rng.randrange(len(rest)) if rest else 0
    return head + rest[cut:] + rest[:cut]


def same_names(games, rng, pool):
    """Every family renamed from a small pool of names: many games share a
    name, and clones name parents that several games bear."""
    names = ["dup%03d" % i for i in range(pool)]
    renamed = {}
    out = []
    for g in games:
        c = Game()
        for field in Game.__slots__:
            setattr(c, field, getattr(g, field))
        if not g.resource:
            if not g.cloneof:
                renamed[g.name] = rng.choice(names)
                c.name = renamed[g.name]
            else:
                c.name = rng.choice(names)
        out.append(c)
    for c in out:
        if c.cloneof:
            c.cloneof = renamed.get(c.cloneof, c.cloneof)
            c.romof = c.cloneof
    return out


# Input-shaped blow-ups: shapes that once took memory or time out of all
# proportion to the file. Per size N: a parent with a 1 MB description and
# N/10 clones, N/25 games inheriting a 2 MB description, one Shark game of N
# equal ROM names, and names with one 64-bit std::hash value (libstdc++'s
# MurmurHash2, whatever its seed) as games, RomCenter games and one
# Retrocade game's ROMs.

MURMUR_MUL = 0xc6a4a7935bd1e995
MASK64 = (1 << 64) - 1


def shift_mix(v):
    return v ^ (v >> 47)


def colliding_names(doublings, rng):
    """2**doublings names of 16 * doublings bytes with one std::hash value:
    MurmurHash2 takes 8 bytes at a time as h = (h ^ mix(word)) * m with an
    odd m, so a word whose mix differs only in the top bit, followed by a
    second such word, leaves h unchanged: each pair of words has a twin."""
    inverse = pow(MURMUR_MUL, -1, 1 << 64)

    def plain(byte):  # kept as it is inside a name by every reader
        return byte > 0x20 and byte != 0x7f and not 0x41 <= byte <= 0x5a and chr(byte) not in '"().' \
            and byte != 0xac

    def twin_words():
        while True:
            word = bytes(rng.choice([b for b in range(256) if plain(b)]) for _ in range(8))
            value = int.from_bytes(word, "little")
            mixed = (shift_mix((value * MURMUR_MUL) & MASK64) * MURMUR_MUL) & MASK64
            twin = (shift_mix(((mixed ^ (1 << 63)) * inverse) & MASK64) * inverse) & MASK64
            twin_bytes = twin.to_bytes(8, "little")
            if all(plain(b) for b in twin_bytes):
                return word.decode("latin-1"), twin_bytes.decode("latin-1")

    ways = []
    for _ in range(doublings):
        (a, a_twin), (b, b_twin) = twin_words(), twin_words()
        ways.append((a + b, a_twin + b_twin))
    return ["".join(ways[d][(choice >> d) & 1] for d in range(doublings)) for choice in range(1 << doublings)]


def write_scale_shapes(path, games, rng):
    clones = max(1, games // 10)
    pieces = ["game (\n\tname p\n\tdescription %s\n\trom ( name p.bin size 1 crc 1 )\n)\n" % ("d" * (1 << 20))]
    pieces += ["game (\n\tname c%d\n\tcloneof p\n\tdescription c\n)\n" % i for i in range(clones)]
    write_text(path("listinfo", "-long-parent-description"), pieces)

    inheriting = max(1, games // 25)
    pieces = ["game (\n\tname g\n\tdescription %s\n)\n" % ("d" * (2 << 20))]
    pieces += ["game (\n\tname g%d\n)\n" % i for i in range(inheriting)]
    write_text(path("listinfo", "-inherited-description"), pieces)

    pieces = ['emulator ( "Shark" )\n\ngame (\n\tname g\n\tdescription "equal names"\n']
    pieces += ["\trom ( name a.bin size 1 )\n"] * games
    write_text(path("shark", "-equal-names"), pieces + [")\n"])

    doublings = max(1, (games // 4).bit_length() - 1)
    names = colliding_names(doublings, rng)
    pieces = []
    for i, name in enumerate(names):
        pieces.append("game (\n\tname %s\n\tdescription \"g%d\"\n\trom ( name g%d.bin size 1 crc %x )\n)\n"
                      % (name, i, i, i))
        pieces.append("game (\n\tname c%d\n\tdescription \"c%d\"\n\tcloneof %s\n)\n" % (i, i, name))
    write_text(path("listinfo", "-colliding-names"), pieces)
    pieces = [ROMCENTER_HEADER]
    for i, name in enumerate(names):
        pieces.append("\xac%s\xacg%d\xac%s\xacg%d\xacg%d.bin\xac%08x\xacN\xacO\xac1\xac\n" % (name, i, name, i, i, i))
    for i, name in enumerate(names):
        pieces.append("\xac%s\xacg%d\xacc%d\xacc%d\xacc%d.bin\xac%08x\xacN\xacO\xac1\xac\n" % (name, i, i, i, i, i))
    write_text(path("romcenter", "-colliding-names", "rc"), pieces)
    pieces = ["Game: Colliding ROM names (bench)".ljust(58) + "many.zip\n"]
    pieces += ["  ......%s\n" % name for name in names + names]
    write_text(path("retrocade", "-colliding-names", "txt"), pieces + ["\n"])


def write_text(path, pieces):
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write("".join(pieces).encode("latin-1"))
    os.replace(tmp, path)


def label(games):
    return "%dk" % (games // 1000) if games % 1000 == 0 else str(games)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("outdir")
    ap.add_argument("--games", default="10000,50000,200000")
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for games in sorted({int(x) for x in args.games.split(",") if x}):
        rng = random.Random(args.seed * 1000003 + games)
        model = Model(rng, games)
        order = listing(model)
        tag = label(games)

        def path(kind, variant="", ext="dat"):
            return os.path.join(args.outdir, "%s-%s%s.%s" % (kind, tag, variant, ext))

        write_listinfo(path("listinfo"), order)
        write_romcenter(path("romcenter", ext="rc"), order)
        write_listinfo(path("listinfo", "-clones-first"), listing(model, clones_first=True))
        write_listinfo(path("listinfo", "-same-names"), same_names(order, rng, max(1, games // 100)))
        write_romcenter(path("romcenter", "-scattered", "rc"), order, random.Random(args.seed))
        write_listinfo(path("listinfo", "-b"), perturbed(model, order, rng))
        write_shark(path("shark"), perturbed(model, order, rng), rng)
        write_scale_shapes(path, games, random.Random(args.seed))
        write_clrmamepro(path("clrmamepro"), order, random.Random(args.seed + 1))
        print("generated %s games" % tag, file=sys.stderr)


if __name__ == "__main__":
    main()
