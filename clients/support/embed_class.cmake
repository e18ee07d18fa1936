# Writes OUTPUT, a C++ source that holds the bytes of the class file CLASS as SYMBOL (an array) and
# SYMBOL_size. Run with cmake -P.
file(READ ${CLASS} bytes HEX)
string(LENGTH "${bytes}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
string(REGEX REPLACE "(0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f],0x[0-9a-f][0-9a-f])" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${CLASS}; do not edit.\n#include <stddef.h>\n\nextern const unsigned char ${SYMBOL}[] = {\n    ${bytes}\n};\nextern const size_t ${SYMBOL}_size = ${size};\n")
