// zorvak info FILE: the header and the section table, each with the byte order it is stored in.
#include <inttypes.h>
#include <stdio.h>

#include "snapshot_view.h"
#include "zorvak_command.h"

namespace {

// Prints the header's fields, then one line per section in index order. The section name goes to
// quoted with its explicit length, so nothing here relies on a terminating NUL.
int printInfo(const char* path, const SnapshotView& view) {
    const UT_SnapshotHeader h = view.header();
    printf("file %s: %" PRIu64 " bytes\n", path, view.fileSize());
    printf("header: %s, magic 0x%08x, identifier %u, time %u, size %u, sections %u, reserved %u\n",
           byteOrderName(view.headerBigEndian()), h.zorvak_magic, h.identifier, h.time, h.size,
           h.number_sections, h.reserved);
    // Each section line prints that section's own byte order, which is read apart from the
    // header's.
    for (uint32_t i = 0; i < view.sectionCount(); ++i) {
        const SectionView s = view.section(i);
        printf("section %u: type %u, name %s, %s, version %u, offset %u, size %u\n", i, s.type,
               quoted(s.name.data(), s.name.size()).c_str(), byteOrderName(s.bigEndian), s.version, s.offset,
               s.size);
    }
    return 0;
}

}  // namespace

// The result of showSnapshot becomes the exit status of the whole program.
int runInfoCommand(int argc, char** argv) {
    return showSnapshot("info", argc, argv, printInfo);
}
