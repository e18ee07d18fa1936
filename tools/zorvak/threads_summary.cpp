/*
 * Turns a read thread report into indented text in two ranked lists, built in one pass from top to
 * bottom. Monitors without contention and threads without blocked or waiting time are filtered out
 * first, then pointers into the report are sorted, so the report itself stays as it was and must
 * outlive the call. Figures are formatted in a small fixed buffer, while names and places, which
 * can be long, are appended to the string outside it.
 */
#include "threads_summary.h"

#include <algorithm>
#include <cstdio>

#include "java_display_name.h"

namespace {

// "sample/Ledger.add(J)V:12" as "sample.Ledger.add(long) line 12"; without ":line" (a synchronized
// method is contended before its first line) the method alone.
std::string siteText(const std::string& where) {
    if (where.empty()) return "unknown place";
    size_t paren = where.find('(');
    // The last dot before the parenthesis parts class from method. In "sample/Ledger.add(J)V:12"
    // the dot is at 13, the parenthesis at 17 and the colon at 21, which gives "add" and the
    // descriptor "(J)V". A place without either mark is returned unchanged.
    size_t dot = paren == std::string::npos ? std::string::npos : where.rfind('.', paren);
    if (dot == std::string::npos) return where;
    size_t colon = where.rfind(':');
    // A colon counts as the line's mark just when it follows the parenthesis.
    bool hasLine = colon != std::string::npos && colon > paren;
    std::string descriptor = where.substr(paren, hasLine ? colon - paren : std::string::npos);
    return zvjava::javaMethodName(where.substr(0, dot), where.substr(dot + 1, paren - dot - 1), descriptor) +
           (hasLine ? " line " + where.substr(colon + 1) : "");
}

}  // namespace

std::string summarizeThreads(const zvthreads::ThreadReport& report, size_t monitors) {
    std::string out;
    char line[128];
    size_t contended = 0;
    for (const zvthreads::MonitorLine& m : report.monitors) {
        if (m.contentions > 0) ++contended;
    }
    std::snprintf(line, sizeof line, "  %zu threads, %zu contended monitors\n", report.threads.size(),
                  contended);
    out += line;
    std::vector<const zvthreads::MonitorLine*> byBlocked;
    for (const zvthreads::MonitorLine& m : report.monitors) {
        if (m.contentions > 0) byBlocked.push_back(&m);
    }
    // The sort is stable, so monitors with equal blocked time keep the report's order and the same
    // report gives the same text.
    std::stable_sort(byBlocked.begin(), byBlocked.end(),
                     [](const zvthreads::MonitorLine* a, const zvthreads::MonitorLine* b) {
                         return a->blockedMs > b->blockedMs;
                     });
    if (!byBlocked.empty()) out += "  most contended monitors (blocked time, contentions):\n";
    // The monitors argument also caps the thread list further down, while the blocked threads
    // under a monitor are listed without a cap.
    for (size_t i = 0; i < byBlocked.size() && i < monitors; ++i) {
        const zvthreads::MonitorLine& m = *byBlocked[i];
        std::snprintf(line, sizeof line, "    %10.1f ms %6u  ", m.blockedMs, m.contentions);
        out += line + siteText(m.where) + "\n";
        for (const zvthreads::MonitorThreadLine& b : m.blocked) {
            std::snprintf(line, sizeof line, "      %10.1f ms %6u  blocked: ", b.ms, b.count);
            // b.thread is a position in report.threads, so the two lists have to come from the
            // same report.
            out += line + report.threads[b.thread].name + "\n";
        }
    }
    // The JDK's own service threads (reference handling, cleaners) wait all their lives: not the
    // program's story.
    std::vector<const zvthreads::ThreadLine*> threads;
    for (const zvthreads::ThreadLine& t : report.threads) {
        bool service = t.group == "system" || t.group == "InnocuousThreadGroup";
        if (!service && (t.blockedMs > 0 || t.waitedMs > 0)) threads.push_back(&t);
    }
    std::stable_sort(threads.begin(), threads.end(),
                     [](const zvthreads::ThreadLine* a, const zvthreads::ThreadLine* b) {
                         // Ranked by the sum: 5 ms blocked with 20 ms waiting comes before 15 ms
                         // blocked with none.
                         return a->blockedMs + a->waitedMs > b->blockedMs + b->waitedMs;
                     });
    if (!threads.empty()) out += "  threads by time blocked and waiting:\n";
    for (size_t i = 0; i < threads.size() && i < monitors; ++i) {
        std::snprintf(line, sizeof line, "    %10.1f ms blocked %10.1f ms waiting  ", threads[i]->blockedMs,
                      threads[i]->waitedMs);
        out += line + threads[i]->name + "\n";
    }
    return out;
}
