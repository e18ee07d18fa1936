// Test side: the one builder of class files for every kodex test. ClassFileBuilder assembles a class
// byte by byte, so that a test can say exactly what its fixture holds (pool order, attribute order,
// broken fields); ClassBuilder on top of it lays out classes around method bodies given as raw bytecode;
// ClassFileLayout finds the parts of a compiled class that the corpus tests edit. Independent of libkodex
// on purpose.
#ifndef KODEX_TESTS_CLASS_FILE_BUILDER_H
#define KODEX_TESTS_CLASS_FILE_BUILDER_H

#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void putU1(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
}
inline void putU2(Bytes& b, uint32_t v) {
    putU1(b, v >> 8);
    putU1(b, v);
}
inline void putU4(Bytes& b, uint32_t v) {
    putU2(b, v >> 16);
    putU2(b, v);
}
// A two-byte body holding v.
inline Bytes u2(uint32_t v) {
    return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}
inline uint32_t getU2(const Bytes& b, size_t at) {
    return (b.at(at) << 8) | b.at(at + 1);
}
inline uint32_t getU4(const Bytes& b, size_t at) {
    return (getU2(b, at) << 16) | getU2(b, at + 2);
}
inline void setU2(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = static_cast<uint8_t>(v >> 8);
    b.at(at + 1) = static_cast<uint8_t>(v);
}

struct AttributeSpec {
    uint16_t name;
    Bytes body;
};

struct MemberSpec {
    uint16_t flags;
    uint16_t name;
    uint16_t descriptor;
    std::vector<AttributeSpec> attributes;
};

class ClassFileBuilder {
  public:
    uint32_t magic = 0xCAFEBABE;
    uint16_t minor = 0;
    uint16_t major = 52;
    uint16_t flags = 0x0021;
    uint16_t thisClass = 0;
    uint16_t superClass = 0;
    std::vector<uint16_t> interfaces;
    std::vector<MemberSpec> fields;
    std::vector<MemberSpec> methods;
    std::vector<AttributeSpec> attributes;

    // A class "name" extending "super"; an empty name or super leaves that index 0 and adds no entry.
    ClassFileBuilder(const std::string& name = "t/Fixture", const std::string& super = "java/lang/Object") {
        if (!name.empty()) thisClass = cls(name);
        if (!super.empty()) superClass = cls(super);
    }

    uint16_t positions() const { return count; }

    uint16_t utf8(const std::string& s) {
        auto it = utf8s.find(s);
        if (it != utf8s.end()) return it->second;
        return newUtf8(s);
    }
    // A Utf8 entry even when the text is already in the pool (later utf8() calls find the first one).
    uint16_t newUtf8(const std::string& s) {
        Bytes e{1};
        putU2(e, static_cast<uint32_t>(s.size()));
        e.insert(e.end(), s.begin(), s.end());
        const uint16_t index = add(e, 1);
        utf8s.emplace(s, index);
        return index;
    }
    uint16_t cls(const std::string& name) { return add2(7, utf8(name)); }
    uint16_t string(const std::string& s) { return add2(8, utf8(s)); }
    uint16_t integer(uint32_t v) {
        Bytes e{3};
        putU4(e, v);
        return add(e, 1);
    }
    uint16_t longValue(uint64_t v) {
        Bytes e{5};
        putU4(e, static_cast<uint32_t>(v >> 32));
        putU4(e, static_cast<uint32_t>(v));
        return add(e, 2);
    }
    uint16_t nameAndType(uint16_t name, uint16_t descriptor) { return add4(12, name, descriptor); }
    uint16_t methodref(uint16_t cls, uint16_t nat) { return add4(10, cls, nat); }
    uint16_t methodref(const std::string& c, const std::string& n, const std::string& d) {
        return methodref(cls(c), nameAndType(utf8(n), utf8(d)));
    }
    // Any entry, as bytes (tag first); counts as one position.
    uint16_t raw(const Bytes& entry) { return add(entry, 1); }

    static Bytes codeBody(uint16_t maxStack, uint16_t maxLocals, const Bytes& code,
                          const std::vector<std::array<uint16_t, 4>>& handlers = {},
                          const std::vector<AttributeSpec>& attrs = {}) {
        Bytes b;
        putU2(b, maxStack);
        putU2(b, maxLocals);
        putU4(b, static_cast<uint32_t>(code.size()));
        b.insert(b.end(), code.begin(), code.end());
        putU2(b, static_cast<uint32_t>(handlers.size()));
        for (const auto& h : handlers) {
            for (uint16_t v : h) putU2(b, v);
        }
        putU2(b, static_cast<uint32_t>(attrs.size()));
        for (const auto& a : attrs) putAttribute(b, a);
        return b;
    }

