// Access flags of a class or member: one u2 as read from the class file, with its named bits.
// A plain value; no state beyond the bits.
#ifndef KODEX_JB_ACCESSFLAGS_H
#define KODEX_JB_ACCESSFLAGS_H

#include <ostream>

#include "kodex_export.h"

class KODEX_EXPORT JB_AccessFlags {
  public:
    enum : unsigned short {
        ACC_PUBLIC = 0x0001,
        ACC_PRIVATE = 0x0002,
        ACC_PROTECTED = 0x0004,
        ACC_STATIC = 0x0008,
        ACC_FINAL = 0x0010,
        ACC_SYNCHRONIZED = 0x0020,
        ACC_VOLATILE = 0x0040,
        ACC_TRANSIENT = 0x0080,
        ACC_NATIVE = 0x0100,
        ACC_INTERFACE = 0x0200,
        ACC_ABSTRACT = 0x0400,
    };

    JB_AccessFlags(unsigned short v = 0) : flags(v) {}
    operator unsigned short() const { return flags; }
    unsigned short getValue() const { return flags; }

    bool isPublic() const { return flags & ACC_PUBLIC; }
    bool isPrivate() const { return flags & ACC_PRIVATE; }
    bool isProtected() const { return flags & ACC_PROTECTED; }
    bool isStatic() const { return flags & ACC_STATIC; }
    bool isFinal() const { return flags & ACC_FINAL; }
    bool isSynchronized() const { return flags & ACC_SYNCHRONIZED; }
    bool isVolatile() const { return flags & ACC_VOLATILE; }
    bool isTransient() const { return flags & ACC_TRANSIENT; }
    bool isNative() const { return flags & ACC_NATIVE; }
    bool isInterface() const { return flags & ACC_INTERFACE; }
    bool isAbstract() const { return flags & ACC_ABSTRACT; }

  private:
    unsigned short flags;
};

// Each set bit's name followed by one space, from bit 0 to bit 15.
KODEX_EXPORT std::ostream& operator<<(std::ostream& out, const JB_AccessFlags& flags);

#endif
