// The record classes of snapshot streams: a class with its methods, a method with its lines, the run
// information and the snapshot times. Each reads a record body from a cursor (advancing it) and
// writes one back; texts are owned heap copies, freed with the object. A class owns its method array
// and the methods in it. Reading constructors decode without bounds: callers hand them bodies that
// UT_RecordWalkNext has checked. Objects are not shared between threads; allocation failure ends the
// process (MallocFailed).
#ifndef UT_SNAP_CLASSES_H
#define UT_SNAP_CLASSES_H

#include <stdint.h>

#include "ut_records.h"
#include "zvutil_export.h"

class Snap_Class;

class ZVUTIL_EXPORT Snap_Method {
  public:
    int32_t id;
    uint16_t classId;
    char* name;
    char* signature;
    Snap_Class* snapClass;  // its class; not owned
    int16_t numberOfLines;
    int32_t firstLine;

    Snap_Method();
    Snap_Method(const unsigned char** cursor, int swap);
    ~Snap_Method();
    Snap_Method(const Snap_Method&) = delete;
    Snap_Method& operator=(const Snap_Method&) = delete;

    // A method body; 0 (nothing written) when the id does not fit a JInt.
    int write(unsigned char** cursor) const;
    // Reads the number of lines and the first line of a method-lines body (after its method id).
    void addLine(const unsigned char** cursor, int swap);
    // A whole method-lines body; 0 (nothing written) when a value does not fit.
    int writeLines(unsigned char** cursor) const;
    // Copies of name and signature, its class, lines and first line; id and class id 0.
    Snap_Method* clone() const;
    void copy(const Snap_Method& other);
    void init();
};

class ZVUTIL_EXPORT Snap_Class {
  public:
    int32_t id;  // the record carries it as an Unsigned16
    char* name;
    char* secondText;
    int32_t capacity;  // slots in methods; from the record's number of methods
    int32_t count;     // methods added
    int64_t class_key;
    int32_t class_extra;
    Snap_Method** methods;  // capacity slots, null where there is no method

    Snap_Class();
    Snap_Class(const unsigned char** cursor, int swap);
    ~Snap_Class();
    Snap_Class(const Snap_Class&) = delete;
    Snap_Class& operator=(const Snap_Class&) = delete;

    // A class body with the capacity as its number of methods; 0 (nothing written) when the id, the
    // extra word or the capacity does not fit its field.
    int write(unsigned char** cursor) const;
    // Sets the id and gives every present method, in slot order, this class id and the next method id
    // from *counter.
    void setId(int32_t newId, int32_t* counter);
    // Puts the method in the first free slot from count on (one more slot when there is none) and
    // makes this class its class.
    void add(Snap_Method* method);
    // The slot of the first present method with the same name and signature, or -1.
    int32_t find(const Snap_Method* method) const;
    // Copies of the texts, the same capacity, count, key and extra word, clones of the methods (whose
    // class is the new one); id 0.
    Snap_Class* clone() const;
    // The same into this object, whose own contents are released first.
    void copy(const Snap_Class& other);
    void init();

  private:
    __attribute__((visibility("hidden"))) void release();
};

class ZVUTIL_EXPORT Snap_RunInfo {
  public:
    char* version;
    uint32_t run_extra32;
    char* locale;
    char* name;
    uint32_t speed;
    char* os;
    uint8_t os_version;
    char* machine;
    int64_t date;
    uint16_t run_extra16;
    char* application;

    Snap_RunInfo();
    Snap_RunInfo(const unsigned char** cursor, int swap);
    ~Snap_RunInfo();
    Snap_RunInfo(const Snap_RunInfo&) = delete;
    Snap_RunInfo& operator=(const Snap_RunInfo&) = delete;

    int write(unsigned char** cursor) const;
    uint32_t getWriteLength() const;
    // One line on standard output, flushed.
    void print() const;
};

class ZVUTIL_EXPORT Snap_SnapshotTimes {
  public:
    int64_t vmStartTime;
    int64_t clearTime;
    int64_t currentTime;

    Snap_SnapshotTimes();
    Snap_SnapshotTimes(const unsigned char** cursor, int swap);
    ~Snap_SnapshotTimes();

    int write(unsigned char** cursor) const;
    uint32_t getWriteLength() const;
    void print() const;
};

#endif
