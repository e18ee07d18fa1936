// A memory barrier on every running thread of the process at once, for protocols whose hot side
// must not pay for a fence: the rare side calls processBarrier() between its store and its loads, and
// the hot side needs only a compiler barrier between its own. Platform code in src/unix.
// Thread-safety: any thread; processBarrierInit once before the first processBarrier.
#ifndef ZV_PROCESS_BARRIER_H
#define ZV_PROCESS_BARRIER_H

// Prepares the barrier; false when this system has none (the hot side must then fence itself).
bool processBarrierInit();
// Returns once every thread of the process has passed a full memory barrier.
void processBarrier();

#endif
