/* Export marker of libzvcontroller: the one macro that makes a name part of the controller's interface.
   Everything else in the library is hidden; exports.map lists the same names for the linker. */
#ifndef ZVCONTROLLER_EXPORT_H
#define ZVCONTROLLER_EXPORT_H

#define ZVCONTROLLER_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZVCONTROLLER_BEGIN_DECLS extern "C" {
#define ZVCONTROLLER_END_DECLS }
#else
#define ZVCONTROLLER_BEGIN_DECLS
#define ZVCONTROLLER_END_DECLS
#endif

#endif
