// Write position over a caller's byte array.
#include "ByteCodeOStream.h"

ByteCodeOStream::~ByteCodeOStream() {}
