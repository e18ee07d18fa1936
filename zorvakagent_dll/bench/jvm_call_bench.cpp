// Method-call cost in a real JVM under the agent: runs CallBench without the agent, rewritten with the
// AgentInfo natives and a counting client (with and without the caller look-up), rewritten with calls
// to empty Java methods, and with the profiler-interface (JVMTI) method events. Prints ns per call and
// the ratio to the run without the agent. Usage: agent_jvm_call_bench [calls] (default 10^8; the JVMTI
// run takes a tenth of them).
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "class_downgrade.h"

namespace {

std::string classDirectory() {
    char directory[] = "/tmp/zv_call_bench_XXXXXX";
    if (mkdtemp(directory) == nullptr) return "";
    for (const char* name : {"CallBench", "CallBenchHooks"}) {
        std::ifstream in(std::string(ZV_BENCH_CLASSES) + "/" + name + ".class", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint8_t> old = kodex_test::ClassDowngrade(bytes).run();
        std::ofstream out(std::string(directory) + "/" + name + ".class", std::ios::binary);
        out.write(reinterpret_cast<const char*>(old.data()), static_cast<std::streamsize>(old.size()));
    }
    return directory;
}

// ns per call as CallBench reports it; negative when the run failed.
double run(const std::string& environment, const std::string& agent, const std::string& classes, long calls) {
    std::string command = environment + " " ZV_BENCH_JAVA
                          " -XX:CompileCommand=quiet -XX:CompileCommand=dontinline,CallBench::target " +
                          (agent.empty() ? "" : "'-agentpath:" ZV_BENCH_AGENT "=" + agent + "' ") + "-cp " +
                          classes + " CallBench " + std::to_string(calls) + " 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (out == nullptr) return -1;
    double ns = -1;
    if (std::fscanf(out, "ns/call %lf", &ns) != 1) ns = -1;
    pclose(out);
    return ns;
}

}  // namespace

int main(int argc, char** argv) {
    long calls = argc > 1 ? std::atol(argv[1]) : 100000000L;
    std::string classes = classDirectory();
    const std::string rewrite = "ZV_ADAPTER_LOG=/dev/null ZV_REWRITE_CLASS=CallBench ZV_REWRITE_LINES=0 "
                                "LD_LIBRARY_PATH=" ZV_BENCH_REWRITE_CLIENT_DIR;
    struct Case {
        const char* name;
        std::string environment, agent;
        long calls;
    } cases[] = {
        {"no agent", "", "", calls},
        {"natives, counting client", rewrite, "-zv_function=profile", calls},
        {"natives without the caller look-up", rewrite + " ZV_REWRITE_WITHOUT_CALLER=1", "-zv_function=profile", calls},
        {"empty Java methods", rewrite + " ZV_REWRITE_HOLDER=CallBenchHooks", "-zv_function=profile", calls},
        {"JVMTI method events", "ZV_ADAPTER_LOG=/dev/null ZV_ADAPTER_EVENTS=0,1,2 LD_LIBRARY_PATH=" ZV_BENCH_LOG_CLIENT_DIR,
         "-zv_function=profile", calls / 10},
    };
    double base = 0;
    for (const Case& c : cases) {
        double ns = run(c.environment, c.agent, classes, c.calls);
        if (base == 0) base = ns;
        std::printf("%-36s %10.2f ns/call  x%.1f\n", c.name, ns, base > 0 ? ns / base : 0.0);
    }
    std::system(("rm -rf " + classes).c_str());
    return 0;
}
