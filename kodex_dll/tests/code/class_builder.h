// Test fixture: assembles a minimal class file around method bodies given as raw bytecode, with an
// optional exception table and line-number table, so code-level behaviour can be pinned to exact bytes.
#ifndef KODEX_TESTS_CLASS_BUILDER_H
#define KODEX_TESTS_CLASS_BUILDER_H

#include <cstdint>
#include <string>
#include <vector>

namespace kodex_test {

// The fields are written in this order as big-endian 16-bit values. The first three are bytecode
// offsets with end exclusive, and catchType is a constant pool index, where 0 catches everything.
struct ExceptionEntry {
    uint16_t start, end, handler, catchType;
};
struct LineEntry {
    uint16_t start, line;
};

// Nothing here is derived from the bytecode: maxStack and maxLocals go out as given, so a body
// that needs more than 4 of either must raise them.
struct MethodSpec {
    std::string name = "m";
    std::string descriptor = "(I)I";
    uint16_t access = 0x0009;  // public static
    uint16_t maxStack = 4;
    uint16_t maxLocals = 4;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    // Written when withLineTable is set, otherwise ignored. The flag with an empty list gives a
    // table with zero entries, which differs from having no table.
    std::vector<LineEntry> lines;
    bool withLineTable = false;
    bool lineTableLast = false;  // write the extra attributes first
    // Raw attributes of the Code attribute after the line table: (name, body).
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extraCodeAttributes;
};

// Collects method specs and serialises them in one pass. The constant pool comes before the
// methods in a class file, so build() first gathers every name into the pool and then writes the
// methods using the remembered indices.
class ClassBuilder {
  public:
    // Major version 49 lies below 50, where StackMapTable came in, so method bodies with branches
    // need no stack maps.
    explicit ClassBuilder(std::string className = "T", uint16_t major = 49)
        : name_(std::move(className)), major_(major) {}
    void addMethod(const MethodSpec& m) { methods_.push_back(m); }
    std::vector<uint8_t> trailing;  // bytes appended to every Code attribute body (a broken fixture)
    // Works on local buffers and leaves the builder unchanged, so more methods can be added and
    // build() called again.
    std::vector<uint8_t> build() const {
        std::vector<uint8_t> pool;
        // Index 0 is reserved in a constant pool, so numbering starts at 1. After the last entry,
        // count is one more than the number of entries, which is the value the header wants.
        uint16_t count = 1;
        // Appends a Utf8 entry and returns its index, the value of count before the increment.
        // Equal strings are not merged: two methods named "m" get two entries.
        auto utf8 = [&](const std::string& s) {
            pool.push_back(1);
            put2(pool, static_cast<uint16_t>(s.size()));
            pool.insert(pool.end(), s.begin(), s.end());
            return count++;
        };
        auto cls = [&](uint16_t nameIndex) {
            pool.push_back(7);
            put2(pool, nameIndex);
            return count++;
        };
        // The inner call runs first, so the name is entry 1 and its class entry 2. Object follows
        // as 3 and 4, "Code" as 5, "LineNumberTable" as 6, and method names start at 7. Raw
        // bytecode in a test can rely on these numbers.
        uint16_t thisClass = cls(utf8(name_));
        uint16_t superClass = cls(utf8("java/lang/Object"));
        uint16_t codeName = utf8("Code");
        uint16_t lineName = utf8("LineNumberTable");
        std::vector<std::pair<uint16_t, uint16_t>> names;
        std::vector<std::vector<uint16_t>> extraNames;
        for (const MethodSpec& m : methods_) {
            uint16_t n = utf8(m.name);
            uint16_t d = utf8(m.descriptor);
            names.push_back({n, d});
            std::vector<uint16_t> extra;
            for (auto& a : m.extraCodeAttributes) extra.push_back(utf8(a.first));
            extraNames.push_back(extra);
        }
        std::vector<uint8_t> out;
        put4(out, 0xCAFEBABE);
        put2(out, 0);
        put2(out, major_);
        put2(out, count);
        out.insert(out.end(), pool.begin(), pool.end());
        put2(out, 0x0021);
        put2(out, thisClass);
        put2(out, superClass);
        put2(out, 0);  // interfaces
        put2(out, 0);  // fields
        put2(out, static_cast<uint16_t>(methods_.size()));
        for (size_t i = 0; i < methods_.size(); ++i) {
            const MethodSpec& m = methods_[i];
            put2(out, m.access);
            put2(out, names[i].first);
            put2(out, names[i].second);
            put2(out, 1);
            // The body is built apart from the output because its length has to be written in
            // front of it.
            std::vector<uint8_t> body;
            put2(body, m.maxStack);
            put2(body, m.maxLocals);
            put4(body, static_cast<uint32_t>(m.code.size()));
            body.insert(body.end(), m.code.begin(), m.code.end());
            put2(body, static_cast<uint16_t>(m.exceptions.size()));
            for (const ExceptionEntry& e : m.exceptions) {
                put2(body, e.start);
                put2(body, e.end);
                put2(body, e.handler);
                put2(body, e.catchType);
            }
            // Trailing bytes are left out of this count, so a parser that has read the announced
            // attributes still finds them inside the body.
            put2(body, static_cast<uint16_t>((m.withLineTable ? 1 : 0) + m.extraCodeAttributes.size()));
            auto lineTable = [&] {
                if (!m.withLineTable) return;
                put2(body, lineName);
                // The length covers the entry count and 4 bytes per entry, not the 6-byte
                // attribute header: 3 lines give 14.
                put4(body, static_cast<uint32_t>(2 + 4 * m.lines.size()));
                put2(body, static_cast<uint16_t>(m.lines.size()));
                for (const LineEntry& l : m.lines) {
                    put2(body, l.start);
                    put2(body, l.line);
                }
            };
            if (!m.lineTableLast) lineTable();
            for (size_t a = 0; a < m.extraCodeAttributes.size(); ++a) {
                put2(body, extraNames[i][a]);
                put4(body, static_cast<uint32_t>(m.extraCodeAttributes[a].second.size()));
                body.insert(body.end(), m.extraCodeAttributes[a].second.begin(),
                            m.extraCodeAttributes[a].second.end());
            }
            if (m.lineTableLast) lineTable();
            body.insert(body.end(), trailing.begin(), trailing.end());
            put2(out, codeName);
            // The length includes the trailing bytes, so the next method still starts where a
            // reader expects it.
            put4(out, static_cast<uint32_t>(body.size()));
            out.insert(out.end(), body.begin(), body.end());
        }
        put2(out, 0);  // class attributes
        return out;
    }

    // Class files are big-endian: 0x1234 is stored as 12 34.
    static void put2(std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x >> 8));
        v.push_back(static_cast<uint8_t>(x));
    }
    static void put4(std::vector<uint8_t>& v, uint32_t x) {
        put2(v, static_cast<uint16_t>(x >> 16));
        put2(v, static_cast<uint16_t>(x));
    }

  private:
    std::string name_;
    uint16_t major_;
    std::vector<MethodSpec> methods_;
};

}  // namespace kodex_test

#endif
