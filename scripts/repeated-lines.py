#!/usr/bin/env python3
"""Counts the code's lines and its repeated lines: a line is repeated when it belongs to a
run of at least WINDOW consecutive normalised lines (blank lines, comments, lone braces and
#include lines left out) that occurs more than once in the source tree."""
import sys, os, re, collections
WINDOW = int(os.environ.get("WINDOW", "4"))
roots = sys.argv[1:] or ["platform", "guide", "launcher", "spatial_map", "demos", "app"]
files = []
for r in roots:
    for dp, _, fs in os.walk(r):
        files += [os.path.join(dp, f) for f in fs if f.endswith((".h", ".cpp"))]
total = 0
seqs = {}
for f in sorted(files):
    lines = open(f, encoding="utf-8").read().splitlines()
    total += len(lines)
    keep = []
    for i, l in enumerate(lines):
        s = re.sub(r"\s+", " ", l.strip())
        if not s or s.startswith("//") or s in ("{", "}", "};", "});", ")", ");") or s.startswith("#include"):
            continue
        keep.append((i, s))
    seqs[f] = keep
where = collections.defaultdict(list)
for f, keep in seqs.items():
    for k in range(len(keep) - WINDOW + 1):
        where[tuple(s for _, s in keep[k:k + WINDOW])].append((f, k))
marked = set()
for key, places in where.items():
    if len(places) > 1:
        for f, k in places:
            for j in range(WINDOW):
                marked.add((f, seqs[f][k + j][0]))
code = sum(len(k) for k in seqs.values())
print(f"files {len(files)}  lines {total}  code lines {code}  repeated {len(marked)} ({100*len(marked)/max(code,1):.1f}%)")
