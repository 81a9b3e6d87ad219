#!/usr/bin/env bash
# Times the converter side by side with midicsv, a plain one-pass MIDI file
# reader that writes every event as a line of text, on the same generated
# files, and checks the converter against its targets:
#   - large file: median wall time at most 0.5x midicsv's, peak resident
#     memory at most 2x midicsv's;
#   - hostile file: median wall time under 1 second;
#   - the renderer: playing the large file's converted text (peltrix-render)
#     takes no longer than converting the large file: the median, over five
#     rounds that time the two one after the other, of the ratio of their
#     medians, so that a stretch of load on a shared machine does not fall
#     on one side only.
# Exits 1 when a target is missed, 2 when something needed is missing.
#
# Usage: bench/compare.sh [BUILD_DIR]   (default: build-bench in the repository)
# Needs cmake, a C++ compiler, libbenchmark-dev, hyperfine, midicsv, time, python3.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${1:-$ROOT/build-bench}"

for tool in cmake hyperfine midicsv python3; do
  command -v "$tool" >/dev/null || { echo "compare.sh: $tool is not installed" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "compare.sh: /usr/bin/time is not installed (package time)" >&2; exit 2; }

# shellcheck source=bench/setup.sh
source "$ROOT/bench/setup.sh"
bench_build "$BUILD" peltrix peltrix-render peltrix_genmidi
PELTRIX="$BUILD/peltrix"
RENDER="$BUILD/peltrix-render"
GENMIDI="$BUILD/bench/peltrix_genmidi"

bench_workdir compare

for kind in typical large hostile; do
  "$GENMIDI" "$kind" "$kind.mid" >/dev/null
done

# Each side must convert every file completely before it is timed.
for kind in typical large hostile; do
  if ! "$PELTRIX" "$kind.mid" "$kind.s" >"$kind.log"; then
    echo "compare.sh: peltrix failed on $kind.mid:" >&2
    cat "$kind.log" >&2
    exit 1
  fi
done
for kind in typical large; do
  midicsv "$kind.mid" "$kind.csv"
done

# Without a shell (-N) hyperfine splits each command into words itself.
if ! hyperfine --warmup 3 -N --style basic --export-json times.json \
  -n "peltrix typical" "'$PELTRIX' typical.mid typical.s" \
  -n "midicsv typical" "midicsv typical.mid typical.csv" \
  -n "peltrix large" "'$PELTRIX' large.mid large.s" \
  -n "midicsv large" "midicsv large.mid large.csv" \
  -n "peltrix hostile" "'$PELTRIX' hostile.mid hostile.s" \
  -n "render large" "'$RENDER' large.s -o large.preview.mid" >hyperfine.log 2>&1; then
  cat hyperfine.log >&2
  exit 1
fi
for round in 1 2 3 4 5; do
  if ! hyperfine --warmup 2 -N --style basic --runs 15 --export-json "pair$round.json" \
    -n "peltrix large" "'$PELTRIX' large.mid large.s" \
    -n "render large" "'$RENDER' large.s -o large.preview.mid" >pair.log 2>&1; then
    cat pair.log >&2
    exit 1
  fi
done

# Peak resident memory in KB, the highest of three runs.
max_rss() {
  local best=0 rss
  for _ in 1 2 3; do
    rss="$(/usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}')"
    [ "$rss" -gt "$best" ] && best="$rss"
  done
  echo "$best"
}
{
  for kind in typical large; do
    echo "peltrix $kind $(max_rss "$PELTRIX" "$kind.mid" "$kind.s")"
    echo "midicsv $kind $(max_rss midicsv "$kind.mid" "$kind.csv")"
  done
  echo "peltrix hostile $(max_rss "$PELTRIX" hostile.mid hostile.s)"
  echo "render large $(max_rss "$RENDER" large.s -o large.preview.mid)"
} >rss.txt

python3 - "$WORK" <<'EOF'
import json, os, sys

work = sys.argv[1]
with open(os.path.join(work, "times.json")) as f:
    median = {r["command"]: r["median"] for r in json.load(f)["results"]}
rss = {}
with open(os.path.join(work, "rss.txt")) as f:
    for line in f:
        tool, kind, kb = line.split()
        rss[(tool, kind)] = int(kb)

def size(kind):
    return os.path.getsize(os.path.join(work, kind + ".mid"))

print()
print(f"{'file':<8} {'size':>10} {'peltrix':>11} {'midicsv':>11} {'ratio':>6} {'peltrix RSS':>12} {'midicsv RSS':>12}")
for kind in ("typical", "large"):
    p, m = median[f"peltrix {kind}"], median[f"midicsv {kind}"]
    print(f"{kind:<8} {size(kind):>10} {p * 1e3:>8.2f} ms {m * 1e3:>8.2f} ms {p / m:>6.2f}"
          f" {rss[('peltrix', kind)]:>9} KB {rss[('midicsv', kind)]:>9} KB")
h = median["peltrix hostile"]
print(f"{'hostile':<8} {size('hostile'):>10} {h * 1e3:>8.2f} ms {'-':>11} {'-':>6}"
      f" {rss[('peltrix', 'hostile')]:>9} KB {'-':>12}")
r = median["render large"]
ratios = []
for n in range(1, 6):
    with open(os.path.join(work, f"pair{n}.json")) as f:
        pair = {p["command"]: p["median"] for p in json.load(f)["results"]}
    ratios.append(pair["render large"] / pair["peltrix large"])
ratio = sorted(ratios)[2]
print(f"{'render':<8} {os.path.getsize(os.path.join(work, 'large.s')):>10} {r * 1e3:>8.2f} ms {'-':>11}"
      f" {ratio:>6.2f} {rss[('render', 'large')]:>9} KB {'-':>12}"
      "   (peltrix-render on large.s; ratio to converting large.mid, median of the rounds)")
print(f"render / convert by round: {' '.join(f'{x:.2f}' for x in ratios)}")
print()

checks = [
    ("large: peltrix median <= 0.5 x midicsv median",
     median["peltrix large"] <= 0.5 * median["midicsv large"],
     f"{median['peltrix large'] / median['midicsv large']:.2f}x"),
    ("large: peltrix peak RSS <= 2 x midicsv peak RSS",
     rss[("peltrix", "large")] <= 2 * rss[("midicsv", "large")],
     f"{rss[('peltrix', 'large')] / rss[('midicsv', 'large')]:.2f}x"),
    ("hostile: peltrix median < 1 s", h < 1.0, f"{h:.3f} s"),
    ("render: peltrix-render on large.s takes no longer than peltrix on large.mid",
     ratio <= 1.0, f"{ratio:.2f}x"),
]
missed = 0
for text, ok, figure in checks:
    print(f"{'ok    ' if ok else 'MISSED'} {text} ({figure})")
    missed += not ok
sys.exit(1 if missed else 0)
EOF
