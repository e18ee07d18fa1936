// A set of bits over a JB_DynamicBuffer: bit i is bit (i & MASK) of byte (i >> BIT_PER_UNIT). Its size
// (the count) is always a whole number of bytes. Owns its buffer. Unguarded (one thread).
#ifndef KODEX_JB_BIT_SET_H
#define KODEX_JB_BIT_SET_H

#include <stdint.h>

#include "FixedSizeHeap.h"
#include "JB_Collection.h"
#include "JB_DynamicBuffer.h"
#include "JB_Enumeration.h"
#include "JB_LinkList.h"
#include "kodex_export.h"

class KODEX_EXPORT JB_BitSet : public JB_Collection {
  public:
    static const uint32_t BIT_PER_UNIT = 3;
    static const uint32_t MASK = 7;

    // Walks the set bits in increasing order. Elements are (void*)(index + 1), so bit 0 is not null;
    // nextBit() gives the index itself (-1 at the end).
    class KODEX_EXPORT Enumeration : public JB_Enumeration {
        KODEX_DECLARE_HEAP(5, 2);

      public:
        explicit Enumeration(const JB_BitSet* set);
        ~Enumeration() override;
        static void class_init();
        static void class_fini();
        bool hasMoreElements() const override;
        void* peekNextElement() const override;
        void* nextElement() override;
        void setToStart() override;
        long nextBit();

      private:
        long findFrom(uint32_t from) const;
        long next;
    };

    JB_BitSet();
    virtual ~JB_BitSet();
    void initialize() override;
    void finalize() override;
    void removeAll() override;  // size 0, storage kept
    void initialize0();
    void finalize0();

    void setSize(uint32_t nbits);  // rounds up to whole bytes; never shrinks the storage
    uint32_t getSize() const { return count; }
    void clear();
    void set(uint32_t i);        // check "index < getSize()"
    bool get(uint32_t i) const;  // likewise; false after a failed check

    Enumeration* getEnumeration();

  private:
    JB_DynamicBuffer bits;
    JB_LinkList enumerations;
};

#endif
