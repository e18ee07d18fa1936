// Test fixture: a class model over assembled class bytes, its method "m", writing the class back and
// reading the code of a written class.
#ifndef KODEX_TESTS_CODE_FIXTURE_H
#define KODEX_TESTS_CODE_FIXTURE_H

#include <cstdint>
#include <memory>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ExceptionTable.h"
#include "JB_LineNumberTable.h"
#include "JB_MethodInfo.h"
#include "class_file_builder.h"
#include "instruction_fixture.h"

namespace kodex_test {

// Turns class bytes into an editable model, writes the model back and reads the result through a
// second parse. LoadedClass owns the bytes and the class built over them, and keeps a plain
// pointer to the code of one method. A test edits through that pointer, calls write, and hands the
// output to WrittenCode, which loads it again and copies the code, handlers and lines into vectors
// that can be compared directly. oneMethodClass supplies the input bytes.
struct LoadedClass {
    explicit LoadedClass(std::vector<uint8_t> b, const char* method = "m") : bytes(std::move(b)) {
        // The pointer comes from the member, since b has been moved from by now. bytes is declared
        // before cls, so it is filled first and destroyed last.
        cls.reset(
            new JB_ClassInfo(static_cast<long>(bytes.size()), reinterpret_cast<char*>(bytes.data()), false));
        JB_MethodInfo* mi = cls->findMethod(method);
        code = mi == nullptr ? nullptr : mi->getCode();
    }
    // The written class, or empty when writing failed.
    std::vector<uint8_t> write() {
        std::vector<uint8_t> out;
        // The length, the buffer and the write share one check, so a failure in either model call
        // ends as an empty result.
        bool ok = !failsCheck([&] {
            unsigned long length = cls->getWriteLength();
            out.assign(length, 0);
            if (cls->write(length, reinterpret_cast<char*>(out.data())) != 1) out.clear();
        });
        if (!ok) out.clear();
        return out;
    }
    std::vector<uint8_t> bytes;
    std::unique_ptr<JB_ClassInfo> cls;
    JB_Code* code;
};

// The code bytes, exception entries and line entries of method m of a class file.
struct WrittenCode {
    explicit WrittenCode(const std::vector<uint8_t>& classBytes, const char* method = "m")
        : loaded(classBytes, method) {
        JB_Code* c = loaded.code;
        // A missing method or body leaves the vectors empty and maxStack at 0, so a comparison
        // fails instead of reading through null.
        if (c == nullptr) return;
        maxStack = c->getMaxStack();
        const unsigned char* b =
            reinterpret_cast<const unsigned char*>(c->getAttribute()) + JB_Code::CODE_OFFSET;
        code.assign(b, b + c->getCodeLength());
        for (JB_LinkList::Node* n = c->getExceptionTable().getEntries().getFirstNode(); n != nullptr;
             n = static_cast<JB_LinkList::Node*>(n->next)) {
            auto* e = static_cast<JB_ExceptionTable::Entry*>(n->data);
            exceptions.push_back({e->startPC, e->endPC, e->handlerPC, e->catchType});
        }
        if (c->getLineNumberTable() != nullptr) {
            JB_LineNumberTable* t = c->getLineNumberTable();
            for (unsigned long i = 0; i < t->getSize(); ++i)
                lines.push_back({t->getEntry(i).startPC, t->getEntry(i).lineNumber});
        }
    }
    LoadedClass loaded;
    std::vector<uint8_t> code;
    std::vector<ExceptionEntry> exceptions;
    std::vector<LineEntry> lines;
    unsigned short maxStack = 0;
};

inline std::vector<uint8_t> oneMethodClass(const MethodSpec& m) {
    ClassBuilder b;
    b.addMethod(m);
    return b.build();
}

}  // namespace kodex_test

#endif
