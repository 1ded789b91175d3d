#!/bin/sh
# A production line's load: one configuration run alone against one simulated modem, then
# N runs at once (one per simulated modem, one profile, one home folder). Prints the lone
# run's time and each parallel run's time (from results.csv) against it.
# Usage: parallel-runs.sh BUILD_DIR [N]
set -eu
build=$1
n=${2:-16}
share=$(cd "$(dirname "$0")/.." && pwd)/share
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/home/update/varro"
cp "$share/update/varro/varro24_10a5.mxi" "$work/home/update/varro/"
printf 'varro24_10a5.mxi\r\n80\r\n1\r\n24A\r\n10A5\r\n4\r\n[A]ID=3141\r\n[A]CH=11\r\n[A]NI=Line 4\r\n' >"$work/line.pro"

i=0
while [ $i -lt "$n" ]; do
    "$build/korvane-modemsim" --link "$work/modem$i" --guard-time 100 --no-pacing >/dev/null 2>&1 &
    pids="$pids $!"
    i=$((i + 1))
done
i=0
while [ $i -lt "$n" ]; do
    while [ ! -e "$work/modem$i" ]; do sleep 0.01; done
    i=$((i + 1))
done

run() {
    KORVANE_HOME="$work/home" "$build/korvane" "/F$work/line.pro" "/P$work/modem$1" /BS9600 \
        /AT100 /BT100 >/dev/null 2>"$work/err$1"
}

# The last field of results.csv is the run's own duration in ms.
run 0
alone=$(tail -n 1 "$work/home/results.csv" | awk -F, '{print $NF}')
: >"$work/home/results.csv"

i=0
runs=""
while [ $i -lt "$n" ]; do
    run $i &
    runs="$runs $!"
    i=$((i + 1))
done
failed=0
for p in $runs; do wait "$p" || failed=$((failed + 1)); done

echo "configuration run alone: $alone ms"
awk -F, -v alone="$alone" -v n="$n" '
    { t = $NF; sum += t; if (t > worst) worst = t }
    END {
        printf "%d runs at once: mean %.0f ms (%.2f x alone), slowest %d ms (%.2f x alone; goal 1.1)\n",
               NR, sum / NR, sum / NR / alone, worst, worst / alone
    }' "$work/home/results.csv"
[ "$failed" -eq 0 ] || { echo "$failed runs failed" >&2; exit 1; }
