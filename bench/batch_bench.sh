#!/usr/bin/env bash
# quorlane's batch mode over 1,000 records, as whole processes: once on one thread and once
# on every core, side by side, several rounds each, and the ratio of the medians.
#
#   bench/batch_bench.sh path/to/quorlane [rounds]
#
# Each record renders a page of a few kilobytes (a table over its 40 lines, through a
# partial), so the run measures rendering and writing files rather than starting a process.
set -euo pipefail
quorlane=${1:?usage: batch_bench.sh path/to/quorlane [rounds]}
rounds=${2:-5}
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/quorlane-batch-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

records=1000
{
  printf '{"site": "Bench & Co", "records": ['
  for ((i = 0; i < records; i++)); do
    ((i)) && printf ','
    printf '{"slug": "r%d", "title": "Record <%d>", "lines": [' "$i" "$i"
    for ((j = 0; j < 40; j++)); do
      ((j)) && printf ','
      printf '{"sku": "S-%d-%d", "name": "Part \\"%d\\" & co", "qty": %d, "price": %d.%02d}' \
        "$i" "$j" "$j" $(((i + j) % 9 + 1)) $(((i * j) % 500)) $((j % 100))
    done
    printf ']}'
  done
  printf ']}'
} >"$work/data.json"
cat >"$work/page.tmpl" <<'TEMPLATE'
<!DOCTYPE html>
<title>{{site}}: {{title}}</title>
<h1>{{title}}</h1>
<table>
  {{#lines}}
  {{>row}}
  {{/lines}}
</table>
<p>{{#records}}<a href="{{slug}}.html">{{title}}</a> {{/records}}</p>
TEMPLATE
cat >"$work/row.tmpl" <<'TEMPLATE'
<tr><td>{{sku}}</td><td>{{name}}</td><td>{{qty}}</td><td>{{price}}</td></tr>
TEMPLATE

# Wall-clock seconds of one batch on $1 threads, into a fresh folder.
run() {
  rm -rf "$work/out"
  local start end
  start=$(date +%s.%N)
  "$quorlane" render "$work/page.tmpl" "$work/data.json" -l row="$work/row.tmpl" --each records \
    -o "$work/out/{{slug}}.html" --jobs "$1" >/dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

run 1 >/dev/null  # warm the caches
one=() all=()
for ((r = 0; r < rounds; r++)); do
  one+=("$(run 1)")
  all+=("$(run "$cores")")
done
one_median=$(printf '%s\n' "${one[@]}" | median)
all_median=$(printf '%s\n' "${all[@]}" | median)
bytes=$(du -sb "$work/out" | cut -f1)
printf 'batch of %d records, %d bytes written, %d rounds, medians of wall time:\n' "$records" "$bytes" "$rounds"
printf '  --jobs 1:  %.3f s   (%s)\n' "$one_median" "${one[*]}"
printf '  --jobs %d:  %.3f s   (%s)\n' "$cores" "$all_median" "${all[*]}"
printf '  speed-up: %.2fx on %d cores\n' "$(awk -v a="$one_median" -v b="$all_median" 'BEGIN { print a / b }')" "$cores"
