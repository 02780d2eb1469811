#!/usr/bin/env bash
# Whole-process timing of the two converters beside srec_cat doing the same
# conversion, with the ratio of each pair. Goal: each converter takes at most
# 0.15 x the time of its srec_cat command.
# The files live in a fresh folder under $TMPDIR (default /tmp). Every run
# writes a new output file (the old one is removed before the run, outside the
# timing), so all four commands do the same work. When the converters replace an
# existing file their atomic save also syncs it to disk first; set REPLACE=1 to
# time that case instead.
# Usage: bench/tools/converters.sh <build-dir>
set -euo pipefail

build=${1:?usage: $0 <build-dir>}
imgconv="$build/tools/imgconv/imgconv"
ldrconv="$build/tools/ldrconv/ldrconv"
for tool in "$imgconv" "$ldrconv"; do
  [ -x "$tool" ] || { echo "missing $tool: build the targets imgconv and ldrconv first" >&2; exit 1; }
done
for tool in srec_cat hyperfine; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/setup" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "files in $work ($(df --output=fstype "$work" | tail -n 1))"
head -c 397312 /dev/urandom >"$work/uoc.bin"
head -c 65536 /dev/urandom >"$work/leader.bin"

# srec_cat writes the same records as the converters: crop to the kept ranges,
# or split the words into even and odd bytes placed at 0x40000 and 0x50000.
srec_imgconv="srec_cat $work/uoc.bin -binary -crop 0 0x20000 0x40000 0x44000 0x50000 0x54000 0x60000 0x61000 \
-o $work/uoc_srec.hex -intel -obs=32"
srec_ldrconv="srec_cat $work/leader.bin -binary -split 2 0 1 -offset 0x40000 \
$work/leader.bin -binary -split 2 1 1 -offset 0x50000 -o $work/leader_srec.hex -intel -obs=32"

prepare=()
if [ "${REPLACE:-0}" != 1 ]; then
  for out in uoc.hex uoc_srec.hex leader.hex leader_srec.hex; do
    prepare+=(--prepare "rm -f $work/$out")
  done
fi

hyperfine --shell=none --warmup 10 --min-runs 50 --style basic --export-csv "$work/times.csv" "${prepare[@]}" \
  -n imgconv "$imgconv $work/uoc.bin $work/uoc.hex" \
  -n srec_cat-crop "$srec_imgconv" \
  -n ldrconv "$ldrconv $work/leader.bin $work/leader.hex" \
  -n srec_cat-split "$srec_ldrconv"

# The two outputs of each pair must agree, or the timing compares unlike work
# (srec_cat ends its last line with a line end, the converters do not).
for pair in uoc leader; do
  if ! cmp -s <(cat "$work/$pair.hex"; echo) "$work/${pair}_srec.hex"; then
    echo "the $pair outputs differ from srec_cat's" >&2
    exit 1
  fi
done

echo
awk -F, 'NR > 1 { mean[$1] = $2 }
  END {
    printf "imgconv  %.2f ms, srec_cat %.2f ms: ratio %.3f (goal <= 0.15)\n",
      mean["imgconv"] * 1000, mean["srec_cat-crop"] * 1000, mean["imgconv"] / mean["srec_cat-crop"]
    printf "ldrconv  %.2f ms, srec_cat %.2f ms: ratio %.3f (goal <= 0.15)\n",
      mean["ldrconv"] * 1000, mean["srec_cat-split"] * 1000, mean["ldrconv"] / mean["srec_cat-split"]
  }' "$work/times.csv"