    // A method with a Code attribute holding code.
    MemberSpec& method(uint16_t access, const std::string& name, const std::string& desc, uint16_t maxStack,
                       uint16_t maxLocals, const Bytes& code) {
        methods.push_back(
            {access, utf8(name), utf8(desc), {{utf8("Code"), codeBody(maxStack, maxLocals, code)}}});
        return methods.back();
    }

    std::vector<char> bytes() const {
        Bytes b;
        putU4(b, magic);
        putU2(b, minor);
        putU2(b, major);
        putU2(b, count);
        b.insert(b.end(), pool.begin(), pool.end());
        putU2(b, flags);
        putU2(b, thisClass);
        putU2(b, superClass);
        putU2(b, static_cast<uint32_t>(interfaces.size()));
        for (uint16_t i : interfaces) putU2(b, i);
        for (const auto* list : {&fields, &methods}) {
            putU2(b, static_cast<uint32_t>(list->size()));
            for (const MemberSpec& m : *list) {
                putU2(b, m.flags);
                putU2(b, m.name);
                putU2(b, m.descriptor);
                putU2(b, static_cast<uint32_t>(m.attributes.size()));
                for (const auto& a : m.attributes) putAttribute(b, a);
            }
        }
        putU2(b, static_cast<uint32_t>(attributes.size()));
        for (const auto& a : attributes) putAttribute(b, a);
        return std::vector<char>(b.begin(), b.end());
    }

    static void putAttribute(Bytes& b, const AttributeSpec& a) {
        putU2(b, a.name);
        putU4(b, static_cast<uint32_t>(a.body.size()));
        b.insert(b.end(), a.body.begin(), a.body.end());
    }

  private:
    uint16_t add(const Bytes& entry, uint16_t slots) {
        pool.insert(pool.end(), entry.begin(), entry.end());
        const uint16_t index = count;
        count = static_cast<uint16_t>(count + slots);
        return index;
    }
    uint16_t add2(uint8_t tag, uint16_t v) {
        Bytes e{tag};
        putU2(e, v);
        return add(e, 1);
    }
    uint16_t add4(uint8_t tag, uint16_t a, uint16_t b) {
        Bytes e{tag};
        putU2(e, a);
        putU2(e, b);
        return add(e, 1);
    }

    uint16_t count = 1;
    Bytes pool;
    std::map<std::string, uint16_t> utf8s;
};

// Where the parts of a well-formed class file start, for tests that edit compiled classes.
struct ClassFileLayout {
    struct Method {
        std::string name, descriptor;
        size_t offset;      // access flags of the method
        size_t codeOffset;  // body of its Code attribute (max_stack), 0 when it has none
    };
    size_t poolStart = 10;  // first entry
    size_t poolEnd = 0;     // access flags of the class
    uint16_t poolCount = 0;
    size_t firstField = 0;  // 0 when there are no fields
    std::vector<Method> methods;

    explicit ClassFileLayout(const Bytes& b) {
        poolCount = static_cast<uint16_t>(getU2(b, 8));
        std::map<uint32_t, std::string> utf8;
        size_t p = poolStart;
        for (uint32_t i = 1; i < poolCount; ++i) {
            const uint8_t tag = b.at(p);
            if (tag == 1) {
                const uint32_t len = getU2(b, p + 1);
                utf8[i] = std::string(b.begin() + p + 3, b.begin() + p + 3 + len);
                p += 3 + len;
            } else if (tag == 5 || tag == 6) {
                p += 9;
                ++i;
            } else if (tag == 7 || tag == 8 || tag == 16 || tag == 19 || tag == 20) {
                p += 3;
            } else if (tag == 15) {
                p += 4;
            } else {
                p += 5;
            }
        }
        poolEnd = p;
        p += 6;
        p += 2 + 2 * getU2(b, p);
        const uint32_t fieldCount = getU2(b, p);
        p += 2;
        if (fieldCount != 0) firstField = p;
        for (uint32_t i = 0; i < fieldCount; ++i) p = skipMember(b, p, utf8, nullptr);
        const uint32_t methodCount = getU2(b, p);
        p += 2;
        for (uint32_t i = 0; i < methodCount; ++i) {
            Method m;
            p = skipMember(b, p, utf8, &m);
            methods.push_back(m);
        }
    }

