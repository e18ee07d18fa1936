/* Export marker of libzvutil: the one macro that makes a name part of the library's interface.
   Everything else in the library is hidden; exports.map lists the same names for the linker. */
#ifndef ZVUTIL_EXPORT_H
#define ZVUTIL_EXPORT_H

#define ZVUTIL_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZVUTIL_BEGIN_DECLS extern "C" {
#define ZVUTIL_END_DECLS }
#else
#define ZVUTIL_BEGIN_DECLS
#define ZVUTIL_END_DECLS
#endif

#endif
