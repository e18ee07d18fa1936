// Class rewriting in the numbered form, for the tests' and the benchmark's rewriting clients: every
// method with code calls the entry target with the method's number, which AG_ReserveMethodNumber hands
// out for it (so it must run while the agent's class-load hook delivers the class), before every return
// the exit target and at every line start the line target with the line. One class at a time
// (libkodex is single-threaded). A method that cannot take the calls keeps its code.
#ifndef ZV_TEST_NUMBERED_INSTRUMENTER_H
#define ZV_TEST_NUMBERED_INSTRUMENTER_H

#include <vector>

#include "instrument_class.h"

// targets.entry takes "(I)V"; exit "()V"; line "(I)V" or absent.
InstrumentResult instrumentClassNumbered(std::vector<char>& bytes, const InstrumentTargets& targets,
                                         std::vector<char>& out);

#endif
