// kodex instrument [--entry C.N:D] [--exit C.N:D] [--line C.N:D] [--jobs N] IN OUT: inserts the calls into
// every method of every class of IN (a .class file, a directory or a jar) and writes OUT of the same kind.
// Everything in IN that is not a class, or that cannot be edited, is copied unchanged. With --jobs N,
// N threads rewrite while this one reads; the output and the tool's messages are the same for every N
// (libkodex's own check messages print as they happen).
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "class_pipeline.h"
#include "class_source.h"
#include "instrument_class.h"
#include "kodex_command.h"

namespace fs = std::filesystem;

namespace {

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// One open and one write: a stream would add a seek and gather the bytes through its own buffer. The
// folder is made only when the file cannot be created: most classes share theirs with the last one.
bool writeFile(const fs::path& path, const std::vector<char>& bytes) {
    const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC;
    int fd = open(path.c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT && path.has_parent_path()) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        fd = open(path.c_str(), flags, 0666);
    }
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    return close(fd) == 0 && ok;
}

// Every file of the tree that is not a class; the classes are written as they are instrumented.
void copyOtherFiles(const fs::path& in, const fs::path& out, std::error_code& ec) {
    for (fs::recursive_directory_iterator it(in, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() == ".class") continue;
        fs::path target = out / fs::relative(it->path(), in);
        fs::create_directories(target.parent_path(), ec);
        if (!ec) fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    }
}

// What the work on one class leaves for its report.
struct ClassOutcome {
    InstrumentResult result;
    std::vector<char> bytes;   // the instrumented class, until it is written (a jar's until the end)
    bool writeFailed = false;  // the class's own file could not be written
    bool unreadable = false;   // the class file could not be read
};

struct Totals {
    long classes = 0, instrumented = 0, unchanged = 0, methods = 0, skippedMethods = 0;
};

// Replaces the class entries of a jar that was first copied whole to OUT.
bool writeJarEntries(const std::string& jarPath, const std::map<std::string, std::vector<char>>& entries) {
    int err = 0;
    zip_t* jar = zip_open(jarPath.c_str(), 0, &err);
    if (jar == nullptr) return false;
    for (const auto& e : entries) {
        zip_source_t* src = zip_source_buffer(jar, e.second.data(), e.second.size(), 0);
        if (src == nullptr ||
            zip_file_add(jar, e.first.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
            if (src != nullptr) zip_source_free(src);
            zip_discard(jar);
            return false;
        }
    }
    return zip_close(jar) == 0;  // the buffers must live until here
}

int usage() {
    std::fprintf(stderr,
                 "usage: kodex instrument [--entry CLASS.NAME:DESC] [--exit CLASS.NAME:DESC] "
                 "[--line CLASS.NAME:DESC] [--jobs N] IN OUT\n");
    return 2;
}

// 1 to kMaxJobs threads, as a plain decimal number.
const unsigned kMaxJobs = 256;
bool parseJobs(const char* text, unsigned* jobs) {
    unsigned long value = 0;
    if (*text == '\0') return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > kMaxJobs) return false;
    }
    if (value == 0) return false;
    *jobs = static_cast<unsigned>(value);
    return true;
}

bool validDescriptor(const CallTarget& t, bool line) {
    if (!t.present()) return true;
    if (line) return t.descriptor == "(I)V" || t.descriptor == "()V";
    return t.descriptor == "()V" || t.descriptor == "(Ljava/lang/String;)V";
}

}  // namespace

