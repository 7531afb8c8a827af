#!/usr/bin/env bash
# Builds the search benchmark, makes histories of 1,000, 10,000 and 100,000 clips, runs the
# benchmark, runs the same matching written as plain SQL (instr on the three columns) in the
# sqlite3 shell on the same files, and prints the medians side by side.
#
#   QUILLSTACK_BUILD=DIR   build folder (default build/bench, configured as Release if new)
#   QUILLSTACK_BENCH_DATA=DIR   keep the histories there and reuse them (default: a temporary folder)
#   QUILLSTACK_EARLIER=DIR   an earlier build folder: its quillstack-cli is timed beside this one's
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUILLSTACK_BUILD:-$root/build/bench}
runs=9

for tool in sqlite3 awk cmake hyperfine; do
  command -v "$tool" >/dev/null || { echo "Error: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" --target quillstack_bench_search quillstack-cli >/dev/null
bench="$build/bench/quillstack_bench_search"

results=$(mktemp)
if [ -n "${QUILLSTACK_BENCH_DATA:-}" ]; then
  data=$QUILLSTACK_BENCH_DATA
  trap 'rm -f "$results"' EXIT
else
  data=$(mktemp -d)
  trap 'rm -f "$results"; rm -rf "$data"' EXIT
fi
echo "Making histories in $data ..." >&2
"$bench" --make "$data"

echo "Running the benchmark ..." >&2
"$bench" --data "$data" --benchmark_repetitions=$runs --benchmark_format=csv 2>/dev/null >"$results"

# Median of the benchmark's runs in milliseconds: median NAME SIZE
median() {
  awk -F, -v target="$1/$2/repeats:${runs}_median" '
    { name = $1; gsub(/"/, "", name) }
    name == target {
      t = $3
      if ($5 == "us") t /= 1000; else if ($5 == "ns") t /= 1e6; else if ($5 == "s") t *= 1000
      printf "%.2f", t
      found = 1
    }
    END { if (!found) printf "-" }' "$results"
}

# The matching of the filter query as plain SQL: every word in one of the three columns.
plain_sql() {
  local kind=$1; shift
  local where="1"
  for word in "$@"; do
    where="$where AND (instr(search, '$word') > 0 OR instr(folded_title, '$word') > 0 OR instr(source_search, '$word') > 0)"
  done
  if [ -n "$kind" ]; then
    where="$where AND (kind = '$kind' OR preview_kind = '$kind' OR ('$kind' = 'text' AND kind = 'rich'))"
  fi
  echo "SELECT id FROM clips WHERE $where ORDER BY time DESC, id DESC;"
}

# Median "real" time of the sqlite3 shell in milliseconds: shell_median FILE SQL
shell_median() {
  {
    echo ".output /dev/null"
    echo ".timer on"
    for _ in $(seq $runs); do echo "$2"; done
  } | sqlite3 "$1" | awk '/^Run Time:/ { print $4 * 1000 }' | sort -n | awk '{ v[NR] = $1 } END { printf "%.1f", v[int((NR + 1) / 2)] }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

printf '%-26s %8s %14s %13s %7s\n' "case" "clips" "quillstack ms" "sqlite3 ms" "ratio"
cases=("BM_SearchOneWord||invoice" "BM_SearchThreeWords||meeting budget review" "BM_SearchNoMatch||zqxjkvw"
       "BM_SearchOneWordText|text|invoice" "BM_SearchThreeWordsText|text|meeting budget review"
       "BM_SearchNoMatchText|text|zqxjkvw" "BM_PlainListing||")
declare -A figures
for size in 1000 10000 100000; do
  file="$data/$size/history.sqlite3"
  for entry in "${cases[@]}"; do
    IFS='|' read -r name kind words <<<"$entry"
    # shellcheck disable=SC2086
    sql=$(plain_sql "$kind" $words)
    mine=$(median "$name" "$size")
    theirs=$(shell_median "$file" "$sql")
    figures["$name/$size"]=$mine
    figures["$name/$size/shell"]=$theirs
    printf '%-26s %8s %14s %13s %7s\n' "${name#BM_}" "$size" "$mine" "$theirs" "$(ratio "$mine" "$theirs")"
  done
done

for size in 1000 10000 100000; do
  for name in BM_KindFilterOnly BM_ShortWord BM_CommonLetter BM_CommonLetterText BM_FirstCardsOneWord BM_FirstCardsThreeWords BM_FirstCardsNoMatch \
              BM_FirstCardsShortWord BM_FirstCardsCommonLetter BM_FirstCardsKindFilterOnly BM_ListSources; do
    figures["$name/$size"]=$(median "$name" "$size")
    printf '%-26s %8s %14s\n' "${name#BM_}" "$size" "${figures[$name/$size]}"
  done
done

echo
check() { awk -v v="$2" -v limit="$3" -v what="$1" 'BEGIN { printf "%-62s %s\n", what, (v != "-" && v + 0 <= limit + 0) ? "met" : "NOT met" }'; }
check "one word over 10,000 clips at most 4 ms (${figures[BM_SearchOneWord/10000]} ms)" "${figures[BM_SearchOneWord/10000]}" 4
for name in OneWord ThreeWords NoMatch; do
  check "first screenful, $name, 100,000 clips, at most 16 ms (${figures[BM_FirstCards$name/100000]} ms)" \
    "${figures[BM_FirstCards$name/100000]}" 16
  check "complete list, $name, 100,000 clips, at most 60 ms (${figures[BM_Search$name/100000]} ms)" \
    "${figures[BM_Search$name/100000]}" 60
done
worst=0
for name in BM_SearchOneWord BM_SearchThreeWords BM_SearchNoMatch; do
  r=$(ratio "${figures[$name/100000]}" "${figures[$name/100000/shell]}")
  worst=$(awk -v a="$worst" -v b="$r" 'BEGIN { print (b > a) ? b : a }')
done
check "searches over 100,000 clips within 1.3x of sqlite3 (worst ${worst}x)" "$worst" 1.3
check "plain listing of 100,000 clips under 30 ms (${figures[BM_PlainListing/100000]} ms)" "${figures[BM_PlainListing/100000]}" 30

# Short words as whole processes: `quillstack-cli list --search WORD` against the shell's LIKE
# over the same columns, each program's start (the history opened, nothing to find or scan)
# taken away for "net".
cli="$build/src/cli/quillstack-cli"
earlier=${QUILLSTACK_EARLIER:+$QUILLSTACK_EARLIER/src/cli/quillstack-cli}
# Median wall time of a command in milliseconds, from hyperfine's JSON (its CSV would split an
# SQL statement's commas).
whole_median() {
  local json
  json=$(mktemp)
  hyperfine -N --warmup 2 --runs $runs --export-json "$json" "$1" >/dev/null 2>&1
  grep -o '"median": *[0-9.e+-]*' "$json" | head -n 1 | awk '{ printf "%.1f", $2 * 1000 }'
  rm -f "$json"
}
like_sql() { echo "SELECT id FROM clips WHERE search LIKE '%$1%' OR folded_title LIKE '%$1%' OR source_search LIKE '%$1%' ORDER BY time DESC, id DESC"; }
net_ratio() { awk -v a="$1" -v sa="$2" -v b="$3" -v sb="$4" 'BEGIN { if (b - sb <= 0) print "-"; else printf "%.2f", (a - sa) / (b - sb) }'; }

echo
printf '%-22s %8s %10s %10s %10s %8s %8s\n' "whole processes, ms" "clips" "earlier" "quillstack" "LIKE" "ratio" "net"
for size in 10000 100000; do
  dir="$data/$size"
  file="$dir/history.sqlite3"
  start=$(whole_median "$cli --data-dir $dir list --search zqxjkvw")
  shell_start=$(whole_median "sqlite3 $file 'SELECT id FROM clips WHERE id = -1'")
  printf '%-22s %8s %10s %10s %10s\n' "start" "$size" "-" "$start" "$shell_start"
  for word in e zq; do
    mine=$(whole_median "$cli --data-dir $dir list --search $word")
    before="-"
    [ -n "$earlier" ] && before=$(whole_median "$earlier --data-dir $dir list --search $word")
    theirs=$(whole_median "sqlite3 $file \"$(like_sql "$word")\"")
    printf '%-22s %8s %10s %10s %10s %8s %8s\n' "list --search $word" "$size" "$before" "$mine" "$theirs" \
      "$(ratio "$mine" "$theirs")" "$(net_ratio "$mine" "$start" "$theirs" "$shell_start")"
  done
done
