// The natives of com/vdx/zorvak/FileReader: snapshot files through the container functions, section
// copies as Java byte arrays, and the binary sections as opaque references (section_reference.h) after
// bringing them to this machine's order in place. Closing a file retires its references. Section type
// numbers come from the class's static fields; unguarded, one thread.
#include <inttypes.h>
#include <jni.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <vector>

#include "call_boundary.h"
#include "heap_layout.h"
#include "jni_text.h"
#include "last_cct.h"
#include "section_reference.h"
#include "ut_error.h"
#include "ut_snapshot.h"
#include "zvnative.h"

using namespace zvnative;

namespace {

// The tree functions below use this number directly; addressOfTree first checks that the class's
// CCT_PART agrees with it.
constexpr uint32_t kTreeType = 3;
constexpr uint32_t kViewerInfoType = 4;

void setError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text is cut to fit ErrorMessage and replaces what was there. The format attribute on the
// declaration makes the compiler check the arguments as it does for printf.
void setError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(ErrorMessage, sizeof ErrorMessage, format, args);
    va_end(args);
}

// Looked up by the first fileIdOf call that succeeds and then shared by the later ones. A JNI
// field ID stays usable while its class is loaded, whereas the class reference used to find it is
// local and is dropped at once.
jfieldID fileIdField = nullptr;

int fileIdOf(JNIEnv* env, jobject self) {
    if (fileIdField == nullptr) {
        jclass reader = env->GetObjectClass(self);
        fileIdField = env->GetFieldID(reader, "fileid", "I");
        env->DeleteLocalRef(reader);
        if (fileIdField == nullptr) return 0;  // NoSuchFieldError is pending
    }
    return env->GetIntField(self, fileIdField);
}

// A section type from one of the class's static int fields; -1 (no type) when the field is missing.
int64_t sectionType(JNIEnv* env, jobject self, const char* field) {
    // Nothing is cached here, so each call looks the field up by name again. The result is wider
    // than a jint, and callers check its range before narrowing it to uint32_t, where -1 would
    // become 4294967295.
    jclass reader = env->GetObjectClass(self);
    jfieldID id = env->GetStaticFieldID(reader, field, "I");
    int64_t type = id == nullptr ? -1 : env->GetStaticIntField(reader, id);
    env->DeleteLocalRef(reader);
    return type;
}

bool isHeapTable(uint32_t type) {
    // Types 5 to 13 and 16 pass; 14 and 15 do not, so readSection hands their bytes out as stored.
    // The tree, type 3, has a conversion of its own.
    return (type >= 5 && type <= 13) || type == 16;
}

// Brings a foreign tree to this machine's order and marks its entry; false with the error text set.
bool convertTree(int fileid, void* data, int64_t size) {
    // A zero here means there is nothing to convert. The check has to come first, since swapping
    // bytes that are already in this machine's order would spoil them.
    if (UT_FileCheckSectionEndian(fileid, kTreeType) == 0) return true;
    // The converter takes a 32-bit size, so a tree of 2^31 bytes or more is refused here before
    // the cast could turn its size negative.
    if (size > INT32_MAX || CCTConvertEndian(data, int32_t(size)) == 0) {
        setError("Error during CCT endian conversion");
        return false;
    }
    // The entry is marked only after the conversion succeeded. A failed one leaves it unmarked,
    // and a successful one is not repeated by the next caller.
    UT_FileConvertSectionEndian(fileid, kTreeType);
    return true;
}

// Gives Java a reference number for the tree, or 0 on failure. A wrong type or a failed read is
// reported on stderr, while a failed conversion leaves its reason in ErrorMessage.
jint addressOfTree(JNIEnv* env, jobject self) {
    int fileid = fileIdOf(env, self);
    int64_t type = sectionType(env, self, "CCT_PART");
    // A missing CCT_PART field arrives as -1 and is turned away here as well.
    if (type != kTreeType) {
        fprintf(stderr, "Unable to read in CCT\n");
        return 0;
    }
    void* data = UT_Read(fileid, kTreeType);
    int64_t size = UT_FileSize(fileid, kTreeType);
    if (data == nullptr || size < 0) {
        fprintf(stderr, "Unable to read in CCT\n");
        return 0;
    }
    if (!convertTree(fileid, data, size)) return 0;
    // The reference is made after the conversion, so whoever resolves it finds the tree in this
    // machine's order.
    int32_t reference = referSection(fileid, kTreeType, data, size_t(size));
    // Reached only on success: a call that fails earlier leaves the last tree as it was.
    setLastCCT(reference);
    return reference;
}

