// libFuzzer entry: fuzzed bytes as a snapshot for zorvak report. Each of the three readers gets the
// file; whatever one accepts is rendered, as the command would, into memory. A reader may refuse
// anything, but must neither crash nor hang, and an accepted model must render.
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "coverage_report.h"
#include "coverage_snapshot.h"
#include "flame_graph_report.h"
#include "heap_report.h"
#include "heap_snapshot.h"
#include "profile_snapshot.h"

namespace {

// The input as a file in memory, opened by the readers through its /proc path.
int memoryFile(const uint8_t* data, size_t size) {
    int fd = memfd_create("zorvak-report-fuzz", MFD_CLOEXEC);
    if (fd < 0) return -1;
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return fd;
}

void mustRender(bool rendered, const std::string& error) {
    if (rendered) return;
    fprintf(stderr, "report fuzz: an accepted model did not render: %s\n", error.c_str());
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = memoryFile(data, size);
    if (fd < 0) return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd), error, page;
    zvreport::ProfileModel profile;
    if (zvreport::loadProfileSnapshot(path, &profile, &error)) {
        mustRender(zvreport::renderFlameGraphPage(profile, &page, &error), error);
    }
    zvreport::CoverageModel coverage;
    if (zvreport::loadCoverageSnapshot(path, zvreport::SourceFolder(""), &coverage, &error)) {
        std::vector<zvreport::ReportPage> pages;
        mustRender(zvreport::renderCoveragePages(coverage, &pages, &error), error);
    }
    zvreport::HeapModel heap;
    if (zvreport::loadHeapSnapshot(path, &heap, &error)) {
        mustRender(zvreport::renderHeapPage(heap, &page, &error), error);
    }
    close(fd);
    return 0;
}
