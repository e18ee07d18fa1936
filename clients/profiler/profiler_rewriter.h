// Rewrites one class for the profiler's bytecode method events (a MethodEditor for the shared class
// rewriting): each method calls the agent's numbered entry native with the number the agent gave out
// for it (AG_ReserveMethodNumber; the plain methodEntry when it has none) and methodExit before each
// return; each exception handler first tells the profiler that its method's frame is current again
// (ProfilerRuntime.caught), since an exception leaves frames without their exits; and each call of a
// parking method (parking_calls.h) is bracketed by ProfilerRuntime.parked and unparked, so the wait gets
// a node of its own. A method with no room for its calls is left as it is. One rewriter per class;
// rewriters on several loader threads share only the method-number counter and the parking sites.
#ifndef ZVPROFILER_PROFILER_REWRITER_H
#define ZVPROFILER_PROFILER_REWRITER_H

#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "class_rewrite.h"
#include "method_shape.h"
#include "rewritten_methods.h"

namespace zvprofiler {

extern const char* const kRuntimeClass;  // "com/vdx/zorvak/profiler/ProfilerRuntime"

// The parking calls that rewritten code makes, numbered from 1 (their number is their probe's argument).
class ParkingSites {
  public:
    struct Site {
        std::string owner, name, descriptor;
    };
    int32_t numberOf(const std::string& owner, const std::string& name, const std::string& descriptor);
    // The site of a number; false when there is none.
    bool site(int32_t number, Site* out) const;

  private:
    mutable std::mutex lock_;  // guards sites_
    std::vector<Site> sites_;
};

class ProfilerRewriter : public zvclient::MethodEditor {
  public:
    // holder is the class of the agent's natives; methodNumbers the profiler's next method number.
    ProfilerRewriter(std::string holder, std::atomic<int32_t>* methodNumbers, ParkingSites& sites);

    bool wantClass(const zvclient::ClassFacts& facts) override;
    void planMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) override;
    void editMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) override;
    void finished(bool rewritten) override { rewritten_ = rewritten; }

    bool rewritten() const { return rewritten_; }
    const std::string& className() const { return className_; }
    const std::vector<zvclient::RewrittenMethod>& methods() const { return methods_; }
    const std::vector<std::string>& notes() const { return notes_; }

  private:
    struct Plan {
        zvclient::MethodShape shape;
        int32_t number = 0;        // the profiler's own, for the handler reports
        int32_t agentNumber = -1;  // the agent's, for the numbered entry; -1: none
        std::vector<std::pair<JB_Instruction*, int32_t>> parkingCalls;  // call and its site number
    };

    std::string holder_;
    std::atomic<int32_t>* methodNumbers_;
    ParkingSites& sites_;
    std::string className_;
    bool rewritten_ = false;
    std::map<const JB_MethodInfo*, Plan> plans_;
    std::vector<zvclient::RewrittenMethod> methods_;
    std::vector<std::string> notes_;
};

}  // namespace zvprofiler

#endif
