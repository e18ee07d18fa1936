# Shared part of the java.base benchmarks against ASM 9.4: sourced, not run.
# Sets build, runs, java_home, asm, kodex, work, classes and count; extracts java.base into $work and
# refuses to go on unless kodex reads every class, or the two sides would compare different work.
# Needs Debian's libasm-java (/usr/share/java/asm.jar), installed by hand: CI never runs the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-5}
java_home=${JAVA_HOME:-/usr/lib/jvm/java-17-openjdk-amd64}
asm=/usr/share/java/asm.jar
kodex="$build/bin/kodex"
[ -x "$kodex" ] || { echo "no $kodex: build the project first (cmake --build $build --target kodex_tool)"; exit 1; }
[ -f "$asm" ] || { echo "no $asm: apt-get install libasm-java"; exit 1; }

# In memory where the machine has it: both sides write 6,400 files a run, and the disk's write-back
# then decides the figures (later passes slow down as dirty pages pile up), not the rewriting.
tmp_root=${ZV_BENCH_TMP:-/tmp}
[ -z "${ZV_BENCH_TMP:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ] && tmp_root=/dev/shm
work=$(mktemp -d -p "$tmp_root")
trap 'rm -rf "$work"' EXIT
"$java_home/bin/jmod" extract --dir "$work/java.base" "$java_home/jmods/java.base.jmod"
classes="$work/java.base/classes"
rejected=$({ "$kodex" check "$classes" 2>/dev/null || true; } | grep -c '\.class: ' || true)
[ "$rejected" = 0 ] || { echo "kodex check rejects $rejected classes of java.base"; exit 1; }
count=$(find "$classes" -name '*.class' | wc -l)
echo "java.base: $count class files, none rejected"

# time_kodex_runs SETUP-COMMAND -- KODEX-ARGS...: best classes/s of $runs runs into $best.
time_kodex_runs() {
  local setup=$1; shift 2
  best=""
  for i in $(seq "$runs"); do
    eval "$setup"
    local start end rate summary
    start=$(date +%s.%N)
    summary=$("$kodex" "$@" 2>/dev/null | tail -1) || { echo "kodex $1: $summary"; exit 1; }
    end=$(date +%s.%N)
    rate=$(echo "$count / ($end - $start)" | bc -l)
    printf 'kodex run %d: %s in %.3f s: %.0f classes/s\n' "$i" "$summary" "$(echo "$end - $start" | bc -l)" "$rate"
    if [ -z "$best" ] || [ "$(echo "$rate > $best" | bc -l)" = 1 ]; then best=$rate; fi
  done
  printf 'kodex best: %.0f classes/s\n' "$best"
}

# run_asm JAVA-SOURCE MAIN-ARGS...: compiles and runs the ASM side, then prints the ratio to $best.
run_asm() {
  local source=$1; shift
  local main
  main=$(basename "$source" .java)
  "$java_home/bin/javac" -nowarn -cp "$asm" -d "$work/asm" "$source"
  local asm_out asm_best
  asm_out=$("$java_home/bin/java" -cp "$asm:$work/asm" "$main" "$@")
  echo "$asm_out"
  asm_best=$(echo "$asm_out" | sed -n 's/^asm best: \([0-9]*\) classes\/s$/\1/p')
  printf 'kodex/asm ratio: %.2f\n' "$(echo "$best / $asm_best" | bc -l)"
}

# peak_rss LABEL COMMAND...: runs the command once and prints its peak resident memory (GNU time's %M).
peak_rss() {
  local label=$1; shift
  if [ ! -x /usr/bin/time ]; then echo "$label: no /usr/bin/time, peak memory not measured"; return; fi
  /usr/bin/time -o "$work/rss" -f '%M' "$@" > /dev/null 2>&1 || { echo "$label: the run failed"; exit 1; }
  printf '%s peak resident memory: %d KB\n' "$label" "$(tail -1 "$work/rss")"
}
