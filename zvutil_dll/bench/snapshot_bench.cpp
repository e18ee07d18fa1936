// Throughput of snapshot files against memcpy of the same bytes in the same run: writing a file of
// 1 GiB of sections (UT_LockFile, UT_CreateGenericSnapshot, UT_CloseFile), reading it back (UT_OpenFile,
// UT_Read of every section with every byte copied out, UT_CloseFile), and converting a foreign section
// of 32-bit words in place (UT_OpenFile, UT_Read, UT_SwapU4Words, UT_FileConvertSectionEndian,
// UT_CloseFile). Beside them, the file system's own floor: write(2) of the same bytes into a new file.
// Usage: zvutil_snapshot_bench [directory [MiB]] (default: /tmp, 1024). Each figure is the best of
// three runs, each on a freshly opened file; dirty pages are written back (sync) between runs, so that
// no run pays for an earlier one's writeback. The file is removed afterwards.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "ut_endian.h"
#include "ut_error.h"
#include "ut_snapshot.h"

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The best of three runs; prepare() runs before each, outside the time.
template <typename Prepare, typename Run>
double best(Prepare prepare, Run run) {
    double fastest = 1e30;
    for (int i = 0; i < 3; ++i) {
        prepare();
        fastest = std::min(fastest, run());
    }
    return fastest;
}

volatile unsigned char sink;  // keeps copies nobody reads

constexpr int kSections = 4;
constexpr uint32_t kFirstType = 10;
constexpr uint32_t kForeignType = kFirstType + kSections - 1;

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "%s failed: %s\n", what, UT_ErrorMessage());
    exit(1);
}

