#!/usr/bin/env python3
# Medians per label and action over the lines that bench/repaint/run.ts appended to a
# SAMPLES file:  python3 bench/repaint/summary.py FILE
import json, statistics, sys
from collections import defaultdict

rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
got = defaultdict(lambda: defaultdict(list))
loads = defaultdict(list)
order = []
for r in rows:
    key = (r['label'], r['action'])
    if r['action'] not in order:
        order.append(r['action'])
    loads[r['label']].append(r['load'])
    for field in ('first', 'canvasLast', 'settled', 'repaints'):
        got[key][field] += [v for v in r.get(field, []) if v is not None and v == v]
labels = list(dict.fromkeys(r['label'] for r in rows))
med = lambda xs: f"{statistics.median(xs):.0f}" if xs else '-'
for label in labels:
    print(f"{label}: load {min(loads[label]):.1f}–{max(loads[label]):.1f}")
print('action'.ljust(18) + ''.join(f"{l[:28]:>30}" for l in labels))
for action in order:
    cells = []
    for label in labels:
        g = got[(label, action)]
        if not g['first']:
            cells.append('-'.rjust(30))
            continue
        if action == 'floor':
            cells.append(f"{med(g['first'])} (n={len(g['first'])})".rjust(30))
            continue
        many = sum(1 for r in g['repaints'] if r > 1)
        cells.append(f"{med(g['first'])}/{med(g['canvasLast'])}/{med(g['settled'])} r>1:{many}/{len(g['repaints'])}".rjust(30))
    print(action.ljust(18) + ''.join(cells))
print('cells: canvas first / canvas last / settled (ms, medians); r>1: runs with more than one canvas repaint')
