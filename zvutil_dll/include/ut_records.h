/* Snapshot records: the field encodings of record streams (ut_snapshot_format.h), the writers of
   record bodies with their length functions, the decoders, and a bounded walk over a stream.
   Writers advance a cursor (a pointer to the write pointer) past what they wrote; the caller writes the
   tag byte first and guarantees room for the length function's answer. Decoders read without bounds:
   a reader of outside bytes walks the stream with UT_RecordWalkNext, which checks that a whole record
   lies in its section before anything decodes it. Stateless but for the last-error text; safe from
   any thread that owns its buffers. */
#ifndef UT_RECORDS_H
#define UT_RECORDS_H

#include <stddef.h>
#include <stdint.h>

#include "ut_endian.h"
#include "ut_snapshot_format.h"
#include "zvutil_export.h"

ZVUTIL_BEGIN_DECLS

/* Field writers: the number of bytes written, or 0 (nothing written, last-error text set) for a value
   the encoding cannot carry. */
ZVUTIL_EXPORT int UT_WriteJShort(unsigned char* buffer, int32_t value);
ZVUTIL_EXPORT int UT_WriteJInt(unsigned char* buffer, int32_t value);
ZVUTIL_EXPORT int UT_WriteJTime(unsigned char* buffer, int64_t value);
ZVUTIL_EXPORT int UT_WriteString(unsigned char* buffer, const char* text);

/* Decoders; *length gets the bytes consumed. swap selects the order of the 16- and 32-bit pieces:
   readers pass UT_RECORD_SWAP, which makes them little-endian on any machine. */
#define UT_RECORD_SWAP (UT_GetEndian() == 0)
ZVUTIL_EXPORT int32_t UT_ConvertJShort(const unsigned char* buffer, int* length);
ZVUTIL_EXPORT int32_t UT_ConvertJInt(const unsigned char* buffer, int swap, int* length);
ZVUTIL_EXPORT int64_t UT_ConvertJTime(const unsigned char* buffer, int swap, int* length);
/* A new NUL-terminated heap text of n + 1 bytes, the caller's to free. */
ZVUTIL_EXPORT char* UT_ConvertString(const unsigned char* buffer, int swap, int* length);

/* Record bodies. Each writer returns 1, or 0 (nothing written, cursor unchanged) when a value does not
   fit its field; each length function gives the most bytes its writer produces. */
ZVUTIL_EXPORT int UT_SnapWriteClass(unsigned char** cursor, int32_t classId, int64_t classKey,
                                    const char* name, const char* secondText, int32_t numberOfMethods);
ZVUTIL_EXPORT uint32_t UT_SnapGetWriteClassLength(const char* name, const char* secondText);
ZVUTIL_EXPORT int UT_SnapWriteMethod(unsigned char** cursor, int32_t methodId, int32_t classId,
                                     const char* name, const char* signature);
ZVUTIL_EXPORT uint32_t UT_SnapGetWriteMethodLength(const char* name, const char* signature);
ZVUTIL_EXPORT int UT_SnapWriteMethodLines(unsigned char** cursor, int32_t methodId, int32_t numberOfLines,
                                          int32_t firstLine);
ZVUTIL_EXPORT uint32_t UT_SnapGetWriteMethodLinesLength(void);
/* A clear time of 0 is written as the start time. At most 24 bytes. */
ZVUTIL_EXPORT int UT_SnapWriteTimes(unsigned char** cursor, int64_t start, int64_t clear, int64_t current);
/* The notice's name, its byte value and the wall-clock milliseconds now. */
ZVUTIL_EXPORT int UT_SnapWriteSnapshotBroad(unsigned char** cursor, const char* name, int32_t value);
ZVUTIL_EXPORT uint32_t UT_SnapGetWriteSnapshotBroadLength(const char* name);

/* The body of a tagged record, field by field (UT_RECORDS). */
typedef struct UT_RecordField {
    int encoding; /* UT_FIELD_... */
    const char* name;
} UT_RecordField;

typedef struct UT_RecordLayout {
    int tag;
    const char* name;
    int fieldCount;
    const UT_RecordField* fields;
} UT_RecordLayout;

/* The layout of a tag's body, or null for a tag no stream holds. */
ZVUTIL_EXPORT const UT_RecordLayout* UT_GetRecordLayout(int tag);

/* A walk over one record-stream section. */
typedef struct UT_RecordWalk {
    const unsigned char* start; /* the section's first byte */
    const unsigned char* next;  /* the next record's tag */
    const unsigned char* end;   /* one past the section's last byte */
    int broken;                 /* set once a record did not fit or had an unknown tag */
} UT_RecordWalk;

#define UT_RECORD_NONE_LEFT (-1) /* no bytes left */
#define UT_RECORD_BROKEN (-2)    /* the walk ended at a record that runs past the section or is unknown */

ZVUTIL_EXPORT void UT_RecordWalkStart(UT_RecordWalk* walk, const void* section, size_t size);
/* The next record's tag (0 to 255), with *body and *bodySize set, once the whole record is known to
   lie in the section; the walk moves past it. UT_RECORD_NONE_LEFT at the section's end;
   UT_RECORD_BROKEN, with the last-error text naming the record and its offset, for a record that runs
   past the end or carries an unknown tag: that ends the walk, as the end of the stream. End tags are
   returned like any record; the caller decides whether to go on. */
ZVUTIL_EXPORT int UT_RecordWalkNext(UT_RecordWalk* walk, const unsigned char** body, size_t* bodySize);

ZVUTIL_END_DECLS

#endif
