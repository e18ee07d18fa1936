// An attribute of a Code attribute (LineNumberTable, LocalVariableTable, StackMapTable, ...): kept
// unparsed and written back as read, except for the kinds that derive from it. Owned by its JB_Code's
// attribute list and recycled through JB_Code::codeAttrPool; single-threaded.
#ifndef KODEX_JB_CODE_ATTRIBUTE_H
#define KODEX_JB_CODE_ATTRIBUTE_H

#include "FixedSizeHeap.h"
#include "JB_Attribute.h"
#include "kodex_export.h"

class JB_Code;

class KODEX_EXPORT JB_CodeAttribute : public JB_Attribute {
  public:
    KODEX_DECLARE_HEAP(100, 50);
    static void* allocate();
    static void deallocate(void* p);
    static void class_init();
    static void class_fini();

    JB_CodeAttribute() { initialize0(); }
    void initialize() override {
        JB_Attribute::initialize0();
        initialize0();
    }
    void reinitialize(JB_ConstantPool* p, JB_Code* c);  // checks "p != NULL", "c != NULL"
    JB_Code* getCode() const { return code; }
    JB_ClassInfo* getOwningClass() const override;
    void initialize0() { code = nullptr; }

    // What the attribute is, told once by its name when it is made (JB_OffsetCodeAttribute::allocateFor),
    // so that the writers need not compare names again.
    enum Kind : uint8_t { PLAIN, STACK_MAP, LOCAL_VARIABLES, TYPE_ANNOTATIONS };
    Kind getKind() const { return kind; }
    void setKind(Kind k) { kind = k; }

  protected:
    virtual ~JB_CodeAttribute() = default;  // the pools release the line table through this type too

  private:
    JB_Code* code;
    Kind kind = PLAIN;
};

#endif
