#include "coverage_rewriter.h"

#include <algorithm>

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"
#include "probe_builder.h"
#include "zvapi.h"

namespace zvcoverage {

const char* const kCountersClass = "com/vdx/zorvak/coverage/CoverageCounters";

namespace {

// Most bytes one probe of each kind adds: pushes take up to 3 bytes (sipush, ldc_w), a call 3.
constexpr long kArrayProbeBytes =
    3 + 3 + 3 + 3 + 5;  // slot, size, call, counter, dup2 laload lconst_1 ladd lastore
constexpr long kNativeLineBytes = 3 + 3;
constexpr long kNativeCallBytes = 3 + 3;  // an exit, or an entry with its number
constexpr long kCaughtBytes = 3 + 3;
// Stack a probe needs above what the method holds where it runs: the array probe's array and index,
// their copies, then a long and the long 1, with one more copy of the array below them when one fetch
// serves two counters; a native probe's one argument, at a handler on top of the exception.
constexpr unsigned kArrayProbeStack = 7;
constexpr unsigned kNativeProbeStack = 2;
constexpr unsigned kMaxStack = 65535;

std::string methodName(const ClassCoverage& cls, JB_MethodInfo& method) {
    return cls.name + "." + method.getName() + method.getSignature().getText();
}

}  // namespace

CoverageRewriter::CoverageRewriter(ProbeMode mode, std::string holder, uint32_t slot,
                                   std::atomic<int32_t>* methodNumbers,
                                   std::function<bool(const zvclient::ClassFacts&)> wanted)
    : mode_(mode), holder_(std::move(holder)), wanted_(std::move(wanted)), methodNumbers_(methodNumbers) {
    layout_.slot = slot;
}

bool CoverageRewriter::wantClass(const zvclient::ClassFacts& facts) {
    if (!wanted_(facts)) return false;
    layout_.name = facts.name;
    layout_.sourceFile = facts.sourceFile;
    return true;
}

void CoverageRewriter::planMethod(JB_ClassInfo&, JB_MethodInfo& method, JB_Code& code) {
    Plan plan;
    plan.shape = zvclient::shapeOf(code);
    const zvclient::MethodShape& shape = plan.shape;
    if (shape.first == nullptr) return;

    size_t probes = 1 + shape.lineStarts.size() + shape.gotosToFirst.size();
    long bytes = mode_ == ProbeMode::kArray
                     ? static_cast<long>(probes) * kArrayProbeBytes
                     : kNativeCallBytes * static_cast<long>(1 + shape.returns.size()) +
                           kNativeLineBytes * static_cast<long>(probes - 1) +
                           kCaughtBytes * static_cast<long>(shape.handlerStarts.size());
    unsigned extra = mode_ == ProbeMode::kArray ? kArrayProbeStack : kNativeProbeStack;
    if (bytes > code.getRemainingCapacity() || code.getMaxStack() + extra > kMaxStack) {
        notes_.push_back(methodName(layout_, method) +
                         " is left unchanged: its code has no room for the probes");
        return;
    }

    MethodCoverage m;
    m.name = method.getName();
    m.descriptor = method.getSignature().getText();
    m.number = methodNumbers_->fetch_add(1, std::memory_order_relaxed);
    m.entryCounter = layout_.counterCount++;
    std::vector<int32_t> lines;
    for (const zvclient::LineStart& start : shape.lineStarts) lines.push_back(start.line);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    if (!lines.empty()) {
        m.firstLine = shape.firstLine;
        m.lineCount = shape.lastLine - shape.firstLine + 1;
        m.counterOfLine.assign(static_cast<size_t>(m.lineCount), -1);
        for (int32_t line : lines) {
            m.counterOfLine[static_cast<size_t>(line - m.firstLine)] =
                static_cast<int32_t>(layout_.counterCount);
            m.lines.push_back({line, layout_.counterCount++});
        }
    }
    if (shape.otherJumpsToFirst && !shape.firstCarriesCodeAfter && !shape.lineStarts.empty() &&
        shape.lineStarts.front().at == shape.first)
        notes_.push_back(methodName(layout_, method) +
                         ": conditional jumps back to its first line are not counted on that line");
    plan.method = layout_.methods.size();
    layout_.methods.push_back(std::move(m));
    plans_[&method] = std::move(plan);
}

void CoverageRewriter::counterProbe(zvclient::ProbeBuilder& probe,
                                    const std::vector<uint32_t>& counters) const {
    int32_t args[] = {static_cast<int32_t>(layout_.slot), static_cast<int32_t>(layout_.counterCount)};
    probe.callStatic(kCountersClass, "counters", "(II)[J", args);
    // One fetch of the array serves every counter of one place: all but the last keep a copy of it.
    for (size_t i = 0; i < counters.size(); ++i) {
        if (i + 1 < counters.size()) probe.op(zvclient::opcode::kDup);
        probe.pushInt(static_cast<int32_t>(counters[i]))
            .op(zvclient::opcode::kDup2)
            .op(zvclient::opcode::kLaload)
            .op(zvclient::opcode::kLconst1)
            .op(zvclient::opcode::kLadd)
            .op(zvclient::opcode::kLastore);
    }
}

void CoverageRewriter::insertLineProbe(JB_Code& code, JB_Instruction* at, bool after,
                                       const LineCounter& line) {
    zvclient::ProbeBuilder probe(code);
    if (mode_ == ProbeMode::kNative) {
        int32_t args[] = {line.line};
        probe.callStatic(holder_.c_str(), "lineExecute", "(I)V", args);
    } else {
        counterProbe(probe, {line.counter});
    }
    if (after)
        probe.insertAfter(at);
    else
        probe.insertBefore(at);
}

void CoverageRewriter::editMethod(JB_ClassInfo&, JB_MethodInfo& method, JB_Code& code) {
    auto found = plans_.find(&method);
    if (found == plans_.end()) return;
    const zvclient::MethodShape& shape = found->second.shape;
    const MethodCoverage& m = layout_.methods[found->second.method];

    // A first line that starts at the entry and is not reached again by jumps back to it shares the
    // entry probe's fetch of the counters.
    bool firstLineAtEntry = !shape.lineStarts.empty() && shape.lineStarts.front().at == shape.first &&
                            !(shape.jumpsToFirst && shape.firstCarriesCodeAfter);
    bool shareEntry = mode_ == ProbeMode::kArray && firstLineAtEntry;

    // At one instruction the before-list runs in insertion order: entry, handler report, line, exit.
    zvclient::ProbeBuilder entry(code);
    if (mode_ == ProbeMode::kNative) {
        // The agent's number for the method lets its entry native skip looking up its caller.
        int32_t number = AG_ReserveMethodNumber(layout_.name.c_str(), m.name.c_str(), m.descriptor.c_str());
        int32_t args[] = {number};
        if (number > 0)
            entry.callStatic(holder_.c_str(), "methodEntryNumbered", "(I)V", args);
        else
            entry.callStatic(holder_.c_str(), "methodEntry", "()V");
    } else if (shareEntry) {
        counterProbe(entry,
                     {m.entryCounter, static_cast<uint32_t>(m.counterFor(shape.lineStarts.front().line))});
    } else {
        counterProbe(entry, {m.entryCounter});
    }
    entry.insertBefore(shape.first);

    if (mode_ == ProbeMode::kNative) {
        for (JB_Instruction* handler : shape.handlerStarts) {
            int32_t args[] = {m.number};
            zvclient::ProbeBuilder caught(code);
            caught.callStatic(kCountersClass, "caught", "(I)V", args).insertBefore(handler);
        }
    }

    for (const zvclient::LineStart& start : shape.lineStarts) {
        LineCounter line{start.line, static_cast<uint32_t>(m.counterFor(start.line))};
        bool atFirst = start.at == shape.first;
        if (atFirst && shape.jumpsToFirst && shape.firstCarriesCodeAfter) {
            insertLineProbe(code, start.at, true, line);
            continue;
        }
        if (!(atFirst && shareEntry)) insertLineProbe(code, start.at, false, line);
        if (!atFirst || !shape.jumpsToFirst) continue;
        // A goto back to offset 0 lands after the code inserted there: it reaches the line again.
        for (JB_Instruction* jump : shape.gotosToFirst) insertLineProbe(code, jump, false, line);
    }

    if (mode_ == ProbeMode::kNative) {
        for (JB_Instruction* exit : shape.returns) {
            zvclient::ProbeBuilder probe(code);
            probe.callStatic(holder_.c_str(), "methodExit", "()V").insertBefore(exit);
        }
    }
    unsigned extra = mode_ == ProbeMode::kArray ? kArrayProbeStack : kNativeProbeStack;
    code.setMaxStack(static_cast<unsigned short>(code.getMaxStack() + extra));
}

}  // namespace zvcoverage
