// parsearg over the option table: which words it consumes and what each one changes, for each VM
// kind. Each case starts the agent with no options in a process of its own (startup_probe), then
// hands the case's words to parsearg; the flags before the words are 0x7 (kinds 1 and 2) or 0x22 (3).
#include <gtest/gtest.h>

#include "probe_runner.h"

namespace {

// One process start. The words go to parsearg in order in the same process, so a later word sees
// what earlier ones changed; several cases use a first word just to move away from the start
// value.
struct OptionCase {
    const char* what;
    int kind;
    std::vector<std::string> words;
    // One answer per word: 1 when parsearg took it, 0 when it is left for the clients. Empty when
    // the case has no words.
    const char* consumed;  // parsearg's answers, comma-separated
    const char* flags;
    std::vector<std::pair<std::string, std::string>> state;  // further expected state
    const char* message;  // expected on standard error before the probe's own line; "" for none
};

// Starts the probe for one case and compares its state and standard error. o.text stays null, so
// whatever differs from the start values comes from the words. A failed ASSERT leaves only this
// case; the caller's loop goes on with the next.
void check(const OptionCase& c) {
    SCOPED_TRACE(c.what);
    probe::Options o;
    o.vmKind = c.kind;
    o.words = c.words;
    probe::Result r = probe::run(o);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r["consumed"], c.consumed);
    EXPECT_EQ(r["flags"], c.flags);
    for (const auto& kv : c.state) EXPECT_EQ(r[kv.first], kv.second) << kv.first;
    // Whole-text equality: an unexpected message fails the case just as a missing one does. The
    // probe prints its own line after the words are parsed, so it comes last.
    EXPECT_EQ(r.err, std::string(c.message) + "probe stderr\n");
}

TEST(Parsearg, FunctionItemsSetTheSelectorAndAccumulateFlags) {
    // From 0x7, performance adds 0x8 and heapdump 0x10, while profile adds both: 0x1f. For
    // "coverage,profile" the result is also 0x1f, the same as for profile alone, with none of the
    // 0xc0 that coverage adds. From 0x22, threads adds 0x100 and none clears the word. A function
    // option with only empty items is still consumed.
    const OptionCase cases[] = {
        {"profile", 2, {"-zv_function=profile"}, "1", "0x1f", {{"function", "1"}}, ""},
        {"performance", 2, {"-zv_function=performance"}, "1", "0xf", {{"function", "1"}}, ""},
        {"heapdump", 2, {"-zv_function=heapdump"}, "1", "0x17", {{"function", "1"}}, ""},
        {"coverage", 2, {"-zv_function=coverage"}, "1", "0xc7", {{"function", "2"}}, ""},
        {"threads", 3, {"-zv_function=threads"}, "1", "0x122", {{"function", "4"}}, ""},
        {"none", 3, {"-zv_function=none"}, "1", "0x0", {{"function", "0"}}, ""},
        {"last item decides, flags accumulate",
         2,
         {"-zv_function=coverage,profile"},
         "1",
         "0x1f",
         {{"function", "1"}},
         ""},
        {"names and items in any case", 2, {"-ZV_Function=PrOfIlE"}, "1", "0x1f", {{"function", "1"}}, ""},
        {"no values change nothing",
         2,
         {"-zv_function", "-zv_function=,,"},
         "1,1",
         "0x7",
         {{"function", "0"}},
         ""},
        {"a longer name is another option",
         2,
         {"-zv_functionX=profile", "-zv_function_x=none"},
         "0,0",
         "0x7",
         {{"function", "0"}},
         ""},
        {"unknown words go to the clients", 2, {"-zv_unknown=1", "plain", ""}, "0,0,0", "0x7", {}, ""},
    };
    for (const OptionCase& c : cases) check(c);
}

