#!/usr/bin/env bash
# Classes per second of `kodex roundtrip` over java.base against ASM 9.4 doing ClassReader -> ClassWriter
# (twice, with the same comparisons) over the same class files, in one run. Not a test: CI never runs it.
# Usage: bench/asm_roundtrip.sh [build-dir] [runs]
source "$(dirname "$0")/java_base_bench.sh"

time_kodex_runs ":" -- roundtrip --strict "$classes"
run_asm bench/AsmRoundTrip.java "$classes" "$runs"
