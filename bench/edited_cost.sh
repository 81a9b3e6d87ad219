#!/usr/bin/env bash
# What the round trip through a sequencer costs beside the plain runs, on the
# generated large song (16 channels, about 0.9 MB): converting the untouched
# export with --edited against converting the same export without it, the
# same for a save with one note's velocity changed (which is matched bar by
# bar), and the export itself (peltrix-render --edit) against the preview.
# Prints the
# cpu time (user and system, the median of five runs), the peak resident
# memory (the highest of the five) and the ratios. It asserts nothing: the
# figures depend on the machine.
#
# Usage: bench/edited_cost.sh [BUILD_DIR]   (default: build-bench in the repository)
# Needs cmake, a C++ compiler, libbenchmark-dev, time and python3.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build-bench}"

command -v python3 >/dev/null || { echo "edited_cost.sh: python3 is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "edited_cost.sh: /usr/bin/time is not installed (package time)" >&2; exit 2; }

# shellcheck source=bench/setup.sh
source "$ROOT/bench/setup.sh"
bench_build "$BUILD" peltrix peltrix-render peltrix_genmidi
BUILD="$(cd "$BUILD" && pwd)"

bench_workdir edited_cost
"$BUILD/bench/peltrix_genmidi" large large.mid >/dev/null
"$BUILD/peltrix" large.mid large.s >/dev/null
"$BUILD/peltrix-render" large.s --edit large.edit.mid >/dev/null

python3 - "$BUILD/peltrix" "$BUILD/peltrix-render" <<'PY'
import os, statistics, subprocess, sys

peltrix, render = sys.argv[1], sys.argv[2]

# The save with one note changed: the 100th note-on of the fifth chunk gets
# another velocity. The export writes every event with its status byte.
midi = bytearray(open("large.edit.mid", "rb").read())
at, chunk, done = 14, 0, False
while at < len(midi) and not done:
    end = at + 8 + int.from_bytes(midi[at + 4:at + 8], "big")
    chunk += 1
    i, ons = at + 8, 0
    while chunk == 5 and i < end and not done:
        while midi[i] & 0x80:
            i += 1
        i += 1
        status = midi[i]
        if status == 0xFF:
            i += 3 + midi[i + 2]
            continue
        if status & 0xF0 == 0x90 and midi[i + 2] > 0:
            ons += 1
            if ons == 100:
                midi[i + 2] = 20 if midi[i + 2] > 60 else 120
                done = True
        i += 2 if status & 0xF0 in (0xC0, 0xD0) else 3
    at = end
open("large.one.mid", "wb").write(midi)

runs = {
    "plain": [peltrix, "large.edit.mid", "plain.s", "-L", "large"],
    "edited": [peltrix, "large.edit.mid", "edited.s", "-L", "large", "--edited=large.s"],
    "one": [peltrix, "large.one.mid", "one.s", "-L", "large", "--edited=large.s"],
    "preview": [render, "large.s", "-o", "large.preview.mid"],
    "export": [render, "large.s", "--edit", "again.edit.mid"],
}
cpu, peak = {}, {}
for name, argv in runs.items():
    times = []
    for _ in range(5):
        # The child's own cpu, to the microsecond.
        p = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(p.pid, 0)
        if status != 0:
            sys.exit(f"edited_cost.sh: {' '.join(argv)} failed")
        times.append(usage.ru_utime + usage.ru_stime)
        # The peak through time(1): a child forked from python counts
        # python's own pages until it runs the program.
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", "peak.txt", *argv],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        peak[name] = max(peak.get(name, 0), int(open("peak.txt").read().split()[-1]))
    cpu[name] = statistics.median(times)
if open("edited.s", "rb").read() != open("large.s", "rb").read():
    print("edited_cost.sh: the untouched export did not come back as large.s", file=sys.stderr)
print(f"{'run':<8} {'cpu':>10} {'peak':>10}")
for name in runs:
    print(f"{name:<8} {cpu[name] * 1e3:>7.1f} ms {peak[name]:>7} KB")
for a, b, what in (("edited", "plain", "--edited against plain"),
                   ("one", "plain", "--edited, one note changed, against plain"),
                   ("export", "preview", "--edit against the preview")):
    print(f"{what}: {cpu[a] / cpu[b]:.1f}x cpu, {peak[a] / peak[b]:.1f}x peak memory")
PY
