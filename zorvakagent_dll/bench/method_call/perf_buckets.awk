# Sums a flat perf report (perf report --stdio --no-children --sort dso,symbol -g none) of one run of
# the benchmark into where the time of the agent's native path goes.
/%/ {
    pct = $1; sub(/%/, "", pct)
    dso = $2
    sym = $4
    for (i = 5; i <= NF; i++) sym = sym " " $i
    if (sym ~ /JVMTI_CallerMethod|GetFrameLocation|vframe|frame::/) bucket = "frame look-up (JVMTI GetFrameLocation: JVM stack walk)"
    else if (dso == "libjvm.so") bucket = "the JVM's own work (compilers, start-up, JNI transitions)"
    else if (sym ~ /pthread_mutex|pthread_cond|UT_Mutex|UT_Cond|recursive|enterDelivery|leaveDelivery|leftDelivery/) bucket = "delivery bracket"
    else if (sym ~ /hash_t|AG_GetHashed|numberedMethod|__tls_get_addr|pthread_getspecific|UT_GetThreadLocal|createThreadLocal/) bucket = "method-record and thread-record look-ups"
    else if (dso == "libprofiler.so") bucket = "the client's dispatch (counting or timing)"
    else if (dso == "libzorvakagent.so") bucket = "the natives' own code"
    else if (dso ~ /perf-|unknown|JIT/) bucket = "JIT-compiled Java code and JNI stubs"
    else bucket = "other (" dso ")"
    total[bucket] += pct
}
END { for (b in total) printf "%7.2f%%  %s\n", total[b], b }
