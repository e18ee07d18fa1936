// Every method of java.base with frames or local-variable tables, edited and written: 1 to 4 nops at the
// entry, one before every return and every line start. The written frames and scopes are checked against
// places computed from instruction indices alone in the re-parsed code: a frame lands on the first nop
// before its instruction (an explicit frame at 0 on the old first instruction), an uninitialized type
// names its new instruction, a scope starts at its instruction and ends before the nops of the next.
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
#include "JB_Enumeration.h"
#include "JB_LineNumberTable.h"
#include "JB_MethodInfo.h"
#include "frame_placement.h"
#include "offset_attributes_fixture.h"

namespace fs = std::filesystem;

namespace {

using namespace kodex_test;

// Checks the writer's offset mapping against one worked out separately. For each method, plan
// reads the tables, inserts nops and notes how many went before each old instruction; the class is
// then written and parsed again, and check walks the new instruction list by those counts to find
// where every old offset should now be. Plans are matched to the parsed methods by position alone,
// so both walks over a class must skip the same methods and the writer must keep their order.
struct Tables {
    // Absolute code offsets, not the deltas a StackMapTable stores, because check looks them up in
    // indexOf.
    std::vector<unsigned long> frames, uninit;
    std::vector<std::pair<unsigned long, unsigned long>> scopes;  // start, end; both tables in order
};

Tables tablesOf(JB_Code& code) {
    Tables t;
    for (auto* n = code.getCodeAttributes().getFirstNode(); n; n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(n->data);
        // The qualified calls select JB_Attribute's own getters, whatever JB_CodeAttribute may
        // declare under the same names.
        const unsigned char* p = reinterpret_cast<const unsigned char*>(a->JB_Attribute::getAttribute());
        unsigned long size = a->JB_Attribute::getAttributeLength();
        std::string name = a->getName();
        if (name == "StackMapTable") {
            EXPECT_TRUE(kodex_fuzz::decodeFrames(p, size, t.frames, t.uninit));
        } else if (name == "LocalVariableTable" || name == "LocalVariableTypeTable") {
            // Entries of 10 bytes follow a two-byte count. The walk is bounded by the attribute's
            // size instead of that count, so it cannot read past the body.
            for (unsigned long at = 2; at + 10 <= size; at += 10) {
                unsigned long start = (p[at] << 8) | p[at + 1];
                // The stored length becomes an exclusive end: start 4 and length 2 give the pair
                // 4, 6.
                t.scopes.push_back({start, start + ((p[at + 2] << 8) | p[at + 3])});
            }
        }
    }
    return t;
}

// The vector is a snapshot: nops added to the list later neither disturb a loop over it nor shift
// the indices of the old instructions. It borrows the pointers, and the list must outlive it.
std::vector<JB_Instruction*> listOf(const JB_LinkList& list) {
    std::vector<JB_Instruction*> out;
    for (auto* n = list.getFirstNode(); n; n = static_cast<JB_LinkList::Node*>(n->next))
        out.push_back(static_cast<JB_Instruction*>(n->data));
    return out;
}

struct MethodPlan {
    std::map<unsigned long, size_t> indexOf;  // old pc -> old instruction index
    std::vector<unsigned> inserted;           // nops before each old instruction
    unsigned long oldLength;
    Tables old;
};

// The method must have at least one instruction, as the entry nops go before instrs[0]; the caller
// skips empty bodies.
MethodPlan plan(JB_Code& code, unsigned entryNops) {
    MethodPlan p;
    std::vector<JB_Instruction*> instrs = listOf(code.getInstructionList());
    p.oldLength = code.getCodeLength();
    p.old = tablesOf(code);
    p.inserted.assign(instrs.size(), 0);
    for (JB_Instruction* i : listOf(code.getLineStarts())) i->addBefore(JB_Instruction(OPC_NOP));
    for (size_t k = 0; k < instrs.size(); ++k) {
        // Keys are offsets as read. The line-start count below looks instructions up by getPC
        // after the insertions, so getPC has to keep giving the old offset.
        p.indexOf[static_cast<unsigned long>(instrs[k]->getPC())] = k;
        if (instrs[k]->getType() == IT_RETURN) instrs[k]->addBefore(JB_Instruction(OPC_NOP));
    }
    for (unsigned k = 0; k < entryNops; ++k) instrs[0]->addBefore(JB_Instruction(OPC_NOP));
    // The counts add up the same three reasons for which nops were inserted. A lone return that
    // starts a line, with 3 entry nops, gets 1 + 1 + 3 = 5.
    for (JB_Instruction* i : listOf(code.getLineStarts())) ++p.inserted[p.indexOf[i->getPC()]];
    for (size_t k = 0; k < instrs.size(); ++k) p.inserted[k] += instrs[k]->getType() == IT_RETURN;
    p.inserted[0] += entryNops;
    return p;
}

// Empty when the written tables are where the indices put them, else what differs.
std::string check(const MethodPlan& p, JB_Code& written) {
    std::vector<JB_Instruction*> now = listOf(written.getInstructionList());
    std::vector<unsigned long> at(p.inserted.size()), firstNop(p.inserted.size());
    size_t k = 0;
    for (size_t i = 0; i < p.inserted.size(); ++i) {
        // Room is needed for the nops and for the instruction after them, hence >= and not >.
        if (k + p.inserted[i] >= now.size()) return "fewer instructions than planned";
        // With counts 2 and 0 and a one-byte first instruction, the first gets firstNop 0 and at
        // 2, the second gets 3 for both. The two differ only where nops were inserted.
        firstNop[i] = static_cast<unsigned long>(now[k]->getPC());
        k += p.inserted[i];
        at[i] = static_cast<unsigned long>(now[k++]->getPC());
    }
    auto index = [&](unsigned long pc, size_t& i) {
        auto f = p.indexOf.find(pc);
        if (f == p.indexOf.end()) return false;
        i = f->second;
        return true;
    };
    Tables expected;
    size_t i = 0;
    for (unsigned long f : p.old.frames) {
        if (!index(f, i)) return "a frame off the instruction starts as read";
        // A branch target needs a frame, so this is also where a jump to the old offset has to
        // land: on the nops before the instruction, except at 0, where the entry nops are passed
        // over.
        expected.frames.push_back(f == 0 ? at[i] : firstNop[i]);
    }
    for (unsigned long u : p.old.uninit) {
        if (!index(u, i)) return "an uninitialized offset off the instruction starts as read";
        // An uninitialized type refers to the new instruction that made the object, so a nop's
        // offset would not do here.
        expected.uninit.push_back(at[i]);
    }
    for (auto& s : p.old.scopes) {
        size_t j = 0;
        if (!index(s.first, i)) return "a scope start off the instruction starts as read";
        // A scope running to the end of the code ends where no instruction starts, so it maps to
        // the new code length and not through the index.
        unsigned long end =
            s.second == p.oldLength ? written.getCodeLength() : (index(s.second, j) ? firstNop[j] : 0);
        if (end == 0) return "a scope end off the instruction starts as read";
        // An empty scope stays empty at its instruction. Using firstNop for its end would put the
        // end before the start: with one nop at 9 and the instruction at 10, it would run from 10
        // to 9.
        expected.scopes.push_back({at[i], s.first == s.second ? at[i] : end});
    }
    Tables got = tablesOf(written);
    if (got.frames != expected.frames) return "frames";
    if (got.uninit != expected.uninit) return "uninitialized offsets";
    if (got.scopes != expected.scopes) return "local-variable scopes";
    return "";
}

std::vector<char> writeOrEmpty(JB_ClassInfo& cls) {
    std::vector<char> out;
    bool failed = failsCheck([&] {
        unsigned long length = cls.getWriteLength();
        out.assign(length, 0);
        if (cls.write(length, out.data()) != 1) out.clear();
    });
    // The failure may come after out was sized, leaving zeros or part of a class, so it is cleared
    // and an empty result always means that nothing was written.
    if (failed) out.clear();
    return out;
}

TEST(StackMapCorpus, JavaBaseFramesAndScopesLandWhereTheIndicesSay) {
    fs::path root(KODEX_JAVA_BASE_CLASSES);
    if (root.empty() || !fs::exists(root)) GTEST_SKIP() << "no java.base classes at " << root;
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.path().extension() == ".class") files.push_back(e.path());
    // Directory order is unspecified; sorting makes the sampled build pick the same files each
    // time for the same tree.
    std::sort(files.begin(), files.end());
#if defined(__SANITIZE_ADDRESS__)
    const size_t step = 8;  // the sanitizer build checks a sample
#else
    const size_t step = 1;
#endif
    long methods = 0, frames = 0, uninit = 0, scopes = 0, refused = 0;
    for (size_t f = 0; f < files.size(); f += step) {
        std::ifstream in(files[f], std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Declared after bytes, cls is destroyed before the buffer it was parsed from.
        std::unique_ptr<JB_ClassInfo> cls(
            new JB_ClassInfo(static_cast<long>(bytes.size()), bytes.data(), true));
        ASSERT_TRUE(cls->isValid()) << files[f];
        std::vector<MethodPlan> plans;
        ASSERT_FALSE(failsCheck([&] {
            JB_Enumeration* e = cls->getMethods();
            unsigned n = 0;
            while (e->hasMoreElements()) {
                auto* m = static_cast<JB_MethodInfo*>(e->nextElement());
                // This condition has to stay the same as the one in the loop over the written
                // class, or plans would be paired with the wrong methods.
                if (!m->hasCode() || m->getCode()->getInstructionList().isEmpty()) continue;
                // Entry counts run 1, 2, 3, 4, 1 and so on within a class, giving different shifts
                // modulo 4, on which the padding of switch instructions depends.
                plans.push_back(plan(*m->getCode(), 1 + n++ % 4));
            }
        })) << files[f];
        std::vector<char> first = writeOrEmpty(*cls);
        if (first.empty()) {
            ++refused;  // code past 65535 bytes once widened: refused as a whole
            continue;
        }
        JB_ClassInfo again(static_cast<long>(first.size()), first.data(), false);
        ASSERT_TRUE(again.isValid()) << files[f];
        JB_Enumeration* e = again.getMethods();
        size_t k = 0;
        while (e->hasMoreElements()) {
            auto* m = static_cast<JB_MethodInfo*>(e->nextElement());
            if (!m->hasCode() || m->getCode()->getInstructionList().isEmpty()) continue;
            ASSERT_LT(k, plans.size());
            const MethodPlan& p = plans[k++];
            std::string diff = check(p, *m->getCode());
            ASSERT_EQ(diff, "") << files[f] << " " << m->getName() << m->getSignature().getText();
            ++methods;
            frames += static_cast<long>(p.old.frames.size());
            uninit += static_cast<long>(p.old.uninit.size());
            scopes += static_cast<long>(p.old.scopes.size());
        }
    }
    std::cout << "java.base: " << methods << " methods, " << frames << " frames, " << uninit
              << " uninitialized types, " << scopes << " scopes checked; " << refused << " classes refused\n";
    // The bounds shrink with the sampling step: 1000 frames become 125 at step 8.
    EXPECT_GT(frames, 1000 / static_cast<long>(step));
    EXPECT_GT(uninit, 10 / static_cast<long>(step));
    // Fewer than one class in a hundred may be refused: of 800 checked, 7 pass and 8 do not.
    EXPECT_LT(refused * 100, static_cast<long>(files.size() / step)) << "nearly every class takes the edit";
}

}  // namespace
