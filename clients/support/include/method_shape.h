// What the probe writers need to know of one method's code before they insert anything: where lines
// start, where exception handlers begin, the returns, and how control comes back to the first
// instruction. libkodex places code inserted before the first instruction so that it runs once, on
// entry, and not on a jump back to offset 0 (a loop at the top of the method); a line probe for the
// first line must still count those jumps, so it goes after the first instruction where that is safe
// (the first instruction neither transfers control nor is skipped by a jump to the second), and
// otherwise before each plain goto back to 0. Read-only over the parsed code, on the thread that
// parsed it.
#ifndef ZVCLIENT_METHOD_SHAPE_H
#define ZVCLIENT_METHOD_SHAPE_H

#include <stdint.h>

#include <vector>

class JB_Code;
class JB_Instruction;

namespace zvclient {

struct LineStart {
    JB_Instruction* at;  // the instruction that begins the line-table entry
    int32_t line;
};

struct MethodShape {
    JB_Instruction* first = nullptr;             // the instruction at offset 0; null for an empty body
    std::vector<LineStart> lineStarts;           // in code order; a line may start more than once
    int32_t firstLine = 0, lastLine = 0;         // smallest and largest line; 0 without line data
    std::vector<JB_Instruction*> handlerStarts;  // first instruction of each distinct handler
    std::vector<JB_Instruction*> returns;
    bool jumpsToFirst = false;                  // something jumps back to offset 0
    std::vector<JB_Instruction*> gotosToFirst;  // the plain gotos among those jumps
    bool otherJumpsToFirst = false;             // conditional branches, switches or jsr to offset 0
    bool firstCarriesCodeAfter = false;         // code after the first instruction runs on every pass
};

MethodShape shapeOf(JB_Code& code);

}  // namespace zvclient

#endif
