// Fuzz check: where the stack-map frames and local-variable scopes of a class point. For each method,
// whether every frame sits at an instruction start, every uninitialized type names a new instruction,
// and every scope starts at an instruction and ends at one or at the code's end. Instrumenting a method
// must keep a placement that held. Header-only, single-threaded like the library.
#ifndef KODEX_FUZZ_FRAME_PLACEMENT_H
#define KODEX_FUZZ_FRAME_PLACEMENT_H

#include <cstring>
#include <set>
#include <vector>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_CodeAttribute.h"
#include "JB_Enumeration.h"
#include "JB_Instruction.h"
#include "JB_MethodInfo.h"
#include "error_registry.h"
#include "recovery_point.h"

namespace kodex_fuzz {

// Frame offsets and uninitialized offsets of a StackMapTable body; false when it is malformed.
inline bool decodeFrames(const unsigned char* p, unsigned long n, std::vector<unsigned long>& frames,
                         std::vector<unsigned long>& uninit) {
    unsigned long at = 0;
    auto u1 = [&](unsigned& v) { return at + 1 <= n ? (v = p[at++], true) : false; };
    auto u2 = [&](unsigned& v) {
        return at + 2 <= n ? (v = (p[at] << 8) | p[at + 1], at += 2, true) : false;
    };
    auto types = [&](unsigned count) {
        for (unsigned k = 0; k < count; ++k) {
            unsigned tag, v;
            if (!u1(tag) || tag > 8) return false;
            if (tag == 7 && !u2(v)) return false;
            if (tag == 8) {
                if (!u2(v)) return false;
                uninit.push_back(v);
            }
        }
        return true;
    };
    unsigned count;
    if (!u2(count)) return false;
    long offset = -1;
    for (unsigned f = 0; f < count; ++f) {
        unsigned type, delta = 0, k;
        if (!u1(type)) return false;
        if (type < 64) {
            delta = type;
        } else if (type < 128) {
            delta = type - 64;
            if (!types(1)) return false;
        } else if (type < 247) {
            return false;
        } else {
            if (!u2(delta)) return false;
            if (type == 247 && !types(1)) return false;
            if (type >= 252 && type <= 254 && !types(type - 251)) return false;
            if (type == 255 && !(u2(k) && types(k) && u2(k) && types(k))) return false;
        }
        offset += static_cast<long>(delta) + 1;
        frames.push_back(static_cast<unsigned long>(offset));
    }
    return at == n;
}

// Scratch sets of one walk: they live outside the recovery point, which a failed check jumps back to.
struct PlacementScratch {
    std::set<unsigned long> starts, news;
    std::vector<unsigned long> frames, uninit;
};

inline bool placementHolds(JB_Code& code, PlacementScratch& s) {
    std::set<unsigned long>& starts = s.starts;
    std::set<unsigned long>& news = s.news;
    starts.clear();
    news.clear();
    for (JB_LinkList::Node* n = code.getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_Instruction* i = static_cast<const JB_Instruction*>(n->data);
        starts.insert(static_cast<unsigned long>(i->getPC()));
        if (i->getOpcode() == 187) news.insert(static_cast<unsigned long>(i->getPC()));
    }
    const unsigned long length = code.getCodeLength();
    for (JB_LinkList::Node* n = code.getCodeAttributes().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        const JB_CodeAttribute* a = static_cast<const JB_CodeAttribute*>(n->data);
        const char* name = a->getName();
        const unsigned char* p = reinterpret_cast<const unsigned char*>(a->JB_Attribute::getAttribute());
        const unsigned long size = a->JB_Attribute::getAttributeLength();
        if (name == nullptr || p == nullptr) continue;
        if (std::strcmp(name, "StackMapTable") == 0) {
            std::vector<unsigned long>& frames = s.frames;
            std::vector<unsigned long>& uninit = s.uninit;
            frames.clear();
            uninit.clear();
            if (!decodeFrames(p, size, frames, uninit)) return false;
            for (unsigned long f : frames)
                if (!starts.count(f)) return false;
            for (unsigned long u : uninit)
                if (!news.count(u)) return false;
        } else if (std::strcmp(name, "LocalVariableTable") == 0 ||
                   std::strcmp(name, "LocalVariableTypeTable") == 0) {
            if (size < 2 || size != 2 + 10 * static_cast<unsigned long>((p[0] << 8) | p[1])) return false;
            for (unsigned long at = 2; at < size; at += 10) {
                unsigned long start = (p[at] << 8) | p[at + 1], end = start + ((p[at + 2] << 8) | p[at + 3]);
                if (!starts.count(start) || (end != length && !starts.count(end))) return false;
            }
        }
    }
    return true;
}

// Placement of each method with code, in method order; empty when the class does not parse.
inline std::vector<bool> placementByMethod(std::vector<char> bytes) {
    std::vector<bool> out;
    PlacementScratch scratch;
    JB_ClassInfo model(static_cast<long>(bytes.size()), bytes.data(), false);
    if (!model.isValid()) return out;
    // The scratch sets and the result live out here: the guarded walk holds nothing with a destructor.
    auto walk = [&] {
        JB_Enumeration* methods = model.getMethods();
        while (methods->hasMoreElements()) {
            JB_MethodInfo* m = static_cast<JB_MethodInfo*>(methods->nextElement());
            JB_Code* code = m->getCode();
            if (code != nullptr) out.push_back(placementHolds(*code, scratch));
        }
    };
    if (!kodex::runRecoverable(walk)) {
        out.clear();
        if (HasError()) JB_ClearLastError();
    }
    return out;
}

}  // namespace kodex_fuzz

#endif
