#!/usr/bin/env bash
# Wall time of `kodex instrument --jobs 4` against `--jobs 1` over java.base (entry, exit and line calls),
# the two alternating so that both see the same machine, best of each. Not a test: CI never runs it.
# Usage: bench/kodex_jobs.sh [build-dir] [runs]
source "$(dirname "$0")/java_base_bench.sh"

entry='rec.Recorder.enter:(Ljava/lang/String;)V'
exit_='rec.Recorder.exit:(Ljava/lang/String;)V'
line='rec.Recorder.line:(I)V'
cores=$(nproc)
echo "cores: $cores"
[ "$cores" -ge 4 ] || echo "fewer than 4 cores: --jobs 4 cannot show its speed-up here"
best1="" best4=""
for i in $(seq "$runs"); do
  for jobs in 1 4; do
    rm -rf "$work/out"
    start=$(date +%s.%N)
    "$kodex" instrument --entry "$entry" --exit "$exit_" --line "$line" --jobs "$jobs" "$classes" "$work/out" \
      > /dev/null
    end=$(date +%s.%N)
    t=$(echo "$end - $start" | bc -l)
    printf 'run %d --jobs %d: %.3f s\n' "$i" "$jobs" "$t"
    if [ "$jobs" = 1 ]; then
      if [ -z "$best1" ] || [ "$(echo "$t < $best1" | bc -l)" = 1 ]; then best1=$t; fi
    else
      if [ -z "$best4" ] || [ "$(echo "$t < $best4" | bc -l)" = 1 ]; then best4=$t; fi
    fi
  done
done
printf 'best --jobs 1: %.3f s, best --jobs 4: %.3f s, speed-up %.2fx\n' "$best1" "$best4" \
  "$(echo "$best1 / $best4" | bc -l)"
