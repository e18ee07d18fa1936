package com.vdx.zorvak.coverage;

/**
 * The coverage client's side in the VM. The client defines this class in the boot loader, so that
 * rewritten classes of every loader reach it, and registers its natives.
 *
 * <p>Array probes: each thread counts into arrays of its own, one per rewritten class, so counts stay
 * exact however many threads run a line, with plain increments and no lock. A probe asks for the
 * calling thread's array of its class; a small cache of (thread, array) pairs per class answers most
 * asks with a few loads, and a miss looks the array up in the thread's own table (making it on first
 * use and handing it to the client, which reads it at snapshot time).
 *
 * <p>Native probes: the handler of a rewritten method reports that its frame is the current one again
 * after an exception, so the client's call stack for line events drops the frames that were unwound.
 */
public final class CoverageCounters {
    private static final int STRIPES = 8; // cache entries per class, picked by thread id

    // Grown under the class lock; read without it, and without a barrier, so that a probe in a hot loop
    // does not keep the compiler from moving the loop's own loads: a stale array or a missing entry only
    // sends the probe to the slow path. Entries (instances of this class, so that the client defines one
    // class only) are immutable with final fields, so a racing reader sees a whole entry of some thread,
    // and checks its owner, or none.
    private static CoverageCounters[] cache = new CoverageCounters[STRIPES * 64];
    private static final ThreadLocal<long[][]> tables = new ThreadLocal<>();

    private final Thread owner;
    private final long[] counts;

    private CoverageCounters(Thread owner, long[] counts) {
        this.owner = owner;
        this.counts = counts;
    }

    /** The calling thread's counters of the class with this slot, of size counters. */
    public static long[] counters(int slot, int size) {
        Thread self = Thread.currentThread();
        int at = slot * STRIPES + ((int) self.getId() & (STRIPES - 1));
        CoverageCounters[] owned = cache;
        if (at < owned.length) {
            CoverageCounters entry = owned[at];
            if (entry != null && entry.owner == self) return entry.counts;
        }
        return miss(slot, size, self, at);
    }

    private static long[] miss(int slot, int size, Thread self, int at) {
        long[][] mine = tables.get();
        if (mine == null || mine.length <= slot) {
            long[][] grown = new long[Math.max(slot + 1, mine == null ? 16 : mine.length * 2)][];
            if (mine != null) System.arraycopy(mine, 0, grown, 0, mine.length);
            mine = grown;
            tables.set(mine);
        }
        long[] counts = mine[slot];
        if (counts == null) {
            counts = new long[size];
            mine[slot] = counts;
            register(slot, counts);
        }
        synchronized (CoverageCounters.class) {
            CoverageCounters[] owned = cache;
            if (at >= owned.length) {
                CoverageCounters[] grown = new CoverageCounters[Math.max(at + 1, owned.length * 2)];
                System.arraycopy(owned, 0, grown, 0, owned.length);
                owned = grown;
            }
            owned[at] = new CoverageCounters(self, counts);
            cache = owned;
        }
        return counts;
    }

    /** Hands the client a new array of counters of one class, for its snapshots. */
    private static native void register(int slot, long[] counts);

    /** An exception handler of the rewritten method with this client number starts. */
    public static native void caught(int method);
}