// A heap section's reference; the word tables are converted when foreign, the field symbols never.
jint addressOfHeapSection(JNIEnv* env, jobject self, const char* field, const char* message, bool words) {
    int fileid = fileIdOf(env, self);
    int64_t type = sectionType(env, self, field);
    // These starting values stand for a failed read, so a type rejected below ends in the same
    // branch as a section that could not be read.
    void* data = nullptr;
    int64_t size = -1;
    // The viewer-information section is read into a buffer, not mapped: it has no address to hand out.
    if (type >= 0 && type <= UINT32_MAX && type != kViewerInfoType) {
        data = UT_Read(fileid, uint32_t(type));
        size = UT_FileSize(fileid, uint32_t(type));
    }
    if (data == nullptr || size < 0) {
        // A null message keeps the failure silent; the heap checkpoint is asked for that way.
        if (message != nullptr) fputs(message, stderr);
        return 0;
    }
    if (words && heapCheckConvertEndian(fileid, int32_t(type), data) == 0) return 0;
    return referSection(fileid, int(type), data, size_t(size));
}

// Copies one section into a new Java array, converting it first when it is the tree or a heap
// table. Unlike the address functions it also serves the viewer information, because a copy needs
// no lasting address.
jbyteArray readSection(JNIEnv* env, jobject self, jint type) {
    int fileid = fileIdOf(env, self);
    int64_t size = UT_FileSize(fileid, uint32_t(type));
    if (size < 0) {
        setError("File size for type %d is %" PRId64, int(type), size);
        return nullptr;
    }
    void* data = UT_ReadFile(fileid, uint32_t(type));
    if (data == nullptr) {
        setError("No data for type %d", int(type));
        return nullptr;
    }
    // Only the viewer information comes in a buffer that this call must free; the other types'
    // data is not released here.
    bool owned = uint32_t(type) == kViewerInfoType;
    // Stays true for types that need no conversion, so their bytes are copied as they are.
    bool converted = true;
    if (uint32_t(type) == kTreeType) {
        converted = convertTree(fileid, data, size);
    } else if (isHeapTable(uint32_t(type))) {
        converted = heapCheckConvertEndian(fileid, type, data) != 0;
    }
    jbyteArray array = nullptr;
    if (converted) {
        // A Java array's length is a jsize, so a section above INT32_MAX bytes is not even tried
        // and takes the same error path as a failed allocation.
        array = size <= INT32_MAX ? env->NewByteArray(jsize(size)) : nullptr;
        if (array == nullptr) {
            setError("Out of memory creating type %d, size %" PRId64, int(type), size);
            printf("%s\n", ErrorMessage);
            fflush(stdout);
        } else {
            env->SetByteArrayRegion(array, 0, jsize(size), static_cast<const jbyte*>(data));
        }
    }
    // There is no return between the read and this line, so the buffer is freed once, also when
    // the array could not be made.
    if (owned) free(data);
    return array;
}

// The bytes of a Java array, copied; false (with the error text) when count is more than it holds.
bool copyBytes(JNIEnv* env, jbyteArray array, jint count, std::vector<jbyte>* bytes) {
    // The count may be smaller than the array: 3 of 5 bytes copies the first three, while 6 of 5
    // is refused.
    jsize length = env->GetArrayLength(array);
    if (count < 0 || count > length) {
        setError("Size %d does not fit an array of %d bytes", int(count), int(length));
        return false;
    }
    bytes->resize(size_t(count));
    if (count > 0) env->GetByteArrayRegion(array, 0, count, bytes->data());
    return true;
}

