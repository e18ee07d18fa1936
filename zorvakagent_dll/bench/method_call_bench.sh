#!/bin/sh
# The method-call microbenchmark: nanoseconds per call of a non-inlined static method on JDK 17,
# without the agent and under each way of instrumenting it (see method_call/bench_client.cpp), each
# also as a ratio to the run without the agent and to the two empty JNI natives (nop). Not run by CI.
# Usage: method_call_bench.sh [build directory]   (default: build-bench beside this repository's root)
# Environment: CALLS (default 100000000), ROUNDS (default 3), JVMTI_CALLS (default CALLS),
#              PERF=1 to add a perf profile of the PERF_MODE run (default natives), JAVA_HOME (default JDK 17).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
calls=${CALLS:-100000000}
rounds=${ROUNDS:-3}
jvmti_calls=${JVMTI_CALLS:-$calls}
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
work=$build/bench/method_call

# The agent, the holder jar, the client (libprofiler.so) and the downgraded classes come from the build.
[ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target zorvakagent zvagentinfo_jar agent_method_call_bench >/dev/null

# run <mode> <calls> [extra java words...]: prints the best ns per call; the client's counts go to the log.
run() {
    mode=$1
    n=$2
    shift 2
    agent=
    [ "$mode" = none ] || agent="-agentpath:$build/lib/libzorvakagent.so=-zv_function=profile"
    ZV_BENCH_MODE=$mode LD_LIBRARY_PATH="$work/client" "$@" "$java_home/bin/java" -Xverify:all \
        -XX:CompileCommand=quiet -XX:CompileCommand=dontinline,BenchTarget::work $agent \
        -cp "$work/classes" MethodCallBench "$n" "$rounds" >"$work/$mode.out" 2>"$work/$mode.err" || true
    sed -n 's/^ns_per_call \([0-9.Ee-]*\).*/\1/p' "$work/$mode.out"
}

printf '%-16s %12s %10s %8s  %s\n' mode ns/call "vs none" "vs nop" "client counts"
base=
nop=
for mode in none floor nop frame silent natives nocaller numbered numbered-timing jvmti; do
    n=$calls
    [ "$mode" = jvmti ] && n=$jvmti_calls
    ns=$(run $mode $n)
    if [ -z "$ns" ]; then
        echo "$mode: no result; see $work/$mode.err" >&2
        continue
    fi
    [ -n "$base" ] || base=$ns
    [ "$mode" = nop ] && nop=$ns
    versus_nop=-
    [ -n "$nop" ] && versus_nop=$(printf '%.2f' "$(echo "$ns / $nop" | bc -l)")
    counts=$(sed -n 's/^bench_client: mode [a-z-]* //p' "$work/$mode.err")
    printf '%-16s %12.2f %10.2f %8s  %s\n' $mode "$ns" "$(echo "$ns / $base" | bc -l)" "$versus_nop" "$counts"
done

# PERF=1: where one mode's time goes (PERF_MODE, default natives).
if [ "${PERF:-0}" = 1 ] && command -v perf >/dev/null; then
    perf_mode=${PERF_MODE:-natives}
    ZV_BENCH_MODE=$perf_mode LD_LIBRARY_PATH="$work/client" perf record -q -g -o "$work/$perf_mode.perf" \
        "$java_home/bin/java" -XX:CompileCommand=quiet -XX:CompileCommand=dontinline,BenchTarget::work \
        "-agentpath:$build/lib/libzorvakagent.so=-zv_function=profile" -cp "$work/classes" \
        MethodCallBench "$calls" 1 >/dev/null 2>&1
    echo "where the $perf_mode run's time goes (perf samples):"
    perf report -q -i "$work/$perf_mode.perf" --stdio --no-children --sort dso,symbol -g none 2>/dev/null |
        awk -f "$here/method_call/perf_buckets.awk" | sort -rn
fi
