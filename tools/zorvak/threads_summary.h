// The threads part of zorvak run's summary: the most contended monitors, each with where it was
// contended and the threads that blocked on it, and the threads that were blocked or waited longest.
// A pure function over a read thread report.
#ifndef ZORVAK_THREADS_SUMMARY_H
#define ZORVAK_THREADS_SUMMARY_H

#include <string>

#include "thread_report.h"

std::string summarizeThreads(const zvthreads::ThreadReport& report, size_t monitors = 5);

#endif