jint createFile(JNIEnv* env, jstring path, jbyteArray data, jint size) {
    if (data == nullptr) {
        setError("No data for the symbol table");
        return 0;
    }
    // The data is copied and checked before the file is taken, so a bad size fails without leaving
    // a file behind.
    std::vector<jbyte> bytes;
    if (!copyBytes(env, data, size, &bytes)) return 0;
    NativeText name(env, path);
    if (name.isNull()) return 0;
    int fileid = UT_LockFile(name.get());
    if (fileid == 0) return 0;
    static const char kNothing = 0;  // the empty section's source: there is nothing to copy
    UT_MemoryHeader* header = UT_NewHeader(2);
    // Each step runs only if the one before it succeeded. The section calls and the commit are
    // expected to return the total data size so far: for 100 bytes that is 100 after the symbol
    // table, still 100 after the empty viewer section, and 100 at the commit.
    bool made = header != nullptr &&
                UT_AddSectionInfo(
                    header, 0, UT_SECTION_SYMBOL_TABLE, 1, UT_SECTION_NAME_SYMBOL_TABLE, uint32_t(size),
                    bytes.empty() ? static_cast<const void*>(&kNothing) : bytes.data()) == uint32_t(size) &&
                UT_AddSectionInfo(header, 0, UT_SECTION_VIEWER_INFO, 1, UT_SECTION_NAME_VIEWER_INFO, 0,
                                  &kNothing) == uint32_t(size) &&
                UT_CommitHeader(header) == uint32_t(size) && UT_CreateGenericSnapshot(fileid, header) != 0;
    UT_FreeHeader(header);
    // A failed close is only reported; the result depends on whether the snapshot was made.
    if (UT_CloseFile(fileid) == 0) fprintf(stderr, "Error: can't close snapshot\n");
    forgetFile(fileid);
    if (!made) {
        unlink(name.get());  // the half-made file was created by this call and holds nothing
        return 0;
    }
    // The file is already closed here, so the number tells the caller of success and does not
    // stand for an open file.
    return fileid;
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_OpenFile(JNIEnv* env, jobject, jstring path,
                                                               jint extra) {
    return atBoundary(jint(0), [&] {
        NativeText name(env, path);
        if (name.isNull()) return jint(0);
        // Cast to uint32_t, an extra length of -1 would ask for 4294967295 bytes.
        if (extra < 0) {
            setError("Extra length %d is negative", int(extra));
            return jint(0);
        }
        return jint(UT_OpenFile(name.get(), uint32_t(extra), UT_SNAPSHOT_IDENTIFIER_MASK));
    });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_CreateFile(JNIEnv* env, jobject, jstring path,
                                                                 jbyteArray data, jint size) {
    return atBoundary(jint(0), [&] { return createFile(env, path, data, size); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_CloseFile(JNIEnv* env, jobject self) {
    int fileid = fileIdOf(env, self);
    // References go before the file does, so none is left pointing into a file that has been
    // closed.
    forgetFile(fileid);
    return UT_CloseFile(fileid);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_CloseFileAndKeep(JNIEnv* env, jobject self,
                                                                       jstring newPath) {
    return atBoundary(jint(0), [&] {
        NativeText path(env, newPath);
        return jint(UT_KeepFile(fileIdOf(env, self), path.get()));
    });
}

JNIEXPORT jbyteArray JNICALL Java_com_vdx_zorvak_FileReader_ReadFile(JNIEnv* env, jobject self, jint type) {
    return atBoundary(jbyteArray(nullptr), [&] { return readSection(env, self, type); });
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_writeViewerInfo0(JNIEnv* env, jobject self,
                                                                       jbyteArray data) {
    return atBoundary(jint(0), [&] {
        if (data == nullptr) return jint(0);
        jsize length = env->GetArrayLength(data);
        // An empty array counts as success without touching the file, whereas a null one is a
        // failure.
        if (length == 0) return jint(1);
        std::vector<jbyte> bytes;
        // The result needs no check: the count is the array's own length, so it fits.
        copyBytes(env, data, length, &bytes);
        return jint(UT_WriteViewerInfoToFile(fileIdOf(env, self), bytes.data(), uint32_t(length)));
    });
}

JNIEXPORT jstring JNICALL Java_com_vdx_zorvak_FileReader_WhyFailed(JNIEnv* env, jobject) {
    return atBoundary(jstring(nullptr), [&] { return javaString(env, UT_ErrorMessage()); });
}

// The setting is accepted and has no effect; the function gives the Java native method something
// to bind to.
JNIEXPORT void JNICALL Java_com_vdx_zorvak_FileReader_SetVerbose(JNIEnv*, jobject, jboolean) {}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfCCT(JNIEnv* env, jobject self) {
    return addressOfTree(env, self);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfObject(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "OBJECT", "Unable to read in Object table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfInformation(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "INFO", "Unable to read in Information table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfInstanceSeq(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "INSTANCE_SEQ", "Unable to read in Object table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfReferenceSeq(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "REFERENCE_SEQ", "Unable to read in Object table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfReferrerSeq(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "REFERRER_SEQ", "Unable to read in Referrer Sequence table\n",
                                true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfStackTrace(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "STACK_TRACE", "Unable to read in Stack Trace table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfFrameSeq(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "FRAME_SEQ", "Unable to read in Frame Sequence table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfFrame(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "FRAME", "Unable to read in Frame table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfFieldTable(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "FIELD_TABLE", "Unable to read in Field table\n", true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfFieldSymbol(JNIEnv* env, jobject self) {
    return addressOfHeapSection(env, self, "FIELD_SYMBOL", "Unable to read in Field Symbol table\n", false);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_addressOfHeapCheckPoint(JNIEnv* env, jobject self) {
    // No message is passed, so a snapshot without this section gives 0 and prints nothing.
    return addressOfHeapSection(env, self, "HEAP_CHECKPOINT", nullptr, true);
}

JNIEXPORT jint JNICALL Java_com_vdx_zorvak_FileReader_nbrElementsInObjectTable(JNIEnv* env, jobject self) {
    // Counts rows from the section's size alone, so the table is neither read nor converted. An
    // unreadable size gives 0, the same as an empty table.
    int64_t type = sectionType(env, self, "OBJECT");
    if (type < 0 || type > UINT32_MAX) return 0;
    int64_t size = UT_FileSize(fileIdOf(env, self), uint32_t(type));
    // Each row is kObjectWords four-byte words, and the division drops an incomplete row at the
    // end.
    return size < 0 ? 0 : jint(size / (heap::kObjectWords * 4));
}

}  // extern "C"
