// What a class file looks like after the library's attribute move: in every attribute list the
// attribute the library interprets (SourceFile of the class, ConstantValue of a field, Code of a
// method) comes first. Written independently of libkodex so that roundtrip can tell a moved
// attribute from any other difference.
#ifndef KODEX_TOOL_ATTRIBUTE_ORDER_H
#define KODEX_TOOL_ATTRIBUTE_ORDER_H

#include <vector>

// Fills out with the input reordered that way. False when the input is not a walkable class
// file (then out is unspecified).
bool reorderInterpretedAttributes(const std::vector<char>& in, std::vector<char>& out);

#endif
