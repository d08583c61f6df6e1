#!/usr/bin/env bash
# Runs benchmarks once each in quick mode (BENCH_QUICK=1: one run, small inputs) on the
# build there is, to show that each still works to its end; no speed goal is checked.
#   tools/bench-quick.sh bench-NAME...     (runs $BENCH_DIR/NAME.sh for each)
# A benchmark fails when it exits non-zero, runs past its deadline, or ends without a
# numeric last `ratio:` line: of the lines that start with "ratio:", the last must read
# `ratio: <number>`. Past its deadline, and when any is left 5 s after it ended, what it
# started is listed and ended (TERM, then KILL after 5 s): its process group, the
# processes below it, and those carrying its run mark (BENCH_QUICK_RUN) in their
# environment, which finds those that left its group and whose parent ended.
# BENCH_ONLY=NAME,... runs only those (a name that is no benchmark given fails the run);
# BENCH_DEADLINE is each one's deadline in seconds (default 300); BENCH_DIR the folder
# of the benchmark scripts (default bench); BENCH_LOGS where each one's output is kept
# as NAME.log (default build/bench-quick). Relative folders are from the checkout.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
deadline=${BENCH_DEADLINE:-300}
bench_dir=${BENCH_DIR:-bench}
logs=${BENCH_LOGS:-build/bench-quick}
mkdir -p "$logs"
export TAVRIN_BUILD="${TAVRIN_BUILD:-$PWD/build/cmake}"

# Sets the variable named $1 to the time in ms.
now_ms() {
  local us=${EPOCHREALTIME//[!0-9]/}
  printf -v "$1" '%s' "$((10#$us / 1000))"
}

# The pids of a benchmark's processes still running (zombies left out): its group
# (pgid == ROOT, the pid of its first process, which setsid made a group leader), the
# processes below ROOT while it runs (WALK=1), and those whose environment holds MARK.
# Once ROOT has ended (WALK=0) its pid may be another's: then neither it nor what is
# below it is taken.
bench_pids() {
  local root=$1 mark=$2 walk=$3 file line pid fields env
  local -A below=() found=()
  for file in /proc/[0-9]*/stat; do
    { read -r line <"$file"; } 2>/dev/null || continue
    pid=${file#/proc/}
    pid=${pid%/stat}
    # After the command name, which may hold spaces: state ppid pgrp ...
    read -ra fields <<<"${line##*) }"
    [[ ${fields[0]} == Z ]] && continue
    below[${fields[1]}]+=" $pid"
    [[ ${fields[2]} == "$root" ]] && found[$pid]=1
  done
  local queue=()
  if ((walk)); then
    queue=("$root")
  else
    unset "found[$root]"
  fi
  while ((${#queue[@]})); do
    pid=${queue[0]}
    queue=("${queue[@]:1}")
    for pid in ${below[$pid]:-}; do
      found[$pid]=1
      queue+=("$pid")
    done
  done
  while IFS= read -r env; do
    pid=${env#/proc/}
    pid=${pid%/environ}
    { read -r line <"/proc/$pid/stat"; } 2>/dev/null && [[ $line != *") Z "* ]] && found[$pid]=1
  done < <(grep -lzxF "BENCH_QUICK_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null)
  echo "${!found[@]}"
}

# Lists what is left of a benchmark and ends it: TERM, then KILL to what is still there
# after 5 s (again, for any started meanwhile). Arguments as bench_pids's.
end_bench() {
  local root=$1 mark=$2 walk=$3 pids signal=TERM sent now
  pids=$(bench_pids "$root" "$mark" "$walk")
  for _ in 1 2 3; do
    [[ -z $pids ]] && return 0
    ps -o pid=,args= -p "${pids// /,}" | sed -E "s/^ */    $signal /"
    # shellcheck disable=SC2086
    kill "-$signal" $pids 2>/dev/null
    now_ms sent
    while pids=$(bench_pids "$root" "$mark" "$walk") && [[ -n $pids ]]; do
      now_ms now
      ((now - sent >= 5000)) && break
      sleep 0.2
    done
    signal=KILL
  done
  [[ -z $pids ]] || echo "    still running after KILL: $pids"
}

# Runs one benchmark in a session of its own; answers its exit code, and sets `hung`
# when its deadline passed.
run_one() {
  local name=$1 log=$2 mark pid code started now
  mark="$$-$name-${EPOCHREALTIME//[!0-9]/}"
  hung=0
  BENCH_QUICK=1 BENCH_QUICK_RUN=$mark setsid bash "$bench_dir/$name.sh" >"$log" 2>&1 </dev/null &
  pid=$!
  now_ms started
  while kill -0 "$pid" 2>/dev/null; do
    now_ms now
    if ((now - started >= deadline * 1000)); then
      hung=1
      echo "bench-$name: hung, still running after ${deadline} s; ending what it started (pid, command):"
      end_bench "$pid" "$mark" 1
      wait "$pid" 2>/dev/null
      return 1
    fi
    sleep 0.2
  done
  wait "$pid"
  code=$?
  # What it started ends with it (xvfb-run ends its server without waiting for it).
  local left ended
  now_ms ended
  while left=$(bench_pids "$pid" "$mark" 0) && [[ -n $left ]]; do
    now_ms now
    ((now - ended >= 5000)) && break
    sleep 0.2
  done
  if [[ -n $left ]]; then
    echo "bench-$name: processes it started still ran 5 s after it ended; ending them (pid, command):"
    end_bench "$pid" "$mark" 0
  fi
  return "$code"
}

# The last `ratio:` line's number, or nothing when that line is not numeric.
last_ratio() {
  grep -E '^ratio:' "$1" | tail -n 1 | sed -nE 's/^ratio: (-?[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?)$/\1/p'
}

# "a, b, c"
joined() {
  local text
  text=$(printf '%s, ' "$@")
  echo "${text%, }"
}

names=("${@#bench-}")
unknown=()
if [[ -n ${BENCH_ONLY:-} ]]; then
  IFS=, read -ra only <<<"$BENCH_ONLY"
  for name in "${only[@]}"; do
    [[ -z $name || " ${names[*]} " == *" $name "* ]] || unknown+=("$name")
  done
fi
unknown_text="BENCH_ONLY names no benchmark $(joined "${unknown[@]}"); the benchmarks: $(joined "${names[@]}")"
((${#unknown[@]})) && echo "bench-quick: $unknown_text"

echo "bench-quick: load $(cut -d' ' -f1-3 /proc/loadavg), deadline ${deadline} s each"
failed=()
ran=0
for name in "${names[@]}"; do
  [[ -n ${BENCH_ONLY:-} && ",$BENCH_ONLY," != *",$name,"* ]] && continue
  ran=$((ran + 1))
  if [[ ! -f $bench_dir/$name.sh ]]; then
    echo "bench-$name: FAILED, $bench_dir/$name.sh does not exist"
    failed+=("$name")
    continue
  fi
  log=$logs/$name.log
  start=$SECONDS
  run_one "$name" "$log"
  code=$?
  took=$((SECONDS - start))
  ratio=$(last_ratio "$log")
  if ((hung)); then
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
status=0
if ((${#failed[@]} > 0)); then
  echo "bench-quick: ${#failed[@]} of $ran failed: ${failed[*]}"
  status=1
fi
if ((${#unknown[@]})); then
  echo "bench-quick: FAILED, $unknown_text"
  status=1
fi
((status == 0)) && echo "bench-quick: all $ran ran to their end"
exit "$status"
