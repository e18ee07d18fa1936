// A view of a Java field or method descriptor ("I", "[[J", "(ILjava/lang/String;)V"). It points into text
// it does not own, which must outlive it. The argument positions of the last parsed method descriptor and
// the element position of the last parsed array descriptor are cached per thread, keyed by the text's
// address and checked against a copy of the text, so a signature needs no destructor (a failed check may
// jump over it) and text that reuses a freed address is parsed afresh. A failed check empties the cache.
// Each thread has its own cache (thread_state.h).
#ifndef KODEX_JB_SIGNATURE_H
#define KODEX_JB_SIGNATURE_H

#include "kodex_export.h"

class JB_Vector;

class KODEX_EXPORT JB_Signature {
  public:
    static const char* const VOID_SIG;
    static const char* const BOOLEAN_SIG;
    static const char* const BYTE_SIG;
    static const char* const CHAR_SIG;
    static const char* const SHORT_SIG;
    static const char* const INTEGER_SIG;
    static const char* const LONG_SIG;
    static const char* const FLOAT_SIG;
    static const char* const DOUBLE_SIG;

    static const unsigned long VOID_SIZE = 0;
    static const unsigned long BOOLEAN_SIZE = 4;
    static const unsigned long BYTE_SIZE = 4;
    static const unsigned long CHAR_SIZE = 4;
    static const unsigned long SHORT_SIZE = 4;
    static const unsigned long INTEGER_SIZE = 4;
    static const unsigned long FLOAT_SIZE = 4;
    static const unsigned long REFERENCE_SIZE = 4;
    static const unsigned long ARRAY_SIZE = 4;
    static const unsigned long LONG_SIZE = 8;
    static const unsigned long DOUBLE_SIZE = 8;

    // A null text fails without a message; the signature then views "" (no descriptor).
    explicit JB_Signature(const char* text);
    JB_Signature(const JB_Signature& other) = default;
    JB_Signature& operator=(const JB_Signature& other) = default;
    ~JB_Signature() = default;

    const char* getText() const { return text; }
    char getDescriptor() const { return text[0]; }
    // Characters the descriptor at the start of the text occupies (more text may follow it).
    unsigned long getLength() const;
    // The same without failing: false for a malformed descriptor (a missing ';', or ')' and return type).
    static bool measure(const char* text, unsigned long* length);
    void parse() const;  // fills the cache for a method or array descriptor
    unsigned long getNumArguments() const;
    JB_Signature getArgument(unsigned long i) const;  // 1 <= i <= getNumArguments()
    unsigned long getNumStack() const;
    // getNumStack with the same checks, leaving the cache as it is: for a caller that walks every method
    // once and asks nothing else of its descriptor (validation of a parsed class).
    unsigned long getNumStackUncached() const;
    unsigned long sizeOf() const;

    // The cache, for the frame's set-up and tear-down and for tests.
    static const char* getCachedMethod();
    static const char* getCachedArray();
    static const char* getCachedArrayType();
    static void clearCache();

  private:
    const char* text;
};

#endif
