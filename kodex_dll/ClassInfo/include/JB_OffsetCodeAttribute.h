// Code attributes that hold code offsets (stack-map frames, local-variable scopes): kept as read until
// their method's body is rebuilt, then re-encoded from the offsets as read through the code change table.
// Also decides which class reads each Code attribute and which kinds a rebuilt body drops (type
// annotations, whose offsets are not re-mapped). Owned by its JB_Code; single-threaded.
#ifndef KODEX_JB_OFFSET_CODE_ATTRIBUTE_H
#define KODEX_JB_OFFSET_CODE_ATTRIBUTE_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "JB_CodeAttribute.h"
#include "kodex_export.h"

class ByteCodeIStream;
class ByteCodeOStream;
class CodeChangeTable;
class JB_ConstantPool;

class KODEX_EXPORT JB_OffsetCodeAttribute : public JB_CodeAttribute {
  public:
    // Plain heap memory: the derived kinds differ in size, so the code-attribute heap cannot hold them.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* p);

    // A new attribute of the class that reads the attribute at the stream position (the stream does not
    // move): a stack map, a local-variable table or a plain code attribute.
    static JB_CodeAttribute* allocateFor(const ByteCodeIStream& in, const JB_ConstantPool& pool);
    // Releases an attribute made by allocateFor.
    static void release(JB_CodeAttribute* a);
    // The attribute as an offset-bearing one, or null for the other kinds.
    static JB_OffsetCodeAttribute* of(JB_CodeAttribute* a);
    static const JB_OffsetCodeAttribute* of(const JB_CodeAttribute* a);
    // For JB_Code's pools of the two kinds.
    static void* allocateStackMap();
    static void* allocateLocalVariables();
    static void deallocate(void* p);
    // True for the kinds a rebuilt body leaves out (type annotations inside Code).
    static bool droppedFromRebuiltCode(const JB_CodeAttribute& a);

    // Re-encodes the body from the offsets as read, so every layout maps from the same values; a
    // malformed body or an offset that no longer fits fails through the check path.
    void remap(const CodeChangeTable& table);
    bool isRemapped() const { return remapped; }
    // Back to the bytes as read (the body's edits were dropped).
    void unmap();
    // The re-encoded body once remapped, else the bytes as read.
    unsigned long getAttributeLength() const override;
    const unsigned char* getRemappedBody() const { return rewritten.data(); }

    void initialize() override;
    void finalize() override;

    // Big-endian appends for the re-encoders.
    static void putu1(std::vector<unsigned char>& out, unsigned v) {
        out.push_back(static_cast<unsigned char>(v));
    }
    static void putu2(std::vector<unsigned char>& out, unsigned v) {
        out.push_back(static_cast<unsigned char>(v >> 8));
        out.push_back(static_cast<unsigned char>(v));
    }

    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_OffsetCodeAttribute& a);

  protected:
    JB_OffsetCodeAttribute() : remapped(false) {}
    ~JB_OffsetCodeAttribute() override = default;
    // Writes the re-encoded body into out (cleared before); returns false on malformed input.
    virtual bool encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const = 0;

  private:
    std::vector<unsigned char> rewritten;
    bool remapped;
};

// The bytes as read while not remapped, else the re-encoded body.
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, const JB_OffsetCodeAttribute& a);

#endif
