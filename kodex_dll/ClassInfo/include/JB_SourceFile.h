// The SourceFile attribute of a class: a two-byte body holding the Utf8 index of the file name.
// Writes through a read attribute change the class-file bytes in place. Single-threaded.
#ifndef KODEX_JB_SOURCE_FILE_H
#define KODEX_JB_SOURCE_FILE_H

#include "JB_Attribute.h"

class ByteCodeIStream;

class KODEX_EXPORT JB_SourceFile : public JB_ClassAttribute {
  public:
    KODEX_DECLARE_HEAP(50, 10);
    static const char* const ATTRIBUTE_NAME;  // "SourceFile"
    static const uint32_t ATTRIBUTE_LENGTH = 2;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    // parsed false makes a fresh attribute (name, length 2, a body from the class model's buffer).
    void reinitialize(JB_ConstantPool* p, JB_ClassInfo* cls, bool parsed);
    uint16_t getSourceFileIndex() const;
    const char* getSourceFileName() const;
    // Refuses (error -1, nothing changed) an index that does not lead to a Utf8 entry.
    void setSourceFileIndex(uint16_t index);
    void setSourceFileName(const char* name);
};

KODEX_EXPORT bool nextIsSourceFile(ByteCodeIStream& in, const JB_ConstantPool& pool);

#endif
