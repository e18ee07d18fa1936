/*
 * Turns a thread report into line-oriented text and reads such text back. Writing escapes the free
 * texts so that a separator or line break inside a name cannot split a record. Reading splits a
 * line at the bars, checks the record kind and field count, and only then converts the fields,
 * stopping at the first error with its line number. Threads and monitors are numbered by position,
 * and blocked or waited lines refer to those numbers, so the order of the lines carries meaning.
 */
#include "thread_report.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace zvthreads {

namespace {

const char kHeader[] = "zorvak-threads 1";

// The percent sign is escaped too, so a name that really contains "%7C" is written as "%257C" and
// comes back unchanged.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '%':
                out += "%25";
                break;
            case '|':
                out += "%7C";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Accepts just the codes that escaped writes, in upper case; any other use of '%' is an error. On
// failure out holds the part decoded so far.
bool unescaped(const std::string& text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            *out += text[i];
            continue;
        }
        // Two characters must follow the '%': "%7C" has size 3 and passes at i = 0, while "%7" has
        // size 2 and fails.
        if (i + 2 >= text.size()) return false;
        std::string code = text.substr(i + 1, 2);
        if (code == "25")
            *out += '%';
        else if (code == "7C")
            *out += '|';
        else if (code == "0D")
            *out += '\r';
        else if (code == "0A")
            *out += '\n';
        else
            return false;
        i += 2;
    }
    return true;
}

// Rounds to three decimals, so 12.3456 is written as 12.346 and a parsed report can differ
// slightly from the one formatted.
std::string ms(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// Empty fields are kept, so "a||b" gives three. Even an empty line gives one field, which is why
// the parser can read f[0] before checking the count.
std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        out.push_back(line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return out;
        start = bar + 1;
    }
}

bool number(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not reset it on success, so an old value would
    // look like a failure.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // The end check refuses trailing text such as "12x". The comparison refuses negative values
    // and also NaN, for which it is false.
    return errno == 0 && end == text.c_str() + text.size() && *value >= 0;
}

bool count(const std::string& text, uint64_t* value, int base = 10) {
    // strtoull accepts a minus sign and wraps the value, so "-1" would otherwise be read as
    // 18446744073709551615.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    errno = 0;
    *value = std::strtoull(text.c_str(), &end, base);
    return errno == 0 && end == text.c_str() + text.size();
}

bool count32(const std::string& text, uint32_t* value) {
    uint64_t wide = 0;
    // Parsed at 64 bits first, so 4294967296 is refused instead of being cut to 0.
    if (!count(text, &wide) || wide > UINT32_MAX) return false;
    *value = static_cast<uint32_t>(wide);
    return true;
}

}  // namespace

// The index in each thread and monitor line is its position in the vector, which the parser checks
// on the way back.
std::string formatThreadReport(const ThreadReport& report) {
    std::ostringstream out;
    out << kHeader << "\n";
    out << "run|" << escaped(report.reason) << "|" << ms(report.elapsedMs) << "\n";
    for (size_t i = 0; i < report.threads.size(); ++i) {
        const ThreadLine& t = report.threads[i];
        out << "thread|" << i << "|" << escaped(t.name) << "|" << escaped(t.group) << "|" << ms(t.startedMs)
            << "|" << (t.endedMs < 0 ? std::string("-") : ms(t.endedMs)) << "|" << ms(t.blockedMs) << "|"
            << t.contentions << "|" << ms(t.waitedMs) << "|" << t.waits << "\n";
    }
    for (size_t i = 0; i < report.monitors.size(); ++i) {
        const MonitorLine& m = report.monitors[i];
        char object[32];
        std::snprintf(object, sizeof object, "%" PRIx64, m.object);
        out << "monitor|" << i << "|" << object << "|" << escaped(m.where) << "|" << m.contentions << "|"
            << ms(m.blockedMs) << "|" << m.waits << "|" << ms(m.waitedMs) << "\n";
        // These lines must directly follow their monitor, because the parser attaches them to the
        // monitor it read last.
        for (const MonitorThreadLine& b : m.blocked)
            out << "blocked|" << i << "|" << b.thread << "|" << b.count << "|" << ms(b.ms) << "\n";
        for (const MonitorThreadLine& w : m.waited)
            out << "waited|" << i << "|" << w.thread << "|" << w.count << "|" << ms(w.ms) << "\n";
    }
    out << "end\n";
    return out.str();
}

