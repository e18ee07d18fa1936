/* libzvutil: everything the library offers, for clients that want it all. */
#ifndef ZVUTIL_H
#define ZVUTIL_H

#include "ut_endian.h"
#include "ut_error.h"
#include "ut_file.h"
#include "ut_library.h"
#include "ut_machine.h"
#include "ut_options.h"
#include "ut_records.h"
#include "ut_snapshot.h"
#include "ut_snapshot_format.h"
#include "ut_string.h"
#include "ut_thread.h"
#include "ut_timing.h"

#ifdef __cplusplus
#include "ut_snap_classes.h"
#endif

#endif