int runInstrumentCommand(int argc, char** argv) {
    InstrumentTargets targets;
    std::vector<std::string> paths;
    unsigned jobs = 1;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--jobs") {
            if (i + 1 >= argc || !parseJobs(argv[++i], &jobs)) return usage();
            continue;
        }
        CallTarget* t = a == "--entry"  ? &targets.entry
                        : a == "--exit" ? &targets.exit
                        : a == "--line" ? &targets.line
                                        : nullptr;
        if (t != nullptr) {
            if (i + 1 >= argc || !t->parse(argv[++i])) return usage();
            continue;
        }
        paths.push_back(a);
    }
    if (paths.size() != 2) return usage();
    if (!validDescriptor(targets.entry, false) || !validDescriptor(targets.exit, false) ||
        !validDescriptor(targets.line, true)) {
        std::fprintf(
            stderr, "kodex instrument: entry and exit take ()V or (Ljava/lang/String;)V, line (I)V or ()V\n");
        return 2;
    }
    const fs::path in(paths[0]);
    const fs::path out(paths[1]);
    std::error_code ec;
    const bool dir = fs::is_directory(in, ec);
    const bool jar = !dir && endsWith(paths[0], ".jar");
    if (jar) {
        fs::copy_file(in, out, fs::copy_options::overwrite_existing, ec);
    } else if (dir) {
        fs::create_directories(out, ec);
        copyOtherFiles(in, out, ec);
    }
    if (ec) {
        std::fprintf(stderr, "kodex instrument: cannot copy %s to %s: %s\n", paths[0].c_str(),
                     paths[1].c_str(), ec.message().c_str());
        return 1;
    }
    // Names of a walked directory start with the directory as given (fs::relative would resolve links for
    // every class).
    std::string prefix = paths[0];
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    // Runs on the workers: reads a class file, instruments the class and, for a directory, writes it (a
    // jar is written whole at the end). Reads only what is fixed before the walk starts.
    auto work = [&](FoundClass& found) {
        ClassOutcome o;
        if (!readFoundClass(found)) {
            o.unreadable = true;
            return o;
        }
        const std::string& name = found.name;
        std::vector<char>& bytes = found.bytes;
        o.result = instrumentClass(bytes, targets, o.bytes);
        if (!o.result.written) o.bytes.clear();
        if (dir && name.find(".jar!") == std::string::npos) {
            std::error_code relError;
            const bool under = name.compare(0, prefix.size(), prefix) == 0;
            fs::path rel =
                under ? fs::path(name.substr(prefix.size())) : fs::relative(fs::path(name), in, relError);
            o.writeFailed = relError || !writeFile(out / rel, o.result.written ? o.bytes : bytes);
            o.bytes.clear();
            o.bytes.shrink_to_fit();
        } else if (!dir && !jar) {
            o.writeFailed = !writeFile(out, o.result.written ? o.bytes : bytes);
        }
        return o;
    };
    Totals n;
    std::map<std::string, std::vector<char>> jarEntries;
    std::map<std::string, std::map<std::string, std::vector<char>>> nestedJars;  // by the jar's path under IN
    bool writeFailed = false;
    int unreadable = 0;  // class files, jars and folders that could not be read
    // Runs on this thread, class by class in reading order.
    auto report = [&](FoundClass& found, ClassOutcome& o) {
        const std::string& name = found.name;
        if (o.unreadable) {
            std::fprintf(stderr, "kodex: cannot read %s\n", name.c_str());
            ++unreadable;
            return;
        }
        std::vector<char>& bytes = found.bytes;
        ++n.classes;
        for (const std::string& note : o.result.notes)
            std::fprintf(stderr, "kodex instrument: %s: %s\n", name.c_str(), note.c_str());
        n.methods += o.result.methods;
        n.skippedMethods += o.result.skippedMethods;
        if (o.result.written)
            ++n.instrumented;
        else
            ++n.unchanged;
        if (o.writeFailed) writeFailed = true;
        std::vector<char>& bytesOut = o.result.written ? o.bytes : bytes;
        const size_t bang = name.find(".jar!");
        if (jar) {
            jarEntries[name.substr(name.find('!') + 1)] = std::move(bytesOut);
        } else if (dir && bang != std::string::npos) {
            // A jar inside the directory was copied whole; its classes go back into the copy.
            nestedJars[name.substr(0, bang + 4)][name.substr(bang + 5)] = std::move(bytesOut);
        }
    };
    char* inPath = const_cast<char*>(paths[0].c_str());
    {
        ClassPipeline<ClassOutcome> pipeline(jobs, work, report);
        unreadable += forEachFoundClass(1, &inPath, [&](FoundClass& found) { pipeline.add(found); });
        pipeline.finish();
    }
    if (jar && !writeJarEntries(paths[1], jarEntries)) writeFailed = true;
    for (const auto& nested : nestedJars) {
        if (nested.first.compare(0, prefix.size(), prefix) != 0) continue;
        fs::path copy = out / nested.first.substr(prefix.size());
        if (!writeJarEntries(copy.string(), nested.second)) writeFailed = true;
    }
    if (writeFailed) std::fprintf(stderr, "kodex instrument: cannot write %s\n", paths[1].c_str());
    std::cout << "classes " << n.classes << " instrumented " << n.instrumented << " unchanged " << n.unchanged
              << " methods " << n.methods << " skipped " << n.skippedMethods << '\n';
    return unreadable == 0 && !writeFailed ? 0 : 1;
}
