// The class-file format checks of `kodex check`, in the order a JVM's class-file parser meets them.
#include "class_format.h"

#include <cstring>

#include "class_file_cursor.h"

namespace {

// Class-file major versions from which attributes are read (older files keep them as unknown ones).
const uint32_t kJava5 = 49;
const uint32_t kStackMaps = 50;
const uint32_t kBootstrapVersion = 51;
const uint32_t kJava11 = 55;
const uint32_t kJava16 = 60;
const uint32_t kJava17 = 61;
const uint32_t kLastLenientUtf8 = 47;  // older files may spell characters in longer forms
// The length field of the code is four bytes wide, yet the format caps the code at this many
// bytes.
const uint32_t kMaxCode = 65535;

const uint32_t kAccStatic = 0x0008;
const uint32_t kAccFinal = 0x0010;
const uint32_t kAccNative = 0x0100;
const uint32_t kAccInterface = 0x0200;
const uint32_t kAccAbstract = 0x0400;

// Constant-pool tags. 0 is not among them, which lets FormatCheck mark a position without an entry
// with 0.
enum Tag : uint8_t {
    kUtf8 = 1,
    kInteger = 3,
    kFloat = 4,
    kLong = 5,
    kDouble = 6,
    kClass = 7,
    kString = 8,
    kFieldref = 9,
    kMethodref = 10,
    kInterfaceMethodref = 11,
    kNameAndType = 12,
    kMethodHandle = 15,
    kMethodType = 16,
    kDynamic = 17,
    kInvokeDynamic = 18,
    kModule = 19,
    kPackage = 20,
};

// Modified UTF-8 as the JVM checks it: no zero byte, no 4-byte forms, no stray continuation bytes, and
// (from version 48 on) no longer form for a character that has a shorter one.
bool legalModifiedUtf8(const unsigned char* s, size_t length, bool lenient) {
    for (size_t i = 0; i < length; ++i) {
        const unsigned char b = s[i];
        if (b == 0) return false;
        if (b < 0x80) continue;
        switch (b >> 4) {
            case 0xC:
            case 0xD: {
                if (i + 1 >= length || (s[i + 1] & 0xC0) != 0x80) return false;
                // C0 80 gives c = 0, the two-byte spelling of the zero character, which stays
                // legal in every version. C1 81 gives 0x41, which one byte can hold, and passes
                // only when lenient.
                const unsigned c = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
                if (!lenient && c != 0 && c < 0x80) return false;
                i += 1;
                break;
            }
            case 0xE: {
                if (i + 2 >= length || (s[i + 1] & 0xC0) != 0x80 || (s[i + 2] & 0xC0) != 0x80) return false;
                // E0 81 81 gives 0x41 and passes only when lenient. Surrogate halves such as ED A0
                // 80 (0xD800) pass, since modified UTF-8 spells characters beyond 0xFFFF as a pair
                // of them.
                const unsigned c = ((b & 0xFu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
                if (!lenient && c < 0x800) return false;
                i += 2;
                break;
            }
            default:  // 0x8-0xB: a continuation byte alone; 0xF: a 4-byte form
                return false;
        }
    }
    return true;
}

// Walks one class file from front to back and stops at the first fault. readHeaderAndPool records
// each constant's tag and operands by index, so later steps can follow an index without going back
// to the pool bytes. Attribute headers are read through the cursor c, attribute bodies by absolute
// offset with u2at and u4at, and the cursor is then set to the end of the body. The object refers
// to the caller's bytes, which must outlive it, and serves a single run because its state is not
// reset.
class FormatCheck {
  public:
    explicit FormatCheck(const std::vector<char>& bytes) : c(bytes) {}

    // The order matters: each step leaves the cursor where the next one starts and relies on what
    // earlier ones proved, and && keeps a later step from running after a failure. Fields (false)
    // come before methods (true), as in the file. On success why is left untouched.
    bool run(std::string& why) {
        const bool ok = readHeaderAndPool() && checkPool() && checkClassInfo() && checkMembers(false) &&
                        checkMembers(true) && checkClassAttributes();
        if (!ok) why = reason.empty() ? "truncated class file" : reason;
        return ok;
    }

  private:
    // Keeps the first reason, so an outer caller cannot replace the more exact one found deeper
    // down. The constant false result lets a check end in a single return.
    bool fail(const std::string& why) {
        if (reason.empty()) reason = why;
        return false;
    }
    // True while no read has run past the end. One call after a group of reads is enough, because
    // a failed cursor stays failed and yields zeros.
    bool truncated() { return c.failed ? fail("truncated class file") : true; }

    // Index 0, an index past the pool and the second position of a Long or Double all count as no
    // entry. With a Long at 5, tags[6] is still 0.
    bool inPool(uint32_t i) const { return i > 0 && i < tags.size() && tags[i] != 0; }
    // Accepts an index straight from the file, since inPool bounds it before the tag is compared.
    bool is(uint32_t i, Tag t) const { return inPool(i) && tags[i] == t; }
    bool textIs(uint32_t i, const char* text) const {
        if (!is(i, kUtf8)) return false;
        const size_t n = std::strlen(text);
        // The lengths are compared first, so memcmp never reads beyond the constant's own bytes.
        return textLength[i] == n && std::memcmp(c.at(textAt[i]), text, n) == 0;
    }
    // Gives an empty string for an empty Utf8 and for an index that is no Utf8 alike; callers that
    // must tell them apart also ask is().
    std::string text(uint32_t i) const {
        if (!is(i, kUtf8)) return "";
        return std::string(reinterpret_cast<const char*>(c.at(textAt[i])), textLength[i]);
    }
    static std::string at(const char* what, uint32_t index) {
        return std::string(what) + " " + std::to_string(index);
    }

    // Records the constants without following their indexes, since one may refer to another that
    // comes later. checkPool follows them once every tag is known.
    bool readHeaderAndPool() {
        if (c.u4() != 0xCAFEBABE) return fail("bad magic");
        minor = c.u2();
        major = c.u2();
        const uint32_t count = c.u2();
        if (!truncated()) return false;
        // The count is one more than the highest index: 10 means constants 1 to 9. Element 0 stays
        // zero in each array, which later steps use to treat index 0 as no entry.
        tags.assign(count, 0);
        textAt.assign(count, 0);
        textLength.assign(count, 0);
        a.assign(count, 0);
        b.assign(count, 0);
        for (uint32_t i = 1; i < count; ++i) {
            const uint32_t tag = c.u1();
            const int size = constantBodySize(tag);
            // Without a size for this kind the start of the next entry cannot be found, so the
            // walk has to stop.
            if (size < 0) return fail(at("unknown constant kind at constant", i));
            tags[i] = static_cast<uint8_t>(tag);
            if (tag == kUtf8) {
                textLength[i] = c.u2();
                // Only the place and length of the text are kept; textIs and text read it from the
                // input when asked. A length that runs past the end fails at the truncated() test
                // below, before anything uses it.
                textAt[i] = c.pos;
                c.skip(textLength[i]);
            } else if (size == 2) {
                a[i] = c.u2();
            } else if (size == 3) {
                a[i] = c.u1();
                b[i] = c.u2();
            } else if (size == 4 && tag != kInteger && tag != kFloat) {
                // For Dynamic and InvokeDynamic the first value is a position in BootstrapMethods
                // and not a pool index, which is why checkPool tests only b for them.
                a[i] = c.u2();
                b[i] = c.u2();
            } else {
                // Integer, Float, Long and Double hold a value and no indexes, so their a and b
                // stay 0.
                c.skip(static_cast<size_t>(size));
            }
            if (!truncated()) return false;
            if (tag == kLong || tag == kDouble) ++i;  // the next position holds nothing
        }
        return true;
    }

    // The kind is that of a MethodHandle, 6 for a static call and 7 for a special one. An
    // InterfaceMethodref under kind 6 is refused in a version 51 file and accepted in a version 52
    // one; under kind 5 it is refused in both.
    bool isMethodRef(uint32_t i, uint32_t kind) const {
        if (is(i, kMethodref)) return true;
        // Static and special calls may name interface methods from version 52 on.
        return (kind == 6 || kind == 7) && major >= 52 && is(i, kInterfaceMethodref);
    }

    // Tests the tags that each constant's indexes lead to. Afterwards a[i] of a Class is known to
    // be the Utf8 of its name, which checkClassInfo uses without testing again. Positions with tag
    // 0 fall through to the default case.
    bool checkPool() {
        const bool lenient = major <= kLastLenientUtf8;
        for (uint32_t i = 1; i < tags.size(); ++i) {
            switch (tags[i]) {
                case kUtf8:
                    if (!legalModifiedUtf8(c.at(textAt[i]), textLength[i], lenient))
                        return fail(at("illegal modified UTF-8 in constant", i));
                    break;
                case kClass:
                case kString:
                case kMethodType:
                case kModule:
                case kPackage:
                    if (!is(a[i], kUtf8)) return fail(at("constant", i) + " does not lead to a Utf8");
                    break;
                case kFieldref:
                case kMethodref:
                case kInterfaceMethodref:
                    if (!is(a[i], kClass) || !is(b[i], kNameAndType))
                        return fail(at("member reference", i) +
                                    " does not lead to a Class and a NameAndType");
                    break;
                case kNameAndType:
                    if (!is(a[i], kUtf8) || !is(b[i], kUtf8))
                        return fail(at("NameAndType", i) + " does not lead to two Utf8 entries");
                    break;
                case kMethodHandle: {
                    const uint32_t kind = a[i], ref = b[i];
                    // Kinds 1 to 4 need a field, 5 to 8 a method and 9 an interface method. Kind 0
                    // and kinds above 9 match none of these and fail.
                    const bool ok = (kind >= 1 && kind <= 4 && is(ref, kFieldref)) ||
                                    (kind >= 5 && kind <= 8 && isMethodRef(ref, kind)) ||
                                    (kind == 9 && is(ref, kInterfaceMethodref));
                    if (!ok) return fail(at("MethodHandle", i) + " has a bad kind or reference");
                    break;
                }
                case kDynamic:
                case kInvokeDynamic:
                    // Only noted here: whether the class has a BootstrapMethods attribute is not
                    // known until checkClassAttributes has seen the whole list.
                    usesBootstrap = true;
                    if (!is(b[i], kNameAndType))
                        return fail(at("constant", i) + " does not lead to a NameAndType");
                    break;
                default:
                    break;
            }
        }
        return true;
    }

    bool checkClassInfo() {
        access = c.u2();
        const uint32_t thisClass = c.u2();
        const uint32_t superClass = c.u2();
        const uint32_t interfaces = c.u2();
        if (!truncated()) return false;
        if (!is(thisClass, kClass)) return fail("this_class is not a Class constant");
        // 0 means no superclass and is accepted here whatever the class is called.
        if (superClass != 0 && !is(superClass, kClass)) return fail("super_class is not a Class constant");
        // This also refuses an interface without a superclass: a[0] is 0, and textIs finds no Utf8
        // there.
        if ((access & kAccInterface) != 0 && !textIs(a[superClass], "java/lang/Object"))
            return fail("an interface whose superclass is not java/lang/Object");
        for (uint32_t k = 0; k < interfaces; ++k) {
            // A read past the end yields index 0, which is no Class either, so c.failed decides
            // which of the two faults is reported.
            if (!is(c.u2(), kClass))
                return c.failed ? truncated() : fail(at("interface", k) + " is not a Class constant");
        }
        return true;
    }

    // One attribute's header; false when its name leads nowhere.
    bool attributeHeader(const char* owner, uint32_t* name, uint32_t* length) {
        *name = c.u2();
        *length = c.u4();
        // has() looks ahead without moving. It proves that the whole body lies inside the file,
        // which is what allows callers to read up to length bytes from c.pos with the unchecked
        // u2at and u4at.
        if (!truncated() || !c.has(*length)) return truncated();
        if (!is(*name, kUtf8)) return fail(std::string(owner) + ": an attribute name is not a Utf8 constant");
        return true;
    }

    // Attributes allowed once per owner; a second one of the same name is a fault.
    struct Seen {
        std::vector<std::string> names;
        bool first(const std::string& n) {
            for (const std::string& s : names)
                if (s == n) return false;
            names.push_back(n);
            return true;
        }
    };

    // Only names passed through here are limited to one. Others, such as Synthetic or
    // LineNumberTable, may repeat.
    bool once(Seen& seen, const std::string& owner, const std::string& name) {
        return seen.first(name) ? true : fail(owner + ": more than one " + name + " attribute");
    }
    // The expected size is 64 bits wide so that one computed from a count in the file is not cut
    // down before the comparison. Callers also use this to report a body that ends too early,
    // passing the size it would have needed.
    bool lengthIs(const std::string& owner, const std::string& name, uint32_t length, uint64_t expected) {
        return length == expected ? true
                                  : fail(owner + ": " + name + " attribute length " + std::to_string(length) +
                                         " disagrees with its contents");
    }
    // Reads at an absolute offset, without moving the cursor and without a bounds check: the
    // caller must have shown that both bytes lie in the file.
    uint32_t u2at(size_t p) const { return (static_cast<uint32_t>(*c.at(p)) << 8) | *c.at(p + 1); }
    uint32_t u4at(size_t p) const { return (u2at(p) << 16) | u2at(p + 2); }

    // The annotation kinds every owner may carry once (from version 49 on).
    static bool annotationKind(const std::string& n) {
        return n == "RuntimeVisibleAnnotations" || n == "RuntimeInvisibleAnnotations" ||
               n == "RuntimeVisibleTypeAnnotations" || n == "RuntimeInvisibleTypeAnnotations";
    }

    // Fields and methods share one layout, so one walk serves both; the flag picks the attribute
    // rules and the wording of the reasons.
    bool checkMembers(bool methods) {
        const uint32_t count = c.u2();
        if (!truncated()) return false;
        for (uint32_t k = 0; k < count; ++k) {
            // The four reads follow the file's order because declarators in one declaration are
            // evaluated from left to right.
            const uint32_t flags = c.u2(), name = c.u2(), descriptor = c.u2(), attributes = c.u2();
            if (!truncated()) return false;
            const std::string owner =
                std::string(methods ? "method " : "field ") + text(name) + text(descriptor);
            // text() gives nothing for a bad index, so the member is reported by its position
            // instead of its name.
            if (!is(name, kUtf8) || !is(descriptor, kUtf8))
                return fail(std::string(methods ? "method " : "field ") + std::to_string(k) +
                            ": name or descriptor is not a Utf8 constant");
            // Fresh for each member: two fields may each have a ConstantValue, but one field may
            // not have two.
            Seen seen;
            bool hasCode = false;
            for (uint32_t i = 0; i < attributes; ++i) {
                uint32_t nameIndex, length;
                if (!attributeHeader(owner.c_str(), &nameIndex, &length)) return false;
                const size_t body = c.pos;
                const std::string n = text(nameIndex);
                const bool ok = methods
                                    ? checkMethodAttribute(owner, flags, n, body, length, seen, &hasCode)
                                    : checkFieldAttribute(owner, flags, descriptor, n, body, length, seen);
                if (!ok) return false;
                // The checks read the body by offset and may skip parts of it or all of it, so the
                // cursor is moved to its end here.
                c.pos = body + length;
            }
            // Decided after the loop, since Code may stand anywhere in the list.
            if (methods && !hasCode && (flags & (kAccNative | kAccAbstract)) == 0)
                return fail(owner + ": no Code attribute in a method that is neither native nor abstract");
        }
        return true;
    }

    // The result and known answer different questions: an attribute not handled here gives known
    // false and still passes. In a version 48 file that includes Signature, whatever it holds.
    bool checkCommon(const std::string& owner, const std::string& n, uint32_t length, Seen& seen,
                     bool* known) {
        *known = true;
        if (n == "Synthetic" || n == "Deprecated") return lengthIs(owner, n, length, 0);
        if (major >= kJava5 && n == "Signature")
            return once(seen, owner, n) && lengthIs(owner, n, length, 2) &&
                   (is(u2at(c.pos), kUtf8) || fail(owner + ": Signature does not lead to a Utf8"));
        if (major >= kJava5 && annotationKind(n)) return once(seen, owner, n);
        *known = false;
        return true;
    }

    // The five int-like descriptors share the Integer kind; whether the value fits a byte or a
    // boolean is not tested. Other descriptors, arrays and classes besides String included, cannot
    // have a constant value.
    bool constantFits(uint32_t descriptor, uint32_t value) const {
        const std::string d = text(descriptor);
        if (d == "I" || d == "S" || d == "C" || d == "B" || d == "Z") return is(value, kInteger);
        if (d == "J") return is(value, kLong);
        if (d == "F") return is(value, kFloat);
        if (d == "D") return is(value, kDouble);
        if (d == "Ljava/lang/String;") return is(value, kString);
        return false;
    }

    bool checkFieldAttribute(const std::string& owner, uint32_t flags, uint32_t descriptor,
                             const std::string& n, size_t body, uint32_t length, Seen& seen) {
        // A JVM reads ConstantValue of static fields only; on any other field it is an unknown attribute.
        if ((flags & kAccStatic) != 0 && n == "ConstantValue") {
            // The length is settled before the index is read, so u2at finds its two bytes inside
            // the body.
            if (!once(seen, owner, n) || !lengthIs(owner, n, length, 2)) return false;
            if (!constantFits(descriptor, u2at(body)))
                return fail(owner + ": ConstantValue of the wrong kind");
            return true;
        }
        bool known;
        return checkCommon(owner, n, length, seen, &known);
    }

    bool checkMethodAttribute(const std::string& owner, uint32_t flags, const std::string& n, size_t body,
                              uint32_t length, Seen& seen, bool* hasCode) {
        if (n == "Code") {
            if ((flags & (kAccNative | kAccAbstract)) != 0)
                return fail(owner + ": Code in a native or abstract method");
            if (!once(seen, owner, n)) return false;
            *hasCode = true;
            return checkCode(owner, body, length);
        }
        if (n == "Exceptions") {
            if (!once(seen, owner, n)) return false;
            // Too short to hold its own count. The comparison with 2 fails here by design and
            // supplies the usual length reason; the same pattern recurs in the checks below.
            if (length < 2) return lengthIs(owner, n, length, 2);
            const uint32_t count = u2at(body);
            // Two bytes per class after the count: three exceptions need a length of 8.
            if (!lengthIs(owner, n, length, 2 + 2ull * count)) return false;
            for (uint32_t k = 0; k < count; ++k)
                if (!is(u2at(body + 2 + 2 * k), kClass))
                    return fail(owner + ": Exceptions names a constant that is not a Class");
            return true;
        }
        if (n == "MethodParameters") {
            if (!once(seen, owner, n)) return false;
            if (length < 1) return lengthIs(owner, n, length, 1);
            // The count is a single byte here, with four bytes per parameter: two parameters need
            // 1 + 4 * 2 = 9.
            return lengthIs(owner, n, length, 1 + 4ull * *c.at(body));
        }
        if (major >= kJava5 && (n == "RuntimeVisibleParameterAnnotations" ||
                                n == "RuntimeInvisibleParameterAnnotations" || n == "AnnotationDefault"))
            return once(seen, owner, n);
        bool known;
        return checkCommon(owner, n, length, seen, &known);
    }

    // From body on: max_stack at 0, max_locals at 2, code_length at 4 and the code at 8, then the
    // handler count, 8 bytes per handler, the attribute count and the attributes. p moves over the
    // parts after the code, and each is held against end before it is read. The instructions
    // themselves are not looked at.
    bool checkCode(const std::string& owner, size_t body, uint64_t length) {
        // The fixed parts alone take 8 bytes before the code and 2 for each of the two counts.
        if (length < 12)
            return fail(owner + ": Code attribute length " + std::to_string(length) +
                        " disagrees with its contents");
        const uint32_t maxLocals = u2at(body + 2);
        const uint32_t codeLength = u4at(body + 4);
        if (codeLength == 0 || codeLength > kMaxCode)
            return fail(owner + ": code length " + std::to_string(codeLength) + " is outside 1 to 65535");
        uint64_t p = body + 8 + static_cast<uint64_t>(codeLength);
        const uint64_t end = body + length;
        if (p + 2 > end) return fail(owner + ": Code attribute length disagrees with its contents");
        const uint32_t handlers = u2at(p);
        p += 2;
        // The extra 2 covers the attribute count behind the table, so the read after the loop is
        // bounded too. One handler needs 10 more bytes.
        if (p + 8ull * handlers + 2 > end)
            return fail(owner + ": Code attribute length disagrees with its contents");
        for (uint32_t k = 0; k < handlers; ++k, p += 8) {
            const uint32_t start = u2at(p), stop = u2at(p + 2), handler = u2at(p + 4), type = u2at(p + 6);
            // The end of the range is exclusive and may equal the code length, but the handler
            // must lie inside. In 10 bytes of code, range 0 to 10 with handler 9 passes and with
            // handler 10 fails.
            if (start >= stop || stop > codeLength || handler >= codeLength)
                return fail(owner + ": exception table entry " + std::to_string(k) +
                            " lies outside the code");
            // Type 0 stands for a handler that catches everything, so it needs no constant.
            if (type != 0 && !is(type, kClass))
                return fail(owner + ": exception table entry " + std::to_string(k) +
                            " catches a constant that is not a Class");
        }
        const uint32_t attributes = u2at(p);
        p += 2;
        Seen seen;
        for (uint32_t k = 0; k < attributes; ++k) {
            if (p + 6 > end) return fail(owner + ": Code attribute length disagrees with its contents");
            const uint32_t nameIndex = u2at(p);
            // 64 bits wide, so that a size of 0xFFFFFFFF takes p + size past end instead of
            // wrapping round.
            const uint64_t size = u4at(p + 2);
            p += 6;
            if (p + size > end) return fail(owner + ": Code attribute length disagrees with its contents");
            if (!is(nameIndex, kUtf8)) return fail(owner + ": a code attribute name is not a Utf8 constant");
            const std::string n = text(nameIndex);
            if (n == "LineNumberTable") {
                if (size < 2) return lengthIs(owner, n, static_cast<uint32_t>(size), 2);
                const uint32_t count = u2at(p);
                if (!lengthIs(owner, n, static_cast<uint32_t>(size), 2 + 4ull * count)) return false;
                // Each entry is a code position and a line number; only the position can be
                // checked.
                for (uint32_t e = 0; e < count; ++e)
                    if (u2at(p + 2 + 4 * e) >= codeLength)
                        return fail(owner + ": a LineNumberTable entry lies outside the code");
            } else if (n == "LocalVariableTable" || (major >= kJava5 && n == "LocalVariableTypeTable")) {
                if (size < 2) return lengthIs(owner, n, static_cast<uint32_t>(size), 2);
                const uint32_t count = u2at(p);
                if (!lengthIs(owner, n, static_cast<uint32_t>(size), 2 + 10ull * count)) return false;
                for (uint32_t e = 0; e < count; ++e) {
                    // An entry holds start, span, name, descriptor (a signature in
                    // LocalVariableTypeTable) and local index, two bytes each.
                    const size_t q = static_cast<size_t>(p) + 2 + 10 * e;
                    const uint32_t start = u2at(q), span = u2at(q + 2);
                    // A span may reach exactly to the end: in 10 bytes of code, start 4 with span
                    // 6 passes and with span 7 fails.
                    if (start >= codeLength || start + span > codeLength)
                        return fail(owner + ": a " + n + " entry lies outside the code");
                    if (!is(u2at(q + 4), kUtf8) || !is(u2at(q + 6), kUtf8))
                        return fail(owner + ": a " + n + " entry names a constant that is not a Utf8");
                    const std::string d = text(u2at(q + 6));
                    const uint32_t slots = n == "LocalVariableTable" && (d == "J" || d == "D") ? 2 : 1;
                    if (u2at(q + 8) + slots > maxLocals)
                        return fail(owner + ": a " + n + " entry names a local past max_locals");
                }
            } else if (major >= kStackMaps && n == "StackMapTable") {
                if (!once(seen, owner, n)) return false;
            }
            p += size;
        }
        // The loop catches only attributes that run too far; this catches bytes left over after
        // the last one.
        return p == end ? true : fail(owner + ": Code attribute length disagrees with its contents");
    }

    bool checkClassAttributes() {
        const uint32_t count = c.u2();
        if (!truncated()) return false;
        const std::string owner = "class";
        Seen seen;
        // Each nest branch tests the flag that the other one sets, so a class with both is refused
        // whichever comes first.
        bool nestHost = false, nestMembers = false, bootstrap = false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t nameIndex, length;
            if (!attributeHeader("class", &nameIndex, &length)) return false;
            const size_t body = c.pos;
            const std::string n = text(nameIndex);
            bool ok = true;
            if (n == "SourceFile") {
                ok = once(seen, owner, n) && lengthIs(owner, n, length, 2) &&
                     (is(u2at(body), kUtf8) || fail("class: SourceFile does not lead to a Utf8"));
            } else if (n == "SourceDebugExtension") {
                ok = once(seen, owner, n);
            } else if (n == "InnerClasses") {
                // Its length is held against its count from version 49 on.
                ok = once(seen, owner, n);
                // Three entries need 2 + 8 * 3 = 26 bytes. A body too short for its count is
                // compared with 2 and fails without being read.
                if (ok && major >= kJava5)
                    ok = lengthIs(owner, n, length, length >= 2 ? 2 + 8ull * u2at(body) : 2);
                if (ok) ok = innerClassEntries(body, length);
            } else if (major >= kJava5 && n == "EnclosingMethod") {
                ok = once(seen, owner, n) && lengthIs(owner, n, length, 4);
            } else if (major >= kBootstrapVersion && n == "BootstrapMethods") {
                ok = once(seen, owner, n) && bootstrapLength(body, length);
                bootstrap = true;
            } else if (major >= kJava11 && n == "NestMembers") {
                ok = once(seen, owner, n) && (!nestHost || fail("class: both NestHost and NestMembers")) &&
                     (length >= 2 ? lengthIs(owner, n, length, 2 + 2ull * u2at(body))
                                  : lengthIs(owner, n, length, 2));
                nestMembers = true;
            } else if (major >= kJava11 && n == "NestHost") {
                ok = once(seen, owner, n) && (!nestMembers || fail("class: both NestMembers and NestHost")) &&
                     lengthIs(owner, n, length, 2);
                nestHost = true;
            } else if (major >= kJava16 && n == "Record") {
                ok = once(seen, owner, n) && recordLength(body, length);
            } else if (major >= kJava17 && n == "PermittedSubclasses") {
                // The flags were stored by checkClassInfo, which has to run before this.
                ok = once(seen, owner, n) &&
                     ((access & kAccFinal) == 0 || fail("class: PermittedSubclasses in a final class")) &&
                     (length >= 2 ? lengthIs(owner, n, length, 2 + 2ull * u2at(body))
                                  : lengthIs(owner, n, length, 2));
            } else {
                bool known;
                ok = checkCommon(owner, n, length, seen, &known);
            }
            if (!ok) return false;
            c.pos = body + length;
        }
        // Tested after the loop because BootstrapMethods may come last. Below version 51 that name
        // is not recognised, so a pool with such constants fails there even if the attribute is
        // present.
        if (usesBootstrap && !bootstrap)
            return fail("class: invokedynamic or dynamic constants without a BootstrapMethods attribute");
        // The walk must end exactly at the last byte of the file.
        return c.pos == c.bytes.size() ? true : fail("bytes after the class attributes");
    }

    // Entries as far as the attribute holds them: the inner class a Class, the outer one absent or a
    // Class, the simple name absent or a Utf8.
    bool innerClassEntries(size_t body, uint32_t length) {
        // Reached only for files older than version 49; for newer ones the length test has already
        // refused such a body.
        if (length < 2) return true;
        const uint32_t count = u2at(body);
        // In an older file the count may claim more than the body holds. With length 12 and count
        // 3 only the first entry is checked, since a second would need 18 bytes.
        for (uint32_t k = 0; k < count && 2 + 8ull * (k + 1) <= length; ++k) {
            const size_t e = body + 2 + 8 * k;
            const uint32_t inner = u2at(e), outer = u2at(e + 2), name = u2at(e + 4);
            if (!is(inner, kClass) || (outer != 0 && !is(outer, kClass)) || (name != 0 && !is(name, kUtf8)))
                return fail("class: InnerClasses entry " + std::to_string(k) +
                            " names a constant of the wrong kind");
        }
        return true;
    }

    // The kinds that stand for a value a bootstrap method can receive. Index 0 and the second
    // position of a Long or Double are refused by inPool.
    bool loadable(uint32_t i) const {
        if (!inPool(i)) return false;
        switch (tags[i]) {
            case kInteger:
            case kFloat:
            case kLong:
            case kDouble:
            case kClass:
            case kString:
            case kMethodHandle:
            case kMethodType:
            case kDynamic:
                return true;
            default:
                return false;
        }
    }

    // Entries differ in size, so the expected length comes from walking them: a method takes 4
    // bytes plus 2 per argument. Two methods with 1 and 3 arguments need 2 + 6 + 10 = 18.
    bool bootstrapLength(size_t body, uint32_t length) {
        const std::string n = "BootstrapMethods";
        if (length < 2) return lengthIs("class", n, length, 2);
        uint64_t p = body + 2, end = body + length;
        for (uint32_t k = 0, count = u2at(body); k < count; ++k) {
            if (p + 4 > end) return lengthIs("class", n, length, p + 4 - body);
            const size_t at = static_cast<size_t>(p);
            const uint32_t arguments = u2at(at + 2);
            // Held against end before the arguments are read, so a large argument count cannot
            // lead the inner loop out of the body.
            if (p + 4 + 2ull * arguments > end)
                return lengthIs("class", n, length, p + 4 + 2ull * arguments - body);
            if (!is(u2at(at), kMethodHandle))
                return fail("class: bootstrap method " + std::to_string(k) + " is not a MethodHandle");
            for (uint32_t i = 0; i < arguments; ++i)
                if (!loadable(u2at(at + 4 + 2 * i)))
                    return fail("class: bootstrap method " + std::to_string(k) +
                                " has an argument that is not a loadable constant");
            p += 4 + 2ull * arguments;
        }
        return lengthIs("class", n, length, p - body);
    }

    // Checks sizes only, not the names, descriptors or attribute contents of the components. A
    // component takes 6 bytes plus its attributes, each a 6-byte header and a body: one component
    // with one 2-byte attribute needs 2 + 6 + 6 + 2 = 16.
    bool recordLength(size_t body, uint32_t length) {
        const std::string n = "Record";
        if (length < 2) return lengthIs("class", n, length, 2);
        uint64_t p = body + 2, end = body + length;
        for (uint32_t k = 0, count = u2at(body); k < count; ++k) {
            if (p + 6 > end) return lengthIs("class", n, length, p + 6 - body);
            const uint32_t attributes = u2at(static_cast<size_t>(p) + 4);
            p += 6;
            for (uint32_t i = 0; i < attributes; ++i) {
                if (p + 6 > end) return lengthIs("class", n, length, p + 6 - body);
                // This may take p past end. The next header test or the final comparison then
                // refuses the record before anything is read there, and 64 bits keep the sum from
                // wrapping.
                p += 6 + static_cast<uint64_t>(u4at(static_cast<size_t>(p) + 2));
            }
        }
        return lengthIs("class", n, length, p - body);
    }

    ClassFileCursor c;
    uint32_t minor = 0, major = 0, access = 0;
    // These arrays and a and b run in parallel, indexed by constant number. An element that its
    // constant's kind does not use stays 0.
    std::vector<uint8_t> tags;
    std::vector<size_t> textAt;
    std::vector<uint32_t> textLength;
    std::vector<uint32_t> a, b;  // the indexes an entry holds (a kind and an index for a MethodHandle)
    bool usesBootstrap = false;
    std::string reason;
};

}  // namespace

bool checkClassFormat(const std::vector<char>& bytes, std::string& reason) {
    FormatCheck check(bytes);
    return check.run(reason);
}
