#!/usr/bin/env python3
"""Make the newer catalog of a pair from an older one, changing about 1 % of
its files, for the catalog comparison benchmark.

    compare_inputs.py OLD.kt NEW.kt [--percent 1] [--seed 7]

OLD.kt and its list file (.kl, written by gen_listfile.py or by the builder)
are read; NEW.kt and NEW.kl are written with, of every hundred file lines, on
average one changed: a third get another size text, a third are removed, a
third get a new file after them. Besides, one leaf folder in five thousand
is removed with its files and one folder in five thousand gets a new first
sub-folder holding three files. Folder totals are left as they were: the
comparison reports files and folders, not the totals of folders present in
both. Prints the counts of what it changed.
"""
import argparse, random, sys


def read_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    lines = data.split(b"\r\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return lines


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawTextHelpFormatter)
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--percent", type=float, default=1.0)
    ap.add_argument("--seed", type=int, default=7)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    tree = read_lines(a.old)
    listing = read_lines(a.old[:-3] + ".kl")

    # Sections in file order, one per tree line.
    sections = []
    for line in listing:
        if line.startswith(b"folder:"):
            sections.append([line])
        else:
            sections[-1].append(line)
    if len(sections) != len(tree):
        sys.exit("compare_inputs.py: %d tree lines but %d sections" % (len(tree), len(sections)))

    depth = [len(t) - len(t.lstrip(b"\t")) for t in tree]
    rate = a.percent / 100.0
    counts = dict(size=0, removed=0, added=0, folders_removed=0, folders_added=0)
    out_tree, out_list = [], []
    for k, (line, section) in enumerate(zip(tree, sections)):
        leaf = k + 1 == len(tree) or depth[k + 1] <= depth[k]
        if k > 0 and leaf and rng.random() < 0.0002:
            counts["folders_removed"] += 1
            continue
        out_tree.append(line)
        out_list.append(section[0])
        for n, file_line in enumerate(section[1:]):
            r = rng.random()
            if r >= rate:
                out_list.append(file_line)
                continue
            kind = rng.randrange(3)
            name, _, size = file_line.rstrip().rpartition(b" ")
            if kind == 0:
                counts["size"] += 1
                out_list.append(name + b" " + (b"999MB" if size != b"999MB" else b"998MB"))
            elif kind == 1:
                counts["removed"] += 1
            else:
                counts["added"] += 1
                out_list.append(file_line)
                out_list.append(b"         added_%d_%d.bin        7KB" % (k, n))
        if rng.random() < 0.0002:
            counts["folders_added"] += 1
            out_tree.append(b"\t" * (depth[k] + 1) + b"new folder %d        21KB" % k)
            out_list.append(section[0] + b"/new folder %d" % k)
            for i in range(3):
                out_list.append(b"         part%d.dat        7KB" % i)
    with open(a.new, "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in out_tree))
    with open(a.new[:-3] + ".kl", "wb") as f:
        f.write(b"".join(l + b"\r\n" for l in out_list))
    print(counts)


if __name__ == "__main__":
    main()
