/* The byte layout of snapshot files, defined here once for every reader and writer.

   A snapshot file is a header, a table of section entries and the sections' data:

     offset 0                 UT_SnapshotHeader (24 bytes), in the writer's byte order, which the
                              stored magic reveals
     offset 24                number_sections UT_SectionEntry records (36 bytes each); each entry
                              names the byte order of its own fields and of its section's tables
     offset 60 + 36n, to 8    the first section (this library's writers; one entry's worth of space
                              more than header and table need); each next section starts at the
                              previous one's offset plus its size rounded up to 8, the gap zeroed
     end                      the last section's offset plus its size rounded up to 8

   Readers never assume that layout: they go by each entry's offset_tab and size_tab.

   Record-stream sections (types 1, 2 and 15) are a sequence of records, each a tag byte and a body.
   Their multi-byte fields are little-endian whatever the entry's endian says (the writers set it to
   0). Field encodings:
     Byte        1 byte
     Unsigned16  2 bytes, little-endian
     Unsigned32  4 bytes, little-endian
     JShort      -1 and 0..127: 1 byte (the low 8 bits); 128..32511: 2 bytes, (v >> 8) | 0x80, then
                 v & 0xFF. A first byte that is below -1 as a signed byte starts the 2-byte form
     JInt        -1 and 0..32767: 2 bytes, the low 16 bits little-endian; 32768..0x7FFEFFFF: 4 bytes,
                 (v >> 16) | 0x8000 little-endian, then v & 0xFFFF little-endian. First 16 bits below
                 -1 as a signed value start the 4-byte form
     JTime       0..2^31-1: 4 bytes little-endian; up to 2^63-1: 8 bytes, (v >> 32) | 0x80000000
                 little-endian, then the low 32 bits little-endian; a negative time is written as 0
     String      Unsigned16 length n, then n bytes, no terminator; null is length 0, a longer text
                 than 65534 bytes is cut to 65534
   The 2-byte JShort form cannot carry 32512..32767, nor the 4-byte JInt form 0x7FFF0000..0x7FFFFFFF:
   their first byte or word would read as -1. Writers refuse those values.
   Record bodies are listed field by field below (UT_RECORDS). */
#ifndef UT_SNAPSHOT_FORMAT_H
#define UT_SNAPSHOT_FORMAT_H

#include <stdint.h>

#define UT_SNAPSHOT_MAGIC 0xCABE6DFEu
#define UT_SNAPSHOT_IDENTIFIER 2u      /* format generation this library writes */
#define UT_SNAPSHOT_IDENTIFIER_MASK 3u /* the generations the viewer and the merge read */

typedef struct UT_SnapshotHeader {
    uint32_t zorvak_magic;    /* 0   UT_SNAPSHOT_MAGIC in the header's byte order */
    uint32_t identifier;      /* 4   format generation bits */
    uint32_t time;            /* 8   written as 0 */
    uint32_t size;            /* 12  sum of every section's size_tab */
    uint32_t number_sections; /* 16  entries in the table */
    uint32_t reserved;        /* 20  entries filled when the header was built (= number_sections) */
} UT_SnapshotHeader;

#define UT_SECTION_NAME_SIZE 12

typedef struct UT_SectionEntry {
    uint32_t endian;                 /* 0   0: big-endian; other values (1 as written): little-endian */
    uint32_t type;                   /* 4   section type, below */
    uint32_t version;                /* 8   section format version; written as 1 */
    uint32_t offset_tab;             /* 12  the data's offset from the start of the file */
    uint32_t size_tab;               /* 16  the data's length, padding excluded */
    char name[UT_SECTION_NAME_SIZE]; /* 20  NUL-padded; a 12-character name has no terminator */
    uint32_t spare;                  /* 32  0 in the file */
} UT_SectionEntry;
/* The endian, type, version, offset_tab and size_tab words are in the entry's own byte order. */

#define UT_SNAPSHOT_HEADER_SIZE 24
#define UT_SECTION_ENTRY_SIZE 36
#define UT_SECTION_ALIGNMENT 8
/* The first section's offset in a file of n sections, as this library lays it out. */
#define UT_FIRST_SECTION_OFFSET(n) \
    ((UT_SNAPSHOT_HEADER_SIZE + UT_SECTION_ENTRY_SIZE * ((uint64_t)(n) + 1) + 7) & ~(uint64_t)7)

