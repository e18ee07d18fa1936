#!/usr/bin/env bash
# Classes per second of `kodex instrument` (entry, exit and line calls) over every class of java.base,
# against ASM 9.4 doing the same insertion (a MethodVisitor adding the static
# calls, COMPUTE_MAXS) over the same class files, in one run. Not a test: CI never runs it.
# Both sides read every class from disk and write the result to disk.
# Needs Debian's libasm-java (/usr/share/java/asm.jar).
# Usage: bench/asm_instrument.sh [build-dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
asm=/usr/share/java/asm.jar
kodex="$build/bin/kodex"
[ -x "$kodex" ] || { echo "no $kodex: build the project first (cmake --build $build --target kodex_tool)"; exit 1; }
[ -f "$asm" ] || { echo "no $asm: apt-get install libasm-java"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$java_home/bin/jmod" extract --dir "$work/java.base" "$java_home/jmods/java.base.jmod"
classes="$work/java.base/classes"
# Every class takes part: the library must parse all of java.base, or the figures compare different work.
rejected=$({ "$kodex" check "$classes" 2>/dev/null || true; } | grep -c '\.class: ' || true)
[ "$rejected" = 0 ] || { echo "kodex check rejects $rejected classes of java.base"; exit 1; }
count=$(find "$classes" -name '*.class' | wc -l)
echo "java.base: $count class files, none rejected"

entry='rec.Recorder.enter:(Ljava/lang/String;)V'
exit_='rec.Recorder.exit:(Ljava/lang/String;)V'
line='rec.Recorder.line:(I)V'
best=""
for i in $(seq "$runs"); do
  rm -rf "$work/kodex-out"
  start=$(date +%s.%N)
  summary=$("$kodex" instrument --entry "$entry" --exit "$exit_" --line "$line" "$classes" "$work/kodex-out" 2>/dev/null | tail -1)
  end=$(date +%s.%N)
  rate=$(echo "$count / ($end - $start)" | bc -l)
  printf 'kodex run %d: %s in %.3f s: %.0f classes/s\n' "$i" "$summary" "$(echo "$end - $start" | bc -l)" "$rate"
  if [ -z "$best" ] || [ "$(echo "$rate > $best" | bc -l)" = 1 ]; then best=$rate; fi
done
printf 'kodex best: %.0f classes/s\n' "$best"

"$java_home/bin/javac" -nowarn -cp "$asm" -d "$work/asm" bench/AsmInstrument.java
asm_out=$("$java_home/bin/java" -cp "$asm:$work/asm" AsmInstrument "$classes" "$work/asm-out" "$runs")
echo "$asm_out"
asm_best=$(echo "$asm_out" | sed -n 's/^asm best: \([0-9]*\) classes\/s$/\1/p')
printf 'kodex/asm ratio: %.2f\n' "$(echo "$best / $asm_best" | bc -l)"
