// Rewrites one class for coverage (a MethodEditor for the shared class rewriting) and records its
// layout. Two probe modes:
//   array:  each method entry and each line start adds one to the thread's counter of it, with plain
//           bytecode on the array that CoverageCounters.counters(slot, size) gives; no native call.
//   native: each method calls the agent's numbered entry native (AG_ReserveMethodNumber; the plain
//           methodEntry when it has no number) and methodExit, each line start calls
//           lineExecute(line), and each exception handler first tells the client that its frame is
//           current again (CoverageCounters.caught(method)).
// The probe of a line that starts at offset 0 follows the placement rule of method_shape.h, so that
// loops back to the top of a method are counted. A method whose code has no room for its probes is
// left as it is and out of the layout. One rewriter per class; rewriters on several threads share only
// the method-number counter.
#ifndef ZVCOVERAGE_COVERAGE_REWRITER_H
#define ZVCOVERAGE_COVERAGE_REWRITER_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "class_rewrite.h"
#include "coverage_layout.h"
#include "method_shape.h"
#include "probe_builder.h"

namespace zvcoverage {

enum class ProbeMode { kArray, kNative };

extern const char* const kCountersClass;  // "com/vdx/zorvak/coverage/CoverageCounters"

class CoverageRewriter : public zvclient::MethodEditor {
  public:
    // wanted chooses the classes; holder is the class of the agent's natives (native mode); slot is
    // this class's number; methodNumbers the client's next method number, advanced for each method.
    CoverageRewriter(ProbeMode mode, std::string holder, uint32_t slot, std::atomic<int32_t>* methodNumbers,
                     std::function<bool(const zvclient::ClassFacts&)> wanted);

    bool wantClass(const zvclient::ClassFacts& facts) override;
    void planMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) override;
    void editMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) override;
    void finished(bool rewritten) override { rewritten_ = rewritten; }

    bool rewritten() const { return rewritten_; }
    // The layout of the class as rewritten (complete once rewritten()).
    ClassCoverage& layout() { return layout_; }
    // One line per method that was left unchanged or whose jumps back to its first instruction are
    // not all counted (conditional branches, switches or jsr to offset 0 where no probe could follow
    // the first instruction).
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    struct Plan {
        zvclient::MethodShape shape;
        size_t method = 0;  // index into layout_.methods
    };

    void counterProbe(zvclient::ProbeBuilder& probe, const std::vector<uint32_t>& counters) const;
    void insertLineProbe(JB_Code& code, JB_Instruction* at, bool after, const LineCounter& line);

    ProbeMode mode_;
    std::string holder_;
    std::function<bool(const zvclient::ClassFacts&)> wanted_;
    ClassCoverage layout_;
    std::atomic<int32_t>* methodNumbers_;
    bool rewritten_ = false;
    std::map<const JB_MethodInfo*, Plan> plans_;
    std::vector<std::string> notes_;
};

}  // namespace zvcoverage

#endif
