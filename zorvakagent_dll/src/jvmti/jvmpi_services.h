// The functions of the JVMPI interface table, served over JVMTI and JNI by the provider.
// Each is safe on any VM thread; the table itself is filled once, before the profiler sees it.
#ifndef ZV_JVMPI_SERVICES_H
#define ZV_JVMPI_SERVICES_H

#include "jvmpi.h"

void FillJvmpiTable(JVMPI_Interface* table);

#endif
