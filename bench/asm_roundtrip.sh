#!/usr/bin/env bash
# Classes per second of `kodex roundtrip` over java.base against ASM 9.4 doing ClassReader -> ClassWriter
# (twice, with the same comparisons) over the same class files, in one run. Not a test: CI never runs it.
# Needs Debian's libasm-java, installed by hand: apt-get install libasm-java.
# Usage: bench/asm_roundtrip.sh [build-dir] [runs]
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
count=$(find "$classes" -name '*.class' | wc -l)
echo "java.base: $count class files"

best=""
for i in $(seq "$runs"); do
  start=$(date +%s.%N)
  summary=$("$kodex" roundtrip --strict "$classes" 2>/dev/null | tail -1) || { echo "kodex roundtrip: $summary"; exit 1; }
  end=$(date +%s.%N)
  rate=$(echo "$count / ($end - $start)" | bc -l)
  printf 'kodex run %d: %s in %.3f s: %.0f classes/s\n' "$i" "$summary" "$(echo "$end - $start" | bc -l)" "$rate"
  if [ -z "$best" ] || [ "$(echo "$rate > $best" | bc -l)" = 1 ]; then best=$rate; fi
done
printf 'kodex best: %.0f classes/s\n' "$best"

"$java_home/bin/javac" -nowarn -cp "$asm" -d "$work/asm" bench/AsmRoundTrip.java
asm_out=$("$java_home/bin/java" -cp "$asm:$work/asm" AsmRoundTrip "$classes" "$runs")
echo "$asm_out"
asm_best=$(echo "$asm_out" | sed -n 's/^asm best: \([0-9]*\) classes\/s$/\1/p')
printf 'kodex/asm ratio: %.2f\n' "$(echo "$best / $asm_best" | bc -l)"
