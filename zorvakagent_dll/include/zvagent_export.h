/* Export marker of libzorvakagent: the one macro that makes a name part of the agent's interface.
   Everything else in the library is hidden; exports.map lists the same names for the linker. */
#ifndef ZVAGENT_EXPORT_H
#define ZVAGENT_EXPORT_H

#define ZVAGENT_EXPORT __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZVAGENT_BEGIN_DECLS extern "C" {
#define ZVAGENT_END_DECLS }
#else
#define ZVAGENT_BEGIN_DECLS
#define ZVAGENT_END_DECLS
#endif

#endif