    uint32_t indexOf(const std::string& name, const std::string& desc) const {
        for (size_t i = 0; i < methods.size(); ++i) {
            if (methods[i].name == name && methods[i].descriptor == desc) return static_cast<uint32_t>(i);
        }
        return UINT32_MAX;
    }

    const Method* find(const std::string& name, const std::string& desc) const {
        for (const Method& m : methods) {
            if (m.name == name && m.descriptor == desc) return &m;
        }
        return nullptr;
    }

  private:
    static size_t skipMember(const Bytes& b, size_t p, std::map<uint32_t, std::string>& utf8, Method* m) {
        if (m != nullptr) {
            m->offset = p;
            m->name = utf8[getU2(b, p + 2)];
            m->descriptor = utf8[getU2(b, p + 4)];
            m->codeOffset = 0;
        }
        const uint32_t attrs = getU2(b, p + 6);
        p += 8;
        for (uint32_t i = 0; i < attrs; ++i) {
            if (m != nullptr && utf8[getU2(b, p)] == "Code") m->codeOffset = p + 6;
            p += 6 + getU4(b, p + 2);
        }
        return p;
    }
};

inline Bytes readClassFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace kodex_test {

struct ExceptionEntry {
    uint16_t start, end, handler, catchType;
};
struct LineEntry {
    uint16_t start, line;
    bool operator==(const LineEntry& o) const { return start == o.start && line == o.line; }
};

// One method of a ClassBuilder class: its body as raw bytecode with an optional exception table and
// line-number table.
struct MethodSpec {
    std::string name = "m";
    std::string descriptor = "(I)I";
    uint16_t access = 0x0009;  // public static
    uint16_t maxStack = 4;
    uint16_t maxLocals = 4;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    std::vector<LineEntry> lines;
    bool withLineTable = false;
    bool lineTableLast = false;  // write the extra attributes first
    // Raw attributes of the Code attribute after the line table: (name, body).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraCodeAttributes;
};

// A minimal class (version major) around method bodies, so code-level behaviour can be pinned to exact
// bytes. Its pool holds, in order: the class and java/lang/Object, "Code", "LineNumberTable", then each
// method's name, descriptor and extra attribute names, every text an entry of its own.
class ClassBuilder {
  public:
    explicit ClassBuilder(std::string className = "T", uint16_t major = 49)
        : name_(std::move(className)), major_(major) {}
    void addMethod(const MethodSpec& m) { methods_.push_back(m); }
    std::vector<uint8_t> trailing;  // bytes appended to every Code attribute body (a broken fixture)

    std::vector<uint8_t> build() const {
        ClassFileBuilder b(name_);
        b.major = major_;
        const uint16_t codeName = b.newUtf8("Code");
        const uint16_t lineName = b.newUtf8("LineNumberTable");
        for (const MethodSpec& m : methods_) {
            const uint16_t n = b.newUtf8(m.name);
            const uint16_t d = b.newUtf8(m.descriptor);
            std::vector<AttributeSpec> attrs;
            AttributeSpec lineTable{lineName, {}};
            putU2(lineTable.body, static_cast<uint32_t>(m.lines.size()));
            for (const LineEntry& l : m.lines) {
                putU2(lineTable.body, l.start);
                putU2(lineTable.body, l.line);
            }
            if (m.withLineTable && !m.lineTableLast) attrs.push_back(lineTable);
            for (const auto& a : m.extraCodeAttributes) attrs.push_back({b.newUtf8(a.first), a.second});
            if (m.withLineTable && m.lineTableLast) attrs.push_back(lineTable);
            std::vector<std::array<uint16_t, 4>> handlers;
            for (const ExceptionEntry& e : m.exceptions)
                handlers.push_back({e.start, e.end, e.handler, e.catchType});
            Bytes body = ClassFileBuilder::codeBody(m.maxStack, m.maxLocals, m.code, handlers, attrs);
            body.insert(body.end(), trailing.begin(), trailing.end());
            b.methods.push_back({m.access, n, d, {{codeName, body}}});
        }
        const std::vector<char> out = b.bytes();
        return std::vector<uint8_t>(out.begin(), out.end());
    }

  private:
    std::string name_;
    uint16_t major_;
    std::vector<MethodSpec> methods_;
};

}  // namespace kodex_test

#endif