// Puts the foreign section back as it was written: data and entry big-endian again.
void makeForeignAgain(const std::string& path, size_t section) {
    const int id = UT_OpenFile(path.c_str(), 0, 3);
    if (id == 0) fail("reopen");
    if (!UT_FileCheckSectionEndian(id, kForeignType)) {
        UT_SwapU4Words(UT_Read(id, kForeignType), section);
        UT_SectionEntry* entry = UT_FileSectionInfo(id, kForeignType);
        entry->endian = 0;
        UT_SwapU4Words(&entry->type, 4 * sizeof(uint32_t));
    }
    UT_CloseFile(id);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string dir = argc > 1 ? argv[1] : "/tmp";
    const size_t mib = argc > 2 ? (size_t)atol(argv[2]) : 1024;
    const size_t total = mib << 20;
    const size_t section = total / kSections;
    const std::string path = dir + "/zvutil-snapshot-bench.zvp";
    const std::string floorPath = dir + "/zvutil-snapshot-bench.floor";

    std::vector<unsigned char> source(total), target(total);
    for (size_t i = 0; i < total; ++i) source[i] = (unsigned char)(i * 2654435761u >> 24);
    memset(target.data(), 1, total);
    auto settle = [] { sync(); };

    const double copy = best(settle, [&] {
        const Clock::time_point start = Clock::now();
        memcpy(target.data(), source.data(), total);
        sink = target[total / 2];
        return since(start);
    });
    // Bytes written anywhere new land in memory the kernel has to provide first; on a virtual machine
    // whose host backs guest memory lazily that costs far more than the copy itself.
    const double fresh = best(settle, [&] {
        const Clock::time_point start = Clock::now();
        void* memory = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) fail("mmap");
        memcpy(memory, source.data(), total);
        sink = static_cast<unsigned char*>(memory)[total / 2];
        munmap(memory, total);
        return since(start);
    });
    const double copySection = best(settle, [&] {
        const Clock::time_point start = Clock::now();
        memcpy(target.data(), source.data(), section);
        sink = target[section / 2];
        return since(start);
    });

    const double floor = best(
        [&] {
            unlink(floorPath.c_str());
            sync();
        },
        [&] {
            const Clock::time_point start = Clock::now();
            const int fd = open(floorPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            for (size_t done = 0; done < total;) {
                const ssize_t n = write(fd, source.data() + done, std::min(total - done, (size_t)1 << 24));
                if (n <= 0) fail("write(2)");
                done += (size_t)n;
            }
            close(fd);
            return since(start);
        });
    unlink(floorPath.c_str());

    // The last section is declared big-endian, for the conversion below.
    const double write = best(
        [&] {
            unlink(path.c_str());
            sync();
        },
        [&] {
            const Clock::time_point start = Clock::now();
            UT_MemoryHeader* header = UT_NewHeader(kSections);
            for (int s = 0; s < kSections; ++s) {
                UT_AddSectionInfo(header, s == kSections - 1 ? 0 : 1, kFirstType + (uint32_t)s, 1, "Bench",
                                  (uint32_t)section, source.data() + s * section);
            }
            const int id = UT_LockFile(path.c_str());
            if (id == 0 || UT_CreateGenericSnapshot(id, header) != id) fail("write");
            UT_FreeHeader(header);
            UT_CloseFile(id);
            return since(start);
        });

    const double read = best(settle, [&] {
        const Clock::time_point start = Clock::now();
        const int id = UT_OpenFile(path.c_str(), 0, 3);
        if (id == 0) fail("open");
        for (int s = 0; s < kSections; ++s) {
            memcpy(target.data() + s * section, UT_Read(id, kFirstType + (uint32_t)s), section);
        }
        UT_CloseFile(id);
        sink = target[total / 2];
        return since(start);
    });
    const bool same = memcmp(target.data(), source.data(), total) == 0;

    const double convert = best(
        [&] {
            makeForeignAgain(path, section);
            sync();
        },
        [&] {
            const Clock::time_point start = Clock::now();
            const int id = UT_OpenFile(path.c_str(), 0, 3);
            if (id == 0) fail("open");
            UT_SwapU4Words(UT_Read(id, kForeignType), section);
            UT_FileConvertSectionEndian(id, kForeignType);
            UT_CloseFile(id);
            return since(start);
        });
    // The converted section holds the source's words byte-swapped, and its entry names this machine.
    const int id = UT_OpenFile(path.c_str(), 0, 3);
    const unsigned char* words = static_cast<const unsigned char*>(UT_Read(id, kForeignType));
    const unsigned char* original = source.data() + (kSections - 1) * section;
    const bool converted = !UT_FileCheckSectionEndian(id, kForeignType) &&
                           UT_ConvertU4(words, 0) == UT_ConvertU4(original, 1) &&
                           UT_ConvertU4(words + section - 4, 0) == UT_ConvertU4(original + section - 4, 1);
    UT_CloseFile(id);
    unlink(path.c_str());

    const double gb = (double)total / 1e9;
    const double sectionGb = (double)section / 1e9;
    printf("snapshot of %zu MiB in %s, best of 3 runs\n", mib, dir.c_str());
    printf("  memcpy                       %6.2f GB/s\n", gb / copy);
    printf("  memcpy into fresh memory     %6.2f GB/s  %.2fx memcpy (the floor of new bytes)\n", gb / fresh,
           copy / fresh);
    printf("  write(2) into a new file     %6.2f GB/s  %.2fx memcpy (the file system's floor)\n", gb / floor,
           copy / floor);
    printf("  write: create, copy, close   %6.2f GB/s  %.2fx memcpy  %.2fx fresh memory  %.2fx write(2)\n",
           gb / write, copy / write, fresh / write, floor / write);
    printf("  read: open, copy out, close  %6.2f GB/s  %.2fx memcpy%s\n", gb / read, copy / read,
           same ? "" : "  (bytes differ!)");
    printf("  memcpy of one section        %6.2f GB/s\n", sectionGb / copySection);
    printf("  convert %4zu MiB of words    %6.2f GB/s  %.2fx memcpy%s\n", section >> 20, sectionGb / convert,
           copySection / convert, converted ? "" : "  (conversion wrong!)");
    return same && converted ? 0 : 1;
}
