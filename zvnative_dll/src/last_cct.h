// The call-context tree most recently handed out by FileReader.addressOfCCT, which the tree accessors
// that take only a node index read. Unguarded: the viewer calls from one thread.
#ifndef ZVNATIVE_LAST_CCT_H
#define ZVNATIVE_LAST_CCT_H

#include <stdint.h>

namespace zvnative {

void setLastCCT(int32_t reference);
int32_t lastCCT();

}  // namespace zvnative

#endif
