// Test-only: turns a class file of version 50+ into a version-49 class without StackMapTable
// attributes, so that the JVM checks it with its type-inferring verifier. Independent of libkodex.
#ifndef KODEX_TESTS_CLASS_DOWNGRADE_H
#define KODEX_TESTS_CLASS_DOWNGRADE_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace kodex_test {

// Reads through pos_ in in_ and appends to out_, so the class is rewritten in a single forward
// pass. Everything is copied except the version, the StackMapTable attributes of Code, and the
// counts and lengths that change with them. Pool indices stay valid because no constant is
// removed.
class ClassDowngrade {
  public:
    // Keeps a reference, so the input vector must outlive the call to run().
    explicit ClassDowngrade(const std::vector<uint8_t>& in) : in_(in) {}

    // Meant for one call per object, since neither pos_ nor out_ is reset.
    std::vector<uint8_t> run() {
        copy(4);  // magic
        u2();
        u2();
        put2(0);
        put2(49);
        uint16_t count = u2();
        put2(count);
        // Indexed by constant pool index. Slots that hold other kinds of constant stay empty and
        // so match no attribute name.
        utf8_.assign(count, std::string());
        for (uint16_t i = 1; i < count; ++i) {
            uint8_t tag = u1();
            out_.push_back(tag);
            switch (tag) {
                case 1: {
                    uint16_t n = u2();
                    put2(n);
                    utf8_[i] = std::string(reinterpret_cast<const char*>(&in_[pos_]), n);
                    copy(n);
                    break;
                }
                case 3:
                case 4:
                case 9:
                case 10:
                case 11:
                case 12:
                    copy(4);
                    break;
                case 5:
                case 6:
                    copy(8);
                    // A long or double takes two pool slots, so the index after it is skipped
                    // without reading a tag.
                    ++i;
                    break;
                case 7:
                case 8:
                    copy(2);
                    break;
                // Constants for method handles and invokedynamic arrived after version 49, so a
                // class that uses them is refused rather than downgraded.
                default:
                    throw std::runtime_error("constant kind not allowed in a version-49 class: " +
                                             std::to_string(tag));
            }
        }
        copy(6);  // access, this, super
        uint16_t interfaces = u2();
        put2(interfaces);
        copy(2u * interfaces);
        // Fields come first, then methods. Both have the same layout: 6 bytes of access, name and
        // descriptor, then attributes.
        for (int members = 0; members < 2; ++members) {
            uint16_t n = u2();
            put2(n);
            for (uint16_t k = 0; k < n; ++k) {
                copy(6);
                attributes(true);
            }
        }
        attributes(false);
        return out_;
    }

  private:
    // With member set, an attribute named Code is rebuilt. Class-level attributes are copied byte
    // for byte.
    void attributes(bool member) {
        uint16_t n = u2();
        put2(n);
        for (uint16_t k = 0; k < n; ++k) {
            uint16_t name = u2();
            uint32_t length = u4();
            if (member && utf8_.at(name) == "Code") {
                // The body must be finished before its header is written, because dropping a stack
                // map of length 10 makes it 16 bytes shorter, header included.
                std::vector<uint8_t> body = codeBody(length);
                put2(name);
                put4(static_cast<uint32_t>(body.size()));
                out_.insert(out_.end(), body.begin(), body.end());
            } else {
                put2(name);
                put4(length);
                copy(length);
            }
        }
    }

    std::vector<uint8_t> codeBody(uint32_t length) {
        size_t end = pos_ + length;
        std::vector<uint8_t> saved;
        // Setting the real output aside lets copy(), put2() and put4() fill the new body. The
        // swaps at the end return the body and put the output back.
        saved.swap(out_);
        copy(4);
        uint32_t codeLength = u4();
        put4(codeLength);
        copy(codeLength);
        uint16_t exceptions = u2();
        put2(exceptions);
        copy(8u * exceptions);
        uint16_t n = u2();
        // The number of kept attributes is unknown until the loop ends, so a zero is written here
        // and patched later: 3 attributes with one stack map become 2.
        size_t countAt = out_.size();
        put2(0);
        uint16_t kept = 0;
        for (uint16_t k = 0; k < n; ++k) {
            uint16_t name = u2();
            uint32_t len = u4();
            if (utf8_.at(name) == "StackMapTable") {
                pos_ += len;
                continue;
            }
            put2(name);
            put4(len);
            copy(len);
            ++kept;
        }
        out_[countAt] = static_cast<uint8_t>(kept >> 8);
        out_[countAt + 1] = static_cast<uint8_t>(kept);
        // The nested lengths must use up exactly the announced attribute length, otherwise the
        // reading position for the next attribute would be wrong.
        if (pos_ != end) throw std::runtime_error("malformed Code attribute");
        std::vector<uint8_t> body;
        body.swap(out_);
        out_.swap(saved);
        return body;
    }

    uint8_t u1() {
        need(1);
        return in_[pos_++];
    }
    uint16_t u2() {
        // The high byte is read in its own statement because C++ does not fix the order in which
        // the two operands of | are evaluated. u4() does the same.
        uint16_t hi = u1();
        return static_cast<uint16_t>((hi << 8) | u1());
    }
    uint32_t u4() {
        uint32_t hi = u2();
        return (hi << 16) | u2();
    }
    void need(size_t n) const {
        if (pos_ + n > in_.size()) throw std::runtime_error("truncated class");
    }
    void copy(size_t n) {
        need(n);
        out_.insert(out_.end(), in_.begin() + static_cast<long>(pos_),
                    in_.begin() + static_cast<long>(pos_ + n));
        pos_ += n;
    }
    void put2(uint16_t v) {
        out_.push_back(static_cast<uint8_t>(v >> 8));
        out_.push_back(static_cast<uint8_t>(v));
    }
    void put4(uint32_t v) {
        put2(static_cast<uint16_t>(v >> 16));
        put2(static_cast<uint16_t>(v));
    }

    const std::vector<uint8_t>& in_;
    size_t pos_ = 0;
    std::vector<uint8_t> out_;
    std::vector<std::string> utf8_;
};

}  // namespace kodex_test

#endif
