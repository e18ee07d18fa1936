/* libzvnative's plain entry points beside its JNI functions: byte-order conversion of the tree and heap
   sections, the heap accessors over the snapshot that HMHeapDump.resetFileInfo selected, and the coverage
   merge. Every address here points into a mapped section; every index is checked against its section
   before it is read. Like the JNI functions, they are called from one thread at a time. */
#ifndef ZVNATIVE_H
#define ZVNATIVE_H

#include <stdint.h>

#include "zvnative_export.h"

ZVNATIVE_BEGIN_DECLS

/* Brings a foreign call-context tree of size bytes to the machine's order in place: the header words,
   then the words of nodes 0 to N. 0, with nothing changed, when N is below the root index or the
   section cannot hold nodes 0 to N; else 1. */
ZVNATIVE_EXPORT int CCTConvertEndian(void* cct, int32_t size);
/* Byte-swaps every complete 32-bit word of a section of size bytes. Returns 1. */
ZVNATIVE_EXPORT int heapSectionConvertEndian(void* words, int32_t size);
/* Converts the heap section of that type at data (its address in the open file) when its entry is
   foreign, and marks the entry converted; 1, or 0 with "Error during heap section conversion". */
ZVNATIVE_EXPORT int heapCheckConvertEndian(int fileid, int32_t type, void* data);

/* Heap accessors. Element and sequence positions are checked: an element outside its table gives null,
   a sequence position outside its section gives -1 (0 is a null reference). */
ZVNATIVE_EXPORT void* getObjectCellFromObjectTable(int32_t index);
ZVNATIVE_EXPORT int32_t getTotalNbrCellsObjectTable(void);
ZVNATIVE_EXPORT int32_t getObjectIDFromInstanceTable(int32_t start, int32_t position);
ZVNATIVE_EXPORT int32_t getObjectIDFromReferenceTable(int32_t start, int32_t position);
ZVNATIVE_EXPORT int32_t getObjectIDFromReferrerTable(int32_t start, int32_t position);
ZVNATIVE_EXPORT int32_t getFrameIDFromFrameSequenceTable(int32_t start, int32_t position);
ZVNATIVE_EXPORT void* getTraceFromStackTable(int32_t index);
ZVNATIVE_EXPORT void* getFrameFromFrameTable(int32_t index);
/* The static fields of a class: count and offset into the field symbols; 0 when the class index is below
   10 or outside the field table, else 1. */
ZVNATIVE_EXPORT int getStaticsFromFieldTable(int32_t classIndex, int32_t* count, int32_t* offset);
/* The class's own instance fields and its superclass link (word 4 of its element); a class index below 10
   gives a count of 0. 0 when the class is outside the field table, else 1. */
ZVNATIVE_EXPORT int getDirectsFromFieldTable(int32_t classIndex, int32_t* count, int32_t* offset,
                                             int32_t* superclass);
/* Instance fields of the field-table element and all its superclasses; -1 when the chain leaves the
   table or loops. */
ZVNATIVE_EXPORT int32_t getTotalNbrFields(int32_t element);

/* Merges the coverage snapshots at the count paths (each tried with ".zvc" appended when it names no
   file) into a new coverage snapshot named after output (null: a default name), never overwriting a
   file. The written file's path (valid until the next snapshot name is composed), or null with the
   last-error text saying why; nothing is written then. */
ZVNATIVE_EXPORT const char* MergeSnapshots(const char* const* paths, int count, const char* output);

ZVNATIVE_END_DECLS

#endif
