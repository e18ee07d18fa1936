// A field of a class model: the member basics plus at most one ConstantValue attribute (also held in
// the attribute list, first). Comes from JB_ClassInfo::fieldInfoPool. Single-threaded.
#ifndef KODEX_JB_FIELD_INFO_H
#define KODEX_JB_FIELD_INFO_H

#include "FixedSizeHeap.h"
#include "JB_MemberInfo.h"

// Keeps a direct pointer to the field's ConstantValue beside the inherited attribute list, so the
// getters need no search by name. Both members start from initialize0, and addConstantValue0
// accepts only a field whose pointer is still null.
class JB_ConstantValue;

class KODEX_EXPORT JB_FieldInfo : public JB_MemberInfo {
  public:
    KODEX_DECLARE_HEAP(100, 100);
    static kodex::PerThread<ObjectPool*> constantValuePool;
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_FieldInfo() { initialize0(); }
    ~JB_FieldInfo() override;
    void initialize() override;
    void finalize() override;

    // With parsed false the new attribute has no value yet, so an index must be set before the
    // field is written.
    JB_ConstantValue* addConstantValue0(bool parsed);  // check "constant_value == NULL"
    JB_ConstantValue* addConstantValue(uint16_t index);
    JB_ConstantValue* getConstantValue() { return constant_value; }
    const JB_ConstantValue* getConstantValue() const { return constant_value; }
    bool hasConstantValue() const { return constant_value != nullptr; }
    bool isUserCreated() const { return userCreated; }
    unsigned long sizeOf() const;

    // Hides the base function of the same name and resets only this class's members; the base
    // constructor has already run its own.
    void initialize0() {
        constant_value = nullptr;
        userCreated = true;
    }
    void finalize0();

    friend KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_FieldInfo& field);
    friend KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_FieldInfo& field);

  private:
    // Must change together with the attribute list, or the getters would return an attribute the
    // list no longer holds.
    JB_ConstantValue* constant_value;
    bool userCreated;
};

KODEX_EXPORT ByteCodeIStream& operator>>(ByteCodeIStream& in, JB_FieldInfo& field);
KODEX_EXPORT ByteCodeOStream& operator<<(ByteCodeOStream& out, JB_FieldInfo& field);

#endif