/* Section types known to this library (heap snapshots use further ones, named by the viewer). */
enum {
    UT_SECTION_SYMBOL_TABLE = 1, /* "SymbolTable": record stream of classes, methods, run information */
    UT_SECTION_LINE_INFO = 2,    /* "Line Info": record stream of line data */
    UT_SECTION_CCT_NODE = 3,     /* "CCT Node": call-context tree table */
    UT_SECTION_VIEWER_INFO = 4,  /* "Viewer Info": the viewer's bytes; may grow; always last */
    UT_SECTION_METHOD_DATA = 15  /* "Method Data": record stream of per-method data */
};

#define UT_SECTION_NAME_SYMBOL_TABLE "SymbolTable"
#define UT_SECTION_NAME_LINE_INFO "Line Info"
#define UT_SECTION_NAME_CCT_NODE "CCT Node"
#define UT_SECTION_NAME_VIEWER_INFO "Viewer Info"
#define UT_SECTION_NAME_METHOD_DATA "Method Data"

/* Snapshot kinds (UT_GrabFile, UT_createSnapshot). */
enum {
    UT_SNAPSHOT_CCT = 1,     /* ".zvp", with a "CCT Node" section */
    UT_SNAPSHOT_HEAP = 2,    /* ".zvh" */
    UT_SNAPSHOT_COVERAGE = 3 /* ".zvc"; every other kind is a profile, ".zvp" */
};

/* Record tags: each record of a stream is its tag byte, then its body. */
enum {
    UT_TAG_RUN_INFO = 39,       /* run information (symbol table) */
    UT_TAG_SNAPSHOT_TIMES = 55, /* snapshot times (symbol table) */
    UT_TAG_CLASS = 26,          /* class (symbol table) */
    UT_TAG_METHOD = 17,         /* method (symbol table) */
    UT_TAG_METHOD_LINES = 29,   /* method lines, after its method (symbol table) */
    UT_TAG_SYMBOL_TABLE_END = 44,
    UT_TAG_METHOD_COUNT = 51, /* method count (method data) */
    UT_TAG_METHOD_DATA_END = 52,
    UT_TAG_LINE_COUNT = 30, /* line count (line information) */
    UT_TAG_LINE_INFO_END = 45,
    UT_TAG_STREAM_END = 40 /* ends any stream (recognised by readers) */
};

/* Field encodings of record bodies, as above. */
enum {
    UT_FIELD_BYTE = 1,
    UT_FIELD_UNSIGNED16,
    UT_FIELD_UNSIGNED32,
    UT_FIELD_JSHORT,
    UT_FIELD_JINT,
    UT_FIELD_JTIME,
    UT_FIELD_STRING
};

/* Record bodies, field by field in stream order: F(encoding, field name). */
/* clang-format off */
#define UT_RECORD_RUN_INFO(F) \
    F(STRING, version) F(UNSIGNED32, run_extra32) F(STRING, locale) F(STRING, name) F(UNSIGNED32, speed) \
    F(STRING, os) F(BYTE, os_version) F(STRING, machine) F(JTIME, date) F(UNSIGNED16, run_extra16) \
    F(STRING, application)
#define UT_RECORD_SNAPSHOT_TIMES(F) F(JTIME, vmStartTime) F(JTIME, clearTime) F(JTIME, currentTime)
#define UT_RECORD_CLASS(F) \
    F(UNSIGNED16, class_id) F(JTIME, class_key) F(STRING, class_name) F(STRING, second_class_text) \
    F(JINT, class_extra) F(JSHORT, methods)
#define UT_RECORD_METHOD(F) F(JINT, method_id) F(UNSIGNED16, class_id) F(STRING, name) F(STRING, signature)
#define UT_RECORD_METHOD_LINES(F) F(JINT, method_id) F(JSHORT, lines) F(JINT, first_line)
#define UT_RECORD_METHOD_COUNT(F) F(JINT, method_id) F(JINT, count)
#define UT_RECORD_LINE_COUNT(F) F(JINT, method_id) F(JSHORT, line_index) F(JINT, count)
#define UT_RECORD_NONE(F)
/* The snapshot notice that client libraries write (UT_SnapWriteSnapshotBroad); it has no tag of
   its own in the streams above. */
#define UT_RECORD_SNAPSHOT_NOTICE(F) F(STRING, name) F(BYTE, value) F(JTIME, time)

