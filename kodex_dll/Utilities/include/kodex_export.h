/* Export marker of libkodex: the one macro that makes a name part of the library's interface.
   Everything else in the library is hidden; exports.map lists the same names for the linker. */
#ifndef KODEX_EXPORT_H
#define KODEX_EXPORT_H

#define KODEX_EXPORT __attribute__((visibility("default")))

#endif