TEST(Parsearg, ValueOptionsStoreTheirValue) {
    // A program name must be a single value: a,b is consumed without a message but stores nothing.
    // The working directory is checked through the probe's getcwd, called after the words were
    // parsed, so the process itself must have moved. Affinity takes even the value x without
    // complaint.
    const OptionCase cases[] = {
        {"four values",
         2,
         {"-zv_snapshot_dir=/snap", "-zv_output_file=out.zvp", "-zv_socket=host:4444",
          "-zv_program_name=pkg/Main"},
         "1,1,1,1",
         "0x7",
         {{"snapshot_dir", "/snap"},
          {"output_file", "out.zvp"},
          {"socket", "host:4444"},
          {"program_name", "pkg/Main"}},
         ""},
        {"second spellings",
         3,
         {"-zv_outputfile=o2", "-zv_programname=P"},
         "1,1",
         "0x22",
         {{"output_file", "o2"}, {"program_name", "P"}},
         ""},
        {"program name without a single value",
         2,
         {"-zv_program_name=a,b"},
         "1",
         "0x7",
         {{"program_name", "(null)"}},
         ""},
        {"working directory", 2, {"-zv_working_dir=/"}, "1", "0x7", {{"cwd", "/"}}, ""},
        {"affinity is read and ignored",
         2,
         {"-zv_vm_process_affinity=3", "-zv_vmprocessaffinity=x"},
         "1,1",
         "0x7",
         {},
         ""},
    };
    for (const OptionCase& c : cases) check(c);
}

TEST(Parsearg, NativeWrappingAppliesOnlyToTheClassicVM) {
    // The bit at stake is 0x4: 0x7 becomes 0x3 when wrapping is turned off, and 0x7 again when
    // turned back on. On kind 3 the words are still consumed and the flags stay at 0x22;
    // wrap_native and nowrapnative print a message, whereas track_natives is silent, even for the
    // value maybe. Kind 1 gets the same message for wrap_native.
    const OptionCase cases[] = {
        {"track false", 2, {"-zv_track_natives=false"}, "1", "0x3", {}, ""},
        {"track true after nowrap", 2, {"-zv_nowrapnative", "-zv_track_natives=TRUE"}, "1,1", "0x7", {}, ""},
        {"track on JDK 1.2 is ignored quietly", 3, {"-zv_track_natives=maybe"}, "1", "0x22", {}, ""},
        {"wrap false", 2, {"-zv_wrap_native=false"}, "1", "0x3", {}, ""},
        {"wrap on JDK 1.2",
         3,
         {"-zv_wrap_native=true"},
         "1",
         "0x22",
         {},
         "-zv_wrap_native option is not applicable to JDK 1.2\n"},
        {"nowrap", 2, {"-zv_nowrapnative"}, "1", "0x3", {}, ""},
        {"nowrap on JDK 1.2",
         3,
         {"-zv_nowrapnative"},
         "1",
         "0x22",
         {},
         "-zv_nowrapnative option is not applicable to JDK 1.2\n"},
        {"wrap without a VM table",
         1,
         {"-zv_wrap_native=true"},
         "1",
         "0x7",
         {},
         "-zv_wrap_native option is not applicable to JDK 1.2\n"},
    };
    for (const OptionCase& c : cases) check(c);
}

