/* Export marker of libzvnative: the one macro that makes a name part of the library's interface.
   Everything else in the library is hidden; exports.map lists the same names for the linker. */
#ifndef ZVNATIVE_EXPORT_H
#define ZVNATIVE_EXPORT_H

#define ZVNATIVE_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZVNATIVE_BEGIN_DECLS extern "C" {
#define ZVNATIVE_END_DECLS }
#else
#define ZVNATIVE_BEGIN_DECLS
#define ZVNATIVE_END_DECLS
#endif

#endif
