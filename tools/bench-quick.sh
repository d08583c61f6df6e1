#!/usr/bin/env bash
# Runs benchmarks once each in quick mode (BENCH_QUICK=1: one run, small inputs) on the
# build there is, to show that each still works to its end; no speed goal is checked.
#   tools/bench-quick.sh bench-NAME...     (runs bench/NAME.sh for each)
# A benchmark fails when it exits non-zero, runs past its deadline (its whole process
# group is then killed), or ends without a numeric last `ratio:` line: of the lines that
# start with "ratio:", the last must read `ratio: <number>`.
# BENCH_ONLY=NAME,... runs only those; BENCH_DEADLINE is each one's deadline in seconds
# (default 300). Each benchmark's output is kept in build/bench-quick/NAME.log.
set -uo pipefail
cd "$(dirname "$0")/.."
deadline=${BENCH_DEADLINE:-300}
logs=build/bench-quick
mkdir -p "$logs"
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}"

# Runs one benchmark in a process group of its own; answers its exit code, 124 when it hung.
run_one() {
  local name=$1 log=$2 pid code
  BENCH_QUICK=1 setsid bash "bench/$name.sh" >"$log" 2>&1 </dev/null &
  pid=$!
  local started=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    if ((SECONDS - started >= deadline)); then
      echo "bench-$name: hung, still running after ${deadline} s; killing its process group $pid"
      kill -TERM -- "-$pid" 2>/dev/null
      sleep 5
      kill -KILL -- "-$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      return 124
    fi
    sleep 0.2
  done
  wait "$pid"
  code=$?
  # What it started ends with it (xvfb-run ends its server without waiting for it).
  for _ in {1..25}; do
    kill -0 -- "-$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 -- "-$pid" 2>/dev/null; then
    echo "bench-$name: processes of its group $pid still ran 5 s after it ended; killing them:"
    ps -o pid=,args= -g "$pid" | sed 's/^/    /'
    kill -KILL -- "-$pid" 2>/dev/null
  fi
  return "$code"
}

# The last `ratio:` line's number, or nothing when that line is not numeric.
last_ratio() {
  grep -E '^ratio:' "$1" | tail -n 1 | sed -nE 's/^ratio: (-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)$/\1/p'
}

echo "bench-quick: load $(cut -d' ' -f1-3 /proc/loadavg), deadline ${deadline} s each"
failed=()
ran=0
for target in "$@"; do
  name=${target#bench-}
  [[ -n ${BENCH_ONLY:-} && ",$BENCH_ONLY," != *",$name,"* ]] && continue
  ran=$((ran + 1))
  if [[ ! -f bench/$name.sh ]]; then
    echo "bench-$name: FAILED, bench/$name.sh does not exist"
    failed+=("$name")
    continue
  fi
  log=$logs/$name.log
  start=$SECONDS
  run_one "$name" "$log"
  code=$?
  took=$((SECONDS - start))
  ratio=$(last_ratio "$log")
  if ((code == 124)); then
    verdict="FAILED, hung past its deadline of ${deadline} s"
  elif ((code != 0)); then
    verdict="FAILED, exit code $code"
  elif [[ -z $ratio ]]; then
    verdict="FAILED, no numeric last ratio: line (last: '$(grep -E '^ratio:' "$log" | tail -n 1)')"
  else
    echo "bench-$name: ok in ${took} s, ratio: $ratio"
    continue
  fi
  echo "bench-$name: $verdict after ${took} s; the end of $log:"
  tail -n 25 "$log" | sed 's/^/    /'
  failed+=("$name")
done
if ((${#failed[@]} > 0)); then
  echo "bench-quick: ${#failed[@]} of $ran failed: ${failed[*]}"
  exit 1
fi
echo "bench-quick: all $ran ran to their end"
