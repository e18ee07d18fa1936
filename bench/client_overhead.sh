#!/usr/bin/env bash
# Overhead of the reference clients on CPU-bound Java (bench/client_overhead/bench/Workload.java: loops,
# collections, strings, many small methods), each configuration as a ratio to the same program without
# an agent, measured side by side in one run (runs interleaved, medians taken):
#   coverage with array probes and with native probes, against JaCoCo 0.8.6 on the same classes;
#   the profiler with method events from rewritten classes (the agent's numbered natives) and from the VM;
#   JFR with its "profile" settings, for scale;
# and the start-up cost of rewriting: the wall time of one short run with the coverage client and with
# JaCoCo, both instrumenting the program's classes.
# Not a test: CI never runs it. Needs Debian's libjacoco-java (apt-get install -y libjacoco-java),
# installed by hand; its agent jar has no premain manifest, so the script makes one beside it.
# Usage: bench/client_overhead.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
java="$java_home/bin/java"
agent="$build/lib/libzorvakagent.so"
clients="$build/clients"
jacoco=/usr/share/java
[ -f "$agent" ] && [ -f "$clients/libcoverage.so" ] && [ -f "$clients/libprofiler.so" ] ||
  { echo "build the agent and the clients first (cmake --build $build --target zv_clients)"; exit 1; }
[ -f "$jacoco/org.jacoco.agent.rt.jar" ] || { echo "no JaCoCo: apt-get install -y libjacoco-java"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$java_home/bin/javac" -d "$work/classes" bench/client_overhead/bench/Workload.java
# JaCoCo's runtime with its dependencies on the class path of a jar that names its premain class.
printf 'Premain-Class: org.jacoco.agent.rt.internal.PreMain\nClass-Path: %s\n' \
  "$jacoco/org.jacoco.agent.rt.jar $jacoco/org.jacoco.core.jar $jacoco/asm.jar $jacoco/asm-commons.jar $jacoco/asm-tree.jar" \
  > "$work/manifest.txt"
"$java_home/bin/jar" cfm "$work/jacoco-agent.jar" "$work/manifest.txt"

rounds=30     # measured rounds of the workload
vm_rounds=2   # the VM's method events cost microseconds a call: fewer rounds, compared per round
zorvak() { echo "-agentpath:$agent=-zv_function=$1,-zv_snapshot_dir=$work/out,$2"; }

# name|rounds|JVM options
configs=(
  "no agent|$rounds|"
  "coverage, array probes|$rounds|$(zorvak coverage -zv_coverage_probes=array)"
  "coverage, native probes|$rounds|$(zorvak coverage -zv_coverage_probes=native)"
  "JaCoCo 0.8.6|$rounds|-javaagent:$work/jacoco-agent.jar=destfile=$work/out/jacoco.exec,includes=bench.*"
  "profile, numbered natives|$rounds|$(zorvak performance -zv_profile_methods=bytecode)"
  "profile, VM method events|$vm_rounds|$(zorvak performance -zv_profile_methods=vm)"
  "JFR, profile settings|$rounds|-XX:StartFlightRecording=settings=profile,filename=$work/out/run.jfr"
)

# One run: prints the measured time per round in milliseconds (fractional).
run_once() {
  local rounds=$1 options=$2
  rm -rf "$work/out" && mkdir -p "$work/out"
  local line
  line=$(LD_LIBRARY_PATH="$clients" "$java" $options -cp "$work/classes" bench.Workload "$rounds" 5 2>/dev/null |
         grep '^measured_ms')
  awk -v ms="$(echo "$line" | awk '{print $2}')" -v r="$rounds" 'BEGIN { printf "%.3f\n", ms / r }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

declare -A samples
for ((i = 0; i < runs; i++)); do
  for c in "${configs[@]}"; do
    IFS='|' read -r name r options <<<"$c"
    samples[$name]+="$(run_once "$r" "$options") "
  done
done

echo "Steady-state time per round, median of $runs interleaved runs ($(nproc) CPUs):"
base=$(echo "${samples[no agent]}" | tr ' ' '\n' | grep . | median)
for c in "${configs[@]}"; do
  IFS='|' read -r name r options <<<"$c"
  m=$(echo "${samples[$name]}" | tr ' ' '\n' | grep . | median)
  awk -v n="$name" -v m="$m" -v b="$base" 'BEGIN { printf "  %-38s %10.2f ms   %7.2fx no agent\n", n, m, m / b }'
done

# Start-up: one short run, wall clock, the program's classes rewritten by each side.
wall_once() {
  rm -rf "$work/out" && mkdir -p "$work/out"
  local start end
  start=$(date +%s%N)
  LD_LIBRARY_PATH="$clients" "$java" $1 -cp "$work/classes" bench.Workload 1 0 >/dev/null 2>&1
  end=$(date +%s%N)
  echo $(((end - start) / 1000))
}
startup=(
  "no agent|"
  "coverage, array probes|$(zorvak coverage -zv_coverage_probes=array)"
  "JaCoCo 0.8.6|-javaagent:$work/jacoco-agent.jar=destfile=$work/out/jacoco.exec,includes=bench.*"
)
declare -A walls
for ((i = 0; i < runs; i++)); do
  for c in "${startup[@]}"; do
    IFS='|' read -r name options <<<"$c"
    walls[$name]+="$(wall_once "$options") "
  done
done
echo "Start-up: wall time of one short run (one round, no warm-up), median of $runs:"
wbase=$(echo "${walls[no agent]}" | tr ' ' '\n' | grep . | median)
for c in "${startup[@]}"; do
  IFS='|' read -r name options <<<"$c"
  m=$(echo "${walls[$name]}" | tr ' ' '\n' | grep . | median)
  awk -v n="$name" -v m="$m" -v b="$wbase" 'BEGIN { printf "  %-38s %10.1f ms   %7.2fx no agent\n", n, m / 1000, m / b }'
done
