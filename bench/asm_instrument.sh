#!/usr/bin/env bash
# Classes per second of `kodex instrument` (entry, exit and line calls) over every class of java.base,
# against ASM 9.4 doing the same insertion (a MethodVisitor adding the static
# calls, COMPUTE_MAXS) over the same class files, in one run. Not a test: CI never runs it.
# Both sides read every class from disk and write the result to disk. Then the peak resident memory of
# one kodex run beside that of the ASM side's JVM doing one pass.
# Usage: bench/asm_instrument.sh [build-dir] [runs]
source "$(dirname "$0")/java_base_bench.sh"

entry='rec.Recorder.enter:(Ljava/lang/String;)V'
exit_='rec.Recorder.exit:(Ljava/lang/String;)V'
line='rec.Recorder.line:(I)V'
time_kodex_runs 'rm -rf "$work/kodex-out"' -- \
  instrument --entry "$entry" --exit "$exit_" --line "$line" "$classes" "$work/kodex-out"
run_asm bench/AsmInstrument.java "$classes" "$work/asm-out" "$runs"
rm -rf "$work/kodex-out" "$work/asm-out"
peak_rss "kodex instrument" "$kodex" instrument --entry "$entry" --exit "$exit_" --line "$line" "$classes" \
  "$work/kodex-out"
peak_rss "asm (JVM, one pass)" "$java_home/bin/java" -cp "$asm:$work/asm" AsmInstrument "$classes" "$work/asm-out" 1
