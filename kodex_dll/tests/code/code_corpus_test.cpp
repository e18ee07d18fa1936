// Every method of java.base, edited and written: nops are inserted at the entry (1 to 4, so switches
// see every padding change), before every return and before every line start. The written code is
// parsed again and checked against positions computed here from instruction indices alone: each old
// instruction follows its inserted nops, jumps land on the first inserted byte (offset 0 excepted),
// exception ranges and handlers too, and line starts on the old instruction itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_Enumeration.h"
#include "JB_ExceptionTable.h"
#include "JB_Instruction.h"
#include "JB_LineNumberTable.h"
#include "JB_MethodInfo.h"
#include "class_file_builder.h"
#include "instruction_fixture.h"

namespace fs = std::filesystem;

namespace {

// Holds plain values rather than a pointer to the instruction, so check() can compare them with a
// class parsed afresh from the written bytes.
struct OldInstruction {
    long pc;
    OpcodeType opcode;
    std::vector<unsigned long> targets;  // default first for a switch
    unsigned inserted;                   // nops placed before it
};

// Copies the data pointers into a vector, which gives access by index; both plan() and check()
// match instructions by their position in the list.
std::vector<JB_Instruction*> listOf(const JB_LinkList& list) {
    std::vector<JB_Instruction*> out;
    for (JB_LinkList::Node* n = list.getFirstNode(); n; n = static_cast<JB_LinkList::Node*>(n->next))
        out.push_back(static_cast<JB_Instruction*>(n->data));
    return out;
}

// A switch is tested first, and its default target precedes its cases. plan() and check() both use
// this function, so entry x means the same target before and after. Other instructions give an
// empty list.
std::vector<unsigned long> targetsOf(const JB_Instruction* i) {
    std::vector<unsigned long> t;
    if (i->isSwitch()) {
        auto* s = static_cast<const JB_InstructionSwitch*>(i);
        t.push_back(s->getTarget());
        for (long k = 0; k < s->getNumTargets(); ++k) t.push_back(s->getTarget(k));
    } else if (i->isBranch()) {
        t.push_back(static_cast<const JB_InstructionBranch*>(i)->getTarget());
    }
    return t;
}

// Every offset in here is an old pc. check() translates them with its own maps, not with the
// change table under test.
struct MethodPlan {
    std::string name;
    std::vector<OldInstruction> old;
    std::vector<kodex_test::ExceptionEntry> exceptions;
    std::vector<kodex_test::LineEntry> lines;
};

// Edits one method and remembers what it looked like.
MethodPlan plan(JB_MethodInfo& m, unsigned entryNops) {
    MethodPlan p;
    p.name = m.getName();
    JB_Code& code = *m.getCode();
    std::vector<JB_Instruction*> instrs = listOf(code.getInstructionList());
    std::map<const JB_Instruction*, bool> lineStart;
    for (JB_Instruction* i : listOf(code.getLineStarts())) lineStart[i] = true;
    JB_Instruction nop(OPC_NOP);
    for (size_t k = 0; k < instrs.size(); ++k) {
        JB_Instruction* i = instrs[k];
        // The reasons add up: with entryNops 2, a first instruction that is also a line start gets
        // 3 nops, and a return that starts a line later on gets 2.
        unsigned n = 0;
        if (k == 0) n += entryNops;
        if (i->getType() == IT_RETURN) ++n;
        if (lineStart[i]) ++n;
        for (unsigned c = 0; c < n; ++c) i->addBefore(nop);
        p.old.push_back({i->getPC(), i->getOpcode(), targetsOf(i), n});
    }
    for (JB_LinkList::Node* e = code.getExceptionTable().getEntries().getFirstNode(); e;
         e = static_cast<JB_LinkList::Node*>(e->next)) {
        auto* x = static_cast<JB_ExceptionTable::Entry*>(e->data);
        p.exceptions.push_back({x->startPC, x->endPC, x->handlerPC, x->catchType});
    }
    if (JB_LineNumberTable* t = code.getLineNumberTable())
        for (unsigned long k = 0; k < t->getSize(); ++k)
            p.lines.push_back({t->getEntry(k).startPC, t->getEntry(k).lineNumber});
    return p;
}

// Checks the written method against the plan; returns the first difference, empty when none.
std::string check(const MethodPlan& p, JB_Code& code) {
    std::vector<JB_Instruction*> now = listOf(code.getInstructionList());
    std::map<long, long> instrAt, firstInserted;  // old pc -> new pc of the instruction / of its first nop
    size_t k = 0;
    for (const OldInstruction& o : p.old) {
        // Uses >= because the instruction itself must follow its nops, so one more element than
        // o.inserted has to be left.
        if (k + o.inserted >= now.size()) return "too few instructions";
        for (unsigned c = 0; c < o.inserted; ++c)
            if (now[k + c]->getOpcode() != OPC_NOP)
                return "inserted nop missing before old pc " + std::to_string(o.pc);
        // Without inserted nops this is the instruction itself, and both maps hold the same
        // position.
        firstInserted[o.pc] = now[k]->getPC();
        k += o.inserted;
        instrAt[o.pc] = now[k]->getPC();
        if (now[k]->getOpcode() != o.opcode) return "opcode changed at old pc " + std::to_string(o.pc);
        ++k;
    }
    if (k != now.size()) return "extra instructions";
    long end = static_cast<long>(code.getCodeLength());
    // A jump to offset 0 is expected on the old instruction, past the entry nops, so a loop back
    // to the start does not run the entry code again. Other targets land on the first inserted
    // nop.
    auto target = [&](unsigned long old) {
        return old == 0 ? instrAt[0] : firstInserted[static_cast<long>(old)];
    };
    // A range that starts at 0 keeps starting there and so covers the entry nops. An exclusive end
    // may equal the old code length, where no instruction starts, so a failed lookup stands for
    // the new code length.
    auto range = [&](unsigned long old) -> long {
        if (old == 0) return 0;
        auto it = firstInserted.find(static_cast<long>(old));
        return it == firstInserted.end() ? end : it->second;  // the end of the code
    };
    for (size_t j = 0, n = 0; j < p.old.size(); ++j) {
        // n is the index in the new list. With 2, 0 and 1 inserted nops, the old instructions are
        // found at 2, 3 and 5.
        n += p.old[j].inserted;
        std::vector<unsigned long> t = targetsOf(now[n]);
        if (t.size() != p.old[j].targets.size())
            return "target count changed at old pc " + std::to_string(p.old[j].pc);
        for (size_t x = 0; x < t.size(); ++x)
            if (static_cast<long>(t[x]) != target(p.old[j].targets[x]))
                return "target " + std::to_string(x) + " of old pc " + std::to_string(p.old[j].pc) +
                       " lands at " + std::to_string(t[x]) + ", expected " +
                       std::to_string(target(p.old[j].targets[x]));
        ++n;
    }
    std::vector<kodex_test::ExceptionEntry> ex;
    for (JB_LinkList::Node* e = code.getExceptionTable().getEntries().getFirstNode(); e;
         e = static_cast<JB_LinkList::Node*>(e->next)) {
        auto* x = static_cast<JB_ExceptionTable::Entry*>(e->data);
        ex.push_back({x->startPC, x->endPC, x->handlerPC, x->catchType});
    }
    // The sizes must agree before the entries are compared by index, which also pins their order.
    if (ex.size() != p.exceptions.size()) return "exception table size changed";
    for (size_t j = 0; j < ex.size(); ++j) {
        const auto& o = p.exceptions[j];
        if (ex[j].start != range(o.start) || ex[j].end != range(o.end) || ex[j].handler != range(o.handler) ||
            ex[j].catchType != o.catchType)
            return "exception entry " + std::to_string(j) + " mapped wrongly";
    }
    JB_LineNumberTable* t = code.getLineNumberTable();
    // Fails when the lines existed and the table is gone, and also when a table with entries
    // appears where none were recorded. An empty table counts as equal to no table.
    if ((t == nullptr) != p.lines.empty() && !(t != nullptr && t->getSize() == 0)) return "line table lost";
    // Line entries must point at the old instruction, not at the nops before it, unlike jump
    // targets.
    for (size_t j = 0; t != nullptr && j < p.lines.size(); ++j)
        if (t->getEntry(j).startPC != instrAt[p.lines[j].start] ||
            t->getEntry(j).lineNumber != p.lines[j].line)
            return "line entry " + std::to_string(j) + " mapped wrongly";
    return "";
}

// Turns both ways of failing, a failed check and a return value other than 1, into an empty
// vector. The length is asked for first because write() fills a buffer of exactly that size.
std::vector<char> writeOrEmpty(JB_ClassInfo& cls) {
    std::vector<char> out;
    bool failed = kodex_test::failsCheck([&] {
        unsigned long length = cls.getWriteLength();
        out.assign(length, 0);
        if (cls.write(length, out.data()) != 1) out.clear();
    });
    // A check that fails inside write() leaves the buffer already sized, so it has to be cleared
    // here to read as a failure.
    if (failed) out.clear();
    return out;
}

TEST(CodeCorpus, EveryJavaBaseMethodKeepsItsStructureThroughInsertion) {
    fs::path root(KODEX_JAVA_BASE_CLASSES);
    if (!fs::exists(root)) GTEST_SKIP() << "no java.base classes at " << root;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".class") files.push_back(e.path());
    // Directory iteration has no defined order. Sorting makes the sampled files, and the first one
    // to fail, the same on each run over the same tree.
    std::sort(files.begin(), files.end());
#if defined(__SANITIZE_ADDRESS__)
    const size_t step = 8;  // the sanitizer build checks a sample
#else
    const size_t step = 1;
#endif
    long classes = 0, methods = 0, refused = 0;
    for (size_t f = 0; f < files.size(); f += step) {
        std::ifstream in(files[f], std::ios::binary);
        // The extra parentheses around the first argument keep this from being parsed as a
        // function declaration.
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::unique_ptr<JB_ClassInfo> cls(
            new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true));
        // Skipped files are not counted in classes, so the lower bound at the end of the test
        // fails if too many of them are rejected.
        if (!cls->isValid()) continue;
        std::vector<MethodPlan> plans;
        // Wrapped so that a check failing while the class is edited becomes a test failure that
        // names the file.
        bool planned = !kodex_test::failsCheck([&] {
            JB_Enumeration* e = cls->getMethods();
            unsigned n = 0;
            while (e->hasMoreElements()) {
                auto* m = static_cast<JB_MethodInfo*>(e->nextElement());
                // The same condition must stand in the loop over the written class, because plans
                // are matched to methods by order alone.
                if (!m->hasCode() || m->getCode()->getInstructionList().isEmpty()) continue;
                // Cycles through 1, 2, 3, 4 for the methods with code. Four consecutive amounts
                // cover every remainder modulo 4, which is what decides the padding of a switch.
                plans.push_back(plan(*m, 1 + n++ % 4));
            }
        });
        ASSERT_TRUE(planned) << files[f];
        std::vector<char> first = writeOrEmpty(*cls);
        if (first.empty()) {
            ++refused;  // code past 65535 bytes once widened: refused as a whole
            continue;
        }
        // Writing must not change the class in memory. If the shifts were applied to already
        // shifted offsets, the second output would differ.
        ASSERT_EQ(writeOrEmpty(*cls), first) << files[f] << ": a second write differs";
        // Parsing the written bytes into a new object makes check() see what is in the file rather
        // than the state left in cls.
        JB_ClassInfo again(static_cast<long>(first.size()), first.data(), false);
        ASSERT_TRUE(again.isValid()) << files[f];
        JB_Enumeration* e = again.getMethods();
        size_t k = 0;
        while (e->hasMoreElements()) {
            auto* m = static_cast<JB_MethodInfo*>(e->nextElement());
            if (!m->hasCode() || m->getCode()->getInstructionList().isEmpty()) continue;
            ASSERT_LT(k, plans.size());
            std::string diff = check(plans[k++], *m->getCode());
            ASSERT_EQ(diff, "") << files[f] << " " << m->getName();
            ++methods;
        }
        ++classes;
    }
    // More than half of the visited files must go through the full check, so a run that skips or
    // refuses nearly everything cannot pass. With step 8 and 8000 files, that means over 500
    // classes.
    EXPECT_GT(classes, static_cast<long>(files.size() / step / 2));
    EXPECT_LT(refused, 10) << "only methods near the branch limit may be refused";
    std::cout << "classes " << classes << " methods " << methods << " refused " << refused << "\n";
}

}  // namespace
