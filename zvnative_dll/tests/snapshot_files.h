// Snapshot files for the tests, written with the container functions: any sections of any types, each
// in this machine's byte order or, for a foreign section, with its entry and its words big-endian (the
// test swaps the data itself), and the output of a viewer-class driver run in a real JVM.
#ifndef ZVNATIVE_TESTS_SNAPSHOT_FILES_H
#define ZVNATIVE_TESTS_SNAPSHOT_FILES_H

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "ut_endian.h"
#include "ut_snapshot.h"
#include "zv_test/java_run.h"
#include "zv_test/text_file.h"

namespace zvtest {

struct SectionData {
    uint32_t type;
    std::vector<uint8_t> bytes;
    bool foreign = false;  // entry written big-endian: this little-endian machine must convert it
};

// Writes the file and closes it; false when any container call failed.
inline bool writeSnapshot(const std::string& path, const std::vector<SectionData>& sections) {
    int fileid = UT_LockFile(path.c_str());
    if (fileid == 0) return false;
    UT_MemoryHeader* header = UT_NewHeader(uint32_t(sections.size()));
    static const uint8_t kNothing = 0;
    for (const SectionData& s : sections) {
        uint32_t endian = s.foreign ? 0 : uint32_t(UT_GetEndian());
        UT_AddSectionInfo(header, endian, s.type, 1, "Test", uint32_t(s.bytes.size()),
                          s.bytes.empty() ? &kNothing : s.bytes.data());
    }
    bool made = UT_CommitHeader(header) != 0 || sections.empty();
    made = made && UT_CreateGenericSnapshot(fileid, header) == fileid;
    UT_FreeHeader(header);
    return UT_CloseFile(fileid) == 1 && made;
}

// Every 32-bit word swapped, as a big-endian writer would have stored a heap table.
inline std::vector<uint8_t> swappedWords(std::vector<uint8_t> bytes) {
    UT_SwapU4Words(bytes.data(), bytes.size());
    return bytes;
}

// Runs a driver class of the tests over the viewer classes, with JNI checking on; the run must end
// cleanly and -Xcheck:jni must have nothing to say. Returns the lines it printed.
inline std::vector<std::string> runDriver(const std::string& mainClass,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment = {}) {
    zv_test::JavaCommand java;
    java.jvmFlags = {"-Xcheck:jni", "-Djava.library.path=" ZVNATIVE_LIBRARY_DIR};
    java.classPath = ZVNATIVE_VIEWER_JAR ":" ZVNATIVE_DRIVER_CLASSES;
    java.environment = environment;
    java.arguments = {mainClass};
    java.arguments.insert(java.arguments.end(), arguments.begin(), arguments.end());
    zv_test::ProcessResult r = zv_test::runJava(java);
    EXPECT_TRUE(r.exited && r.status == 0) << r.describe() << "\nstdout:\n" << r.out;
    for (const std::string* stream : {&r.out, &r.err}) {
        EXPECT_EQ(stream->find("WARNING"), std::string::npos) << *stream;
        EXPECT_EQ(stream->find("FATAL"), std::string::npos) << *stream;
    }
    return zv_test::lines(r.out);
}

// The first printed line that starts with prefix, or "" when there is none.
inline std::string lineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    }
    return "";
}

}  // namespace zvtest

#endif