TEST(Parsearg, MethodEventSourceAppliesOnlyToTheProfilerInterface) {
    // Choosing kodex on kind 3 swaps bit 0x20 for 0x1 and keeps 0x2, so 0x22 becomes 0x3; choosing
    // jvmpi swaps them back. The reversing cases start with -zv_usekodex because 0x22 is already
    // the start value, and a word that did nothing would pass unnoticed. On kinds 1 and 2 the
    // message repeats the spelling used, and the value bad draws no complaint of its own.
    const OptionCase cases[] = {
        {"use_kodex true", 3, {"-zv_use_kodex=true"}, "1", "0x3", {}, ""},
        {"use_kodex false", 3, {"-zv_usekodex", "-zv_use_kodex=false"}, "1,1", "0x22", {}, ""},
        {"usekodex", 3, {"-zv_usekodex"}, "1", "0x3", {}, ""},
        {"use_jvmpi true", 3, {"-zv_usekodex", "-zv_use_jvmpi=true"}, "1,1", "0x22", {}, ""},
        {"use_jvmpi false", 3, {"-zv_use_jvmpi=false"}, "1", "0x3", {}, ""},
        {"usejvmpi", 3, {"-zv_usekodex", "-zv_usejvmpi"}, "1,1", "0x22", {}, ""},
        {"use_kodex on JDK 1.1",
         2,
         {"-zv_use_kodex=true"},
         "1",
         "0x7",
         {},
         "-zv_use_kodex option is not applicable to JDK 1.1\n"},
        {"usekodex on JDK 1.1",
         2,
         {"-zv_usekodex"},
         "1",
         "0x7",
         {},
         "-zv_usekodex option is not applicable to JDK 1.1\n"},
        {"use_jvmpi on JDK 1.1",
         2,
         {"-zv_use_jvmpi=bad"},
         "1",
         "0x7",
         {},
         "-zv_use_jvmpi option is not applicable to JDK 1.1\n"},
        {"usejvmpi on JDK 1.1",
         2,
         {"-zv_usejvmpi"},
         "1",
         "0x7",
         {},
         "-zv_usejvmpi option is not applicable to JDK 1.1\n"},
        {"use_kodex without a VM table",
         1,
         {"-zv_use_kodex=true"},
         "1",
         "0x7",
         {},
         "-zv_use_kodex option is not applicable to JDK 1.1\n"},
        // Once the vendor forces the profiler interface, the short forms and use_jvmpi do nothing,
        // and use_jvmpi's value is not even looked at.
        {"forced",
         3,
         {"-zv_vm_vendor=Acme", "-zv_usekodex", "-zv_use_jvmpi=garbage", "-zv_use_jvmpi=false"},
         "1,1,1,1",
         "0x22",
         {{"force_jvmpi", "1"}},
         ""},
    };
    for (const OptionCase& c : cases) check(c);
}

TEST(Parsearg, VendorNamesTheVMAndForcesTheProfilerInterfaceUnlessSun) {
    // Forcing is not undone by a later sun: after ibm, it sets the vendor back to 1 and "Sun", but
    // force_jvmpi stays 1. The known names are stored in a fixed spelling (ibm gives "IBM"), while
    // Acme is kept as typed with vendor 0. The last case gives no words and pins the defaults the
    // others depart from.
    const OptionCase cases[] = {
        {"sun",
         3,
         {"-zv_vm_vendor=ibm", "-zv_vm_vendor=sun"},
         "1,1",
         "0x22",
         {{"vm_vendor", "1"}, {"vm_vendor_str", "Sun"}, {"force_jvmpi", "1"}},
         ""},
        {"ibm",
         3,
         {"-zv_vm_vendor=ibm"},
         "1",
         "0x22",
         {{"vm_vendor", "2"}, {"vm_vendor_str", "IBM"}, {"force_jvmpi", "1"}},
         ""},
        {"other",
         2,
         {"-zv_vm_vendor=Acme"},
         "1",
         "0x7",
         {{"vm_vendor", "0"}, {"vm_vendor_str", "Acme"}, {"force_jvmpi", "1"}},
         ""},
        {"no value",
         2,
         {"-zv_vm_vendor"},
         "1",
         "0x7",
         {{"vm_vendor", "0"}, {"vm_vendor_str", "(null)"}, {"force_jvmpi", "1"}},
         ""},
        {"untouched",
         2,
         {},
         "",
         "0x7",
         {{"vm_vendor", "1"}, {"vm_vendor_str", "Sun"}, {"force_jvmpi", "0"}},
         ""},
    };
    for (const OptionCase& c : cases) check(c);
}

}  // namespace
