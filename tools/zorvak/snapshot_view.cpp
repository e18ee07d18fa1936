/*
 * Gives commands a snapshot's header and section entries in this machine's byte order. The
 * constructor opens the file and works out the header's stored order once; header() and section()
 * then convert fields into copies on each call. Both need an open snapshot, which showSnapshot()
 * makes sure of before it calls show.
 */
#include "snapshot_view.h"

#include <stdio.h>
#include <sys/stat.h>

#include "ut_endian.h"

SnapshotView::SnapshotView(const char* path) {
    if (!snapshot_.open(path, &error_, ~0u)) return;
    struct stat st;
    // If stat fails, the size stays 0 and the view is still usable.
    if (stat(path, &st) == 0) fileSize_ = (uint64_t)st.st_size;
    // The view's header is converted already; the stored magic tells the order it had.
    uint32_t stored = 0;
    FILE* in = fopen(path, "rb");
    if (in != nullptr) {
        if (fread(&stored, sizeof stored, 1, in) != 1) stored = 0;
        fclose(in);
    }
    headerForeign_ = UT_CheckMagicEndian(stored) != 0;
    // UT_GetEndian() is 0 on a big-endian machine, and a foreign header has the opposite order. On
    // a little-endian machine a foreign header gives false != true, so big-endian.
    headerBigEndian_ = (UT_GetEndian() == 0) != headerForeign_;
}

UT_SnapshotHeader SnapshotView::header() const {
    UT_SnapshotHeader h = *UT_FileHeaderInfo(snapshot_.id());
    // Opening leaves this field as stored. It is swapped in the copy, so repeated calls do not
    // swap it back.
    h.reserved = UT_ConvertU4(&h.reserved, headerForeign_ ? 1 : 0);
    return h;
}

uint32_t SnapshotView::sectionCount() const {
    return UT_FileHeaderInfo(snapshot_.id())->number_sections;
}

// index must be below sectionCount(); it is not checked here. data points into the opened view and
// lasts no longer than this object.
SectionView SnapshotView::section(uint32_t index) const {
    const UT_SnapshotHeader* h = UT_FileHeaderInfo(snapshot_.id());
    const UT_SectionEntry* entry = reinterpret_cast<const UT_SectionEntry*>(h + 1) + index;
    // Every entry records its own byte order, so the swap is decided per entry and not from the
    // header.
    const int swap = UT_CheckSectionEndian(entry);
    SectionView s;
    s.index = index;
    s.bigEndian = entry->endian == 0;
    s.type = UT_ConvertU4(&entry->type, swap);
    s.version = UT_ConvertU4(&entry->version, swap);
    s.offset = UT_ConvertU4(&entry->offset_tab, swap);
    s.size = UT_ConvertU4(&entry->size_tab, swap);
    // A name may fill its field with no zero byte at the end, so the scan stops at the field's
    // size.
    size_t nameLength = 0;
    while (nameLength < UT_SECTION_NAME_SIZE && entry->name[nameLength] != '\0') ++nameLength;
    s.name.assign(entry->name, nameLength);
    // The library checked at open that every section lies inside the file.
    s.data = reinterpret_cast<const unsigned char*>(h) + s.offset;
    return s;
}

int showSnapshot(const char* command, int argc, char** argv,
                 int (*show)(const char* path, const SnapshotView& view)) {
    if (argc != 1) {
        fprintf(stderr, "usage: zorvak %s FILE\n", command);
        return 2;
    }
    const char* path = argv[0];
    SnapshotView view(path);
    if (!view.isOpen()) {
        fprintf(stderr, "zorvak: %s: %s\n", path, view.error().c_str());
        return 1;
    }
    return show(path, view);
}

const char* byteOrderName(bool bigEndian) {
    return bigEndian ? "big-endian" : "little-endian";
}

std::string quoted(const char* text, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and pass the control
        // character test. As unsigned they are copied unchanged, which keeps UTF-8 text readable.
        const unsigned char c = (unsigned char)text[i];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += (char)c;
        } else if (c < 0x20 || c == 0x7F) {
            // Four characters and the closing zero are needed: a tab becomes \x09.
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        } else {
            out += (char)c;
        }
    }
    return out + "\"";
}