// The report is reset first and then filled line by line, so after a failure it holds the records
// read up to that point. On success why is left untouched.
bool parseThreadReport(const std::string& text, ThreadReport* report, std::string* why) {
    *report = ThreadReport();
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    // Returns false so that a caller can set the reason and leave in one statement.
    auto fail = [&](const std::string& what) {
        *why = "line " + std::to_string(lineNumber) + ": " + what;
        return false;
    };
    if (!std::getline(in, line) || line != kHeader) {
        *why = "not a threads report (no \"" + std::string(kHeader) + "\" first line)";
        return false;
    }
    lineNumber = 1;
    bool ended = false;
    while (std::getline(in, line)) {
        ++lineNumber;
        // Reading goes on after the end line only to detect text behind it.
        if (ended) return fail("text after the end line");
        std::vector<std::string> f = fields(line);
        const std::string& kind = f[0];
        // The final 5 stands for blocked and waited. An unknown kind gets it as well, but is
        // refused by the next check before the count is compared.
        size_t expected = kind == "end"       ? 1
                          : kind == "run"     ? 3
                          : kind == "thread"  ? 10
                          : kind == "monitor" ? 8
                                              : 5;
        if (kind != "end" && kind != "run" && kind != "thread" && kind != "monitor" && kind != "blocked" &&
            kind != "waited")
            return fail("unknown record \"" + kind + "\"");
        // The branches below index f without further checks, so the count has to be right before
        // any of them runs.
        if (f.size() != expected)
            return fail("bad " + kind + " record: " + std::to_string(f.size()) + " fields, not " +
                        std::to_string(expected));
        if (kind == "end") {
            ended = true;
        } else if (kind == "run") {
            if (!unescaped(f[1], &report->reason) || !number(f[2], &report->elapsedMs))
                return fail("bad run record");
        } else if (kind == "thread") {
            ThreadLine t;
            uint64_t index = 0;
            bool alive = f[5] == "-";
            // The index must equal the number of threads read so far: after two threads only 2 is
            // accepted, which rules out gaps, repeats and reordering.
            if (!count(f[1], &index) || index != report->threads.size() || !unescaped(f[2], &t.name) ||
                !unescaped(f[3], &t.group) || !number(f[4], &t.startedMs) ||
                (!alive && !number(f[5], &t.endedMs)) || !number(f[6], &t.blockedMs) ||
                !count32(f[7], &t.contentions) || !number(f[8], &t.waitedMs) || !count32(f[9], &t.waits))
                return fail("bad thread record");
            if (alive) t.endedMs = -1;
            report->threads.push_back(t);
        } else if (kind == "monitor") {
            MonitorLine m;
            uint64_t index = 0;
            if (!count(f[1], &index) || index != report->monitors.size() || !count(f[2], &m.object, 16) ||
                !unescaped(f[3], &m.where) || !count32(f[4], &m.contentions) || !number(f[5], &m.blockedMs) ||
                !count32(f[6], &m.waits) || !number(f[7], &m.waitedMs))
                return fail("bad monitor record");
            report->monitors.push_back(m);
        } else {
            uint64_t monitor = 0, thread = 0;
            MonitorThreadLine entry;
            if (!count(f[1], &monitor) || !count(f[2], &thread) || !count32(f[3], &entry.count) ||
                !number(f[4], &entry.ms))
                return fail("bad " + kind + " record");
            if (monitor + 1 != report->monitors.size()) return fail(kind + " record of no current monitor");
            // Thread lines therefore have to come before the blocked and waited lines that name
            // them.
            if (thread >= report->threads.size()) return fail(kind + " record of an unknown thread");
            entry.thread = static_cast<size_t>(thread);
            MonitorLine& m = report->monitors.back();
            (kind == "blocked" ? m.blocked : m.waited).push_back(entry);
        }
    }
    // Text cut off between two lines has only well-formed records, so the missing end line is what
    // gives it away.
    if (!ended) {
        *why = "the report has no end line (cut short)";
        return false;
    }
    return true;
}

}  // namespace zvthreads