/* Every tagged record: R(tag, name, body). */
#define UT_RECORDS(R) \
    R(UT_TAG_RUN_INFO, "run-info", UT_RECORD_RUN_INFO) \
    R(UT_TAG_SNAPSHOT_TIMES, "times", UT_RECORD_SNAPSHOT_TIMES) \
    R(UT_TAG_CLASS, "class", UT_RECORD_CLASS) \
    R(UT_TAG_METHOD, "method", UT_RECORD_METHOD) \
    R(UT_TAG_METHOD_LINES, "method-lines", UT_RECORD_METHOD_LINES) \
    R(UT_TAG_SYMBOL_TABLE_END, "symbol-table-end", UT_RECORD_NONE) \
    R(UT_TAG_METHOD_COUNT, "method-count", UT_RECORD_METHOD_COUNT) \
    R(UT_TAG_METHOD_DATA_END, "method-data-end", UT_RECORD_NONE) \
    R(UT_TAG_LINE_COUNT, "line-count", UT_RECORD_LINE_COUNT) \
    R(UT_TAG_LINE_INFO_END, "line-info-end", UT_RECORD_NONE) \
    R(UT_TAG_STREAM_END, "stream-end", UT_RECORD_NONE)
/* clang-format on */

/* The call-context tree section (type 3): a header, then nodes 0 to N, node i at
   UT_CCT_HEADER_SIZE + UT_CCT_NODE_SIZE * i; node 0 exists but index 0 means "none" in every link.
   Its multi-byte words are in the byte order the section's entry names. Links, method id and calls
   are 24-bit: a 16-bit word and a separate high byte. Times are 48-bit: with UT_CCT_TIME_SCALED set,
   the other 47 bits count thousands. Memory amounts are 24-bit: with UT_CCT_MEMORY_SCALED set, the
   other 23 bits count thousands. A method id of UT_CCT_NO_METHOD reads as 0. */
enum {
    UT_CCT_FLAGS = 0,        /* header: bit 0 is the dirty flag */
    UT_CCT_NUM_NODES = 4,    /* header: N, the highest node index */
    UT_CCT_ROOT_NODE = 8,    /* header: the root's index */
    UT_CCT_FOCUS_DEPTH = 12, /* header */
    UT_CCT_HEADER_SIZE = 16,
    UT_CCT_NODE_SIZE = 36,

    UT_CCT_SELF_TIME_LOW = 0,     /* 4 bytes */
    UT_CCT_SELF_TIME_HIGH = 4,    /* 2 */
    UT_CCT_HIER_TIME_HIGH = 6,    /* 2 */
    UT_CCT_HIER_TIME_LOW = 8,     /* 4 */
    UT_CCT_SELF_MEMORY_LOW = 12,  /* 2 */
    UT_CCT_SELF_MEMORY_HIGH = 14, /* 1 */
    UT_CCT_HIER_MEMORY_HIGH = 15, /* 1 */
    UT_CCT_HIER_MEMORY_LOW = 16,  /* 2 */
    UT_CCT_METHOD_LOW = 18,       /* 2 */
    UT_CCT_METHOD_HIGH = 20,      /* 1 */
    UT_CCT_PARENT_HIGH = 21,      /* 1 */
    UT_CCT_PARENT_LOW = 22,       /* 2 */
    UT_CCT_FIRST_CHILD_LOW = 24,  /* 2: first child, or a recursive node's earlier node of its method */
    UT_CCT_FIRST_CHILD_HIGH = 26, /* 1 */
    UT_CCT_SIBLING_HIGH = 27,     /* 1 */
    UT_CCT_SIBLING_LOW = 28,      /* 2 */
    UT_CCT_CALLS_LOW = 30,        /* 2 */
    UT_CCT_CALLS_HIGH = 32,       /* 1 */
    UT_CCT_FOCUS_MARK = 33,       /* 1 */
    UT_CCT_RECURSIVE = 34         /* 1: non-zero for a recursive call; byte 35 is not read */
};
#define UT_CCT_DIRTY_FLAG 1u
#define UT_CCT_NO_METHOD 0xFFFFFFu
#define UT_CCT_LARGEST_24 0xFFFFFFu
#define UT_CCT_TIME_SCALED ((uint64_t)1 << 47)
#define UT_CCT_MEMORY_SCALED ((uint32_t)1 << 23)

#define UT_JSHORT_MAX 32511
#define UT_JINT_MAX 0x7FFEFFFF
#define UT_STRING_MAX 65534

#ifdef __cplusplus
static_assert(sizeof(UT_SnapshotHeader) == UT_SNAPSHOT_HEADER_SIZE, "header layout");
static_assert(sizeof(UT_SectionEntry) == UT_SECTION_ENTRY_SIZE, "section entry layout");
#else
_Static_assert(sizeof(UT_SnapshotHeader) == UT_SNAPSHOT_HEADER_SIZE, "header layout");
_Static_assert(sizeof(UT_SectionEntry) == UT_SECTION_ENTRY_SIZE, "section entry layout");
#endif

#endif
