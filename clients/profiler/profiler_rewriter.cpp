/*
 * Adds the profiler's calls to the methods of one class in two steps that share plans_. planMethod
 * only reads the code: it finds the insertion points, checks that the calls fit and takes the
 * method's numbers. editMethod later looks the plan up by the method's address and inserts the
 * calls. A plan holds pointers to instructions, so these must stay valid between the two steps. A
 * method without a plan keeps its code.
 */
#include "profiler_rewriter.h"

#include "JB_ClassInfo.h"
#include "JB_Code.h"
#include "JB_ConstantPool.h"
#include "JB_ConstantPoolEntry.h"
#include "JB_Instruction.h"
#include "JB_LinkList.h"
#include "JB_MethodInfo.h"
#include "JB_Signature.h"
#include "parking_calls.h"
#include "probe_builder.h"
#include "zvapi.h"

namespace zvprofiler {

const char* const kRuntimeClass = "com/vdx/zorvak/profiler/ProfilerRuntime";

namespace {

constexpr long kCallBytes = 3;              // invokestatic
constexpr long kNumberedCallBytes = 3 + 3;  // a push of up to 3 bytes and the call
constexpr unsigned kExtraStack = 1;         // one int argument, at a handler on top of the exception
constexpr unsigned kMaxStack = 65535;
constexpr unsigned kInvokeVirtual = 182, kInvokeInterface = 185;

}  // namespace

// A site keeps its first number: the linear search finds it again for the same three strings, and
// entries are neither removed nor reordered. The number is the index plus 1, so 0 stands for no
// site.
int32_t ParkingSites::numberOf(const std::string& owner, const std::string& name,
                               const std::string& descriptor) {
    std::lock_guard<std::mutex> hold(lock_);
    for (size_t i = 0; i < sites_.size(); ++i) {
        const Site& s = sites_[i];
        if (s.owner == owner && s.name == name && s.descriptor == descriptor)
            return static_cast<int32_t>(i + 1);
    }
    sites_.push_back({owner, name, descriptor});
    return static_cast<int32_t>(sites_.size());
}

bool ParkingSites::site(int32_t number, Site* out) const {
    // The copy is made under the lock because a push_back in numberOf may move the vector's
    // storage. An unknown number leaves out as it was.
    std::lock_guard<std::mutex> hold(lock_);
    if (number <= 0 || static_cast<size_t>(number) > sites_.size()) return false;
    *out = sites_[static_cast<size_t>(number - 1)];
    return true;
}

ProfilerRewriter::ProfilerRewriter(std::string holder, std::atomic<int32_t>* methodNumbers,
                                   ParkingSites& sites)
    : holder_(std::move(holder)), methodNumbers_(methodNumbers), sites_(sites) {}

bool ProfilerRewriter::wantClass(const zvclient::ClassFacts& facts) {
    if (zvclient::isPlatformClass(facts.name)) return false;
    className_ = facts.name;
    return true;
}

void ProfilerRewriter::planMethod(JB_ClassInfo& cls, JB_MethodInfo& method, JB_Code& code) {
    Plan plan;
    plan.shape = zvclient::shapeOf(code);
    if (plan.shape.first == nullptr) return;
    const JB_ConstantPool& pool = cls.getConstantPool();
    for (JB_LinkList::Node* n = code.getInstructionList().getFirstNode(); n != nullptr;
         n = static_cast<JB_LinkList::Node*>(n->next)) {
        auto* i = static_cast<JB_Instruction*>(n->data);
        unsigned op = i->getOpcode();
        // Opcodes 182 to 185 are invokevirtual, invokespecial, invokestatic and invokeinterface.
        // invokedynamic (186) stays out, as its constant names no owner class.
        if (i->getType() != IT_INVOKE || op < kInvokeVirtual || op > kInvokeInterface) continue;
        unsigned long index = i->getUnsignedOperand(1);
        if (index == 0 || index >= pool.getSize()) continue;
        const JB_ConstantPoolEntry& ref = pool[static_cast<uint16_t>(index)];
        const char* owner = ref.getClassName();
        const char* name = ref.getName();
        if (!zvprofile::isParkingCall(owner, name)) continue;
        plan.parkingCalls.push_back({i, sites_.numberOf(owner, name, ref.getSignature().getText())});
    }
    // An upper bound on the added bytes. With two returns, one handler and one parking call it is
    // 6 + 3 * 2 + 6 * 1 + 9 * 1 = 27.
    long bytes = kNumberedCallBytes + kCallBytes * static_cast<long>(plan.shape.returns.size()) +
                 kNumberedCallBytes * static_cast<long>(plan.shape.handlerStarts.size()) +
                 (kNumberedCallBytes + kCallBytes) * static_cast<long>(plan.parkingCalls.size());
    std::string name = className_ + "." + method.getName() + method.getSignature().getText();
    // Checked before the method numbers are taken, so a method skipped here uses up none.
    if (bytes > code.getRemainingCapacity() || code.getMaxStack() + kExtraStack > kMaxStack) {
        notes_.push_back(name + " is left unchanged: its code has no room for the profiler's calls");
        return;
    }
    // Relaxed order is enough: threads need distinct numbers, and no other data is passed along
    // with the counter.
    plan.number = methodNumbers_->fetch_add(1, std::memory_order_relaxed);
    plan.agentNumber =
        AG_ReserveMethodNumber(className_.c_str(), method.getName(), method.getSignature().getText());
    methods_.push_back({method.getName(), method.getSignature().getText(), plan.number});
    plans_[&method] = std::move(plan);
}

void ProfilerRewriter::editMethod(JB_ClassInfo&, JB_MethodInfo& method, JB_Code& code) {
    auto found = plans_.find(&method);
    if (found == plans_.end()) return;
    const Plan& plan = found->second;
    // At one instruction the before-list runs in insertion order: entry, handler report, parking, exit.
    zvclient::ProbeBuilder entry(code);
    if (plan.agentNumber > 0) {
        int32_t args[] = {plan.agentNumber};
        entry.callStatic(holder_.c_str(), "methodEntryNumbered", "(I)V", args);
    } else {
        entry.callStatic(holder_.c_str(), "methodEntry", "()V");
    }
    entry.insertBefore(plan.shape.first);
    for (JB_Instruction* handler : plan.shape.handlerStarts) {
        int32_t args[] = {plan.number};
        zvclient::ProbeBuilder(code).callStatic(kRuntimeClass, "caught", "(I)V", args).insertBefore(handler);
    }
    for (const auto& [call, site] : plan.parkingCalls) {
        int32_t args[] = {site};
        zvclient::ProbeBuilder(code).callStatic(kRuntimeClass, "parked", "(I)V", args).insertBefore(call);
        zvclient::ProbeBuilder(code).callStatic(kRuntimeClass, "unparked", "()V").insertAfter(call);
    }
    // In an empty void method the return is also the first instruction; entry was inserted first,
    // so it still runs before this exit.
    for (JB_Instruction* exit : plan.shape.returns)
        zvclient::ProbeBuilder(code).callStatic(holder_.c_str(), "methodExit", "()V").insertBefore(exit);
    // One slot serves all the calls, since each pops its int before another is pushed. The sum
    // fits the cast because planMethod refused anything above 65535.
    code.setMaxStack(static_cast<unsigned short>(code.getMaxStack() + kExtraStack));
}

}  // namespace zvprofiler
