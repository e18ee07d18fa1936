// The container's platform layer: exclusive creation, mapping, growing, copying and plain descriptor
// I/O. Descriptors are opened close-on-exec and never as 0, 1 or 2, which the plain I/O treats as
// the standard streams.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "mapped_file.h"
#include "ut_error.h"
#include "ut_snapshot.h"

namespace zvutil {
namespace {

bool isStandardStream(int fd) {
    // Negative descriptors are not standard streams; the plain I/O functions below rely on that to
    // report them as invalid.
    return fd >= 0 && fd <= 2;
}

// Moves a descriptor that landed on 0, 1 or 2 (a process that closed its standard streams) above them.
int awayFromStandardStreams(int fd) {
    if (!isStandardStream(fd)) return fd;
    // F_DUPFD_CLOEXEC picks the lowest free descriptor from 3 up and keeps the close-on-exec flag,
    // which a plain dup would lose.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // close may change errno, so the value from fcntl is saved for a caller that receives -1.
    int error = errno;
    close(fd);
    errno = error;
    return moved;
}

int openPath(const char* path, int flags, mode_t mode) {
    char buffer[PATH_MAX];
    // The name goes through platformPath first, so every path opened here may use backslashes. One
    // that does not fit PATH_MAX fails like a failed open, with -1 and errno set.
    const char* local = platformPath(path, buffer, sizeof buffer);
    if (local == nullptr) {
        errno = ENAMETOOLONG;
        return -1;
    }
    int fd;
    do {
        fd = open(local, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? fd : awayFromStandardStreams(fd);
}

// Takes ownership of fd: if the allocation fails the descriptor is closed here, and callers must
// not close it again. calloc leaves view null and length 0, which the cleanup code reads as
// "nothing mapped".
UT_FileHandle* newHandle(int fd, int writable) {
    UT_FileHandle* handle = static_cast<UT_FileHandle*>(calloc(1, sizeof(UT_FileHandle)));
    if (handle == nullptr) {
        close(fd);
        UT_ErrorHandler("Could not allocate file handle memory");
        return nullptr;
    }
    handle->fd = fd;
    handle->writable = writable;
    return handle;
}

// Fails with the message, closing and freeing the handle.
UT_FileHandle* failHandle(UT_FileHandle* handle, const char* message) {
    // The message goes out before the cleanup calls, which may change errno. errno is then put
    // back so that the caller still sees the original failure.
    UT_ErrorHandler(message);
    int error = errno;
    if (handle->view != nullptr) munmap(handle->view, handle->length);
    close(handle->fd);
    free(handle);
    errno = error;
    return nullptr;
}

bool mapHandle(UT_FileHandle* handle, uint64_t length) {
    // The fields are cleared first so that a failed mmap leaves a handle that can still be closed.
    // An empty file succeeds with a null view, so success alone does not promise a view.
    handle->view = nullptr;
    handle->length = 0;
    if (length == 0) return true;  // nothing to map; an empty mapping does not exist
    // A view is private and copy-on-write, so conversions in place stay in this process.
    const int sharing = handle->writable ? MAP_SHARED : MAP_PRIVATE;
    void* view = mmap(nullptr, length, PROT_READ | PROT_WRITE, sharing, handle->fd, 0);
    if (view == MAP_FAILED) return false;
    handle->view = view;
    handle->length = length;
    return true;
}

// Writes one zero byte as the new last byte, so the file reaches length.
bool extendTo(int fd, uint64_t length, const char** failure) {
    // File offsets are signed, so a larger length would turn negative in the cast below.
    if (length > (uint64_t)INT64_MAX) {
        errno = EFBIG;
        *failure = "Could not seek to extend file";
        return false;
    }
    const char zero = 0;
    ssize_t written;
    do {
        // For length 100 the byte goes to offset 99, and any gap before it reads as zeros. Length
        // must be at least 1; both callers extend by a non-zero amount.
        written = pwrite(fd, &zero, 1, (off_t)length - 1);
    } while (written < 0 && errno == EINTR);
    if (written != 1) {
        *failure = "Could not write to extend file";
        return false;
    }
    return true;
}

}  // namespace

const char* platformPath(const char* path, char* buffer, size_t size) {
    const size_t length = strlen(path);
    // A length equal to size is refused too, since the terminating NUL needs a byte of its own.
    if (length >= size) return nullptr;
    // The loop includes the NUL at index length, so the copy is terminated. Forward slashes pass
    // unchanged.
    for (size_t i = 0; i <= length; ++i) buffer[i] = path[i] == '\\' ? '/' : path[i];
    return buffer;
}

UT_FileHandle* openFileView(const char* path) {
    int fd = openPath(path, O_RDONLY, 0);
    if (fd < 0) {
        UT_ErrorHandler("Could not open file");
        return nullptr;
    }
    // Writable is 0 here, which makes mapHandle choose the private mapping.
    UT_FileHandle* handle = newHandle(fd, 0);
    if (handle == nullptr) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) return failHandle(handle, "Could not stat file");
    if (!mapHandle(handle, (uint64_t)st.st_size)) return failHandle(handle, "Could not map view of file");
    return handle;
}

bool writeAt(UT_FileHandle* handle, uint64_t offset, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    for (size_t done = 0; done < size;) {
        // pwrite takes its own offset and leaves the descriptor's position alone. A short write
        // resumes where it stopped: if 6 of 10 bytes go out, the next call writes 4 at offset + 6.
        ssize_t written = pwrite(handle->fd, bytes + done, size - done, (off_t)(offset + done));
        if (written < 0 && errno == EINTR) continue;
        // Zero progress counts as failure, otherwise the loop could spin forever.
        if (written <= 0) {
            UT_ErrorHandler("Could not write to file");
            return false;
        }
        done += (size_t)written;
    }
    return true;
}

bool fileLength(int fd, uint64_t* length) {
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        UT_ErrorHandler("Could not stat file");
        return false;
    }
    *length = (uint64_t)st.st_size;
    return true;
}

bool extendMappedFile(UT_FileHandle* handle, uint64_t extra) {
    if (extra == 0) return true;
    // The new size builds on the mapped length, so handle->length must match the file's length on
    // entry.
    const uint64_t length = handle->length + extra;
    const char* failure = nullptr;
    if (!extendTo(handle->fd, length, &failure)) {
        UT_ErrorHandler(failure);
        return false;
    }
    // The mapping may move, so pointers into the old view, including copies kept outside the
    // handle, must be refreshed after success. A handle for an empty file has no view to grow and
    // gets a first mapping instead.
    void* view = handle->view == nullptr
                     ? mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, handle->fd, 0)
                     : mremap(handle->view, handle->length, length, MREMAP_MAYMOVE);
    // A failed mremap leaves the old mapping in place, so the handle keeps its old view and length
    // and stays usable, although the file itself has already grown.
    if (view == MAP_FAILED) {
        UT_ErrorHandler("Could not map view of file");
        return false;
    }
    handle->view = view;
    handle->length = length;
    return true;
}

}  // namespace zvutil

using zvutil::failHandle;
using zvutil::newHandle;
using zvutil::openPath;

UT_FileHandle* RealLockFile(const char* path) {
    // O_EXCL makes the creation act as the lock: the open fails if the name exists, so only one of
    // several competing processes gets the file.
    int fd = openPath(path, O_RDWR | O_CREAT | O_EXCL, 0666);
    if (fd < 0) {
        UT_ErrorHandler("Could not create lock file");
        return nullptr;
    }
    return newHandle(fd, 1);
}

UT_FileHandle* UT_RealOpenFile(const char* path, uint32_t extra) {
    int fd = openPath(path, O_RDWR, 0);
    if (fd < 0) {
        UT_ErrorHandler("Could not open file");
        return nullptr;
    }
    UT_FileHandle* handle = newHandle(fd, 1);
    // newHandle has already closed fd and reported the failure.
    if (handle == nullptr) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0) return failHandle(handle, "Could not stat file");
    uint64_t length = (uint64_t)st.st_size;
    if (extra != 0) {
        const char* failure = nullptr;
        length += extra;
        // The file must grow before it is mapped, because touching mapped pages past the end of a
        // file raises SIGBUS.
        if (!zvutil::extendTo(fd, length, &failure)) return failHandle(handle, failure);
    }
    if (!zvutil::mapHandle(handle, length)) return failHandle(handle, "Could not map view of file");
    return handle;
}

int UT_RealCreateSnapshot(UT_FileHandle* handle, uint64_t length) {
    if (handle == nullptr || zvutil::isStandardStream(handle->fd)) {
        UT_ErrorHandler("Cannot use snapshot file");
        return 0;
    }
    // The blocks are reserved before anything is written through the mapping: a file system that
    // runs out of room mid-copy would otherwise kill the process with SIGBUS instead of failing here.
    // Where reserving is not supported, a plain size change has to do.
    int error = length == 0 ? 0 : posix_fallocate(handle->fd, 0, (off_t)length);
    // posix_fallocate returns its error number instead of setting errno, so the result of
    // ftruncate is brought into the same form, 0 or an error number.
    if (error == EOPNOTSUPP || error == EINVAL) error = ftruncate(handle->fd, (off_t)length) == 0 ? 0 : errno;
    if (error != 0) {
        errno = error;
        UT_ErrorHandler("Could not write to extend file");
        return 0;
    }
    // On failure the handle stays open and still belongs to the caller, who has to close it.
    if (!zvutil::mapHandle(handle, length)) {
        UT_ErrorHandler("Could not map view of file");
        return 0;
    }
    return 1;
}

// Frees the handle even when unmapping or closing fails, so it must not be used again whatever the
// result. With quiet set, failures show only in the return value. A null handle counts as closed.
int UT_RealCloseFile(UT_FileHandle* handle, int quiet) {
    if (handle == nullptr) return 1;
    int result = 1;
    if (handle->view != nullptr && munmap(handle->view, handle->length) != 0) {
        if (!quiet) UT_ErrorHandler("Couldn't unmap shared memory");
        result = 0;
    }
    if (!zvutil::isStandardStream(handle->fd) && close(handle->fd) != 0) {
        if (!quiet) UT_ErrorHandler("Couldn't close file");
        result = 0;
    }
    free(handle);
    return result;
}

int UT_Copy(const char* from, const char* to) {
    int in = openPath(from, O_RDONLY, 0);
    if (in < 0) {
        UT_ErrorHandler("Unable to open copy input file");
        return 0;
    }
    struct stat st;
    if (fstat(in, &st) != 0) {
        UT_ErrorHandler("Unable to stat copy input file");
        close(in);
        return 0;
    }
    // O_TRUNC is left out on purpose: the output must keep its content until the check below has
    // shown that it is not the input.
    int out = openPath(to, O_RDWR | O_CREAT, 0666);
    if (out < 0) {
        UT_ErrorHandler("Unable to open copy output file");
        close(in);
        return 0;
    }
    // The same file under another name: truncating the output would destroy the input.
    struct stat outSt;
    if (fstat(out, &outSt) == 0 && outSt.st_dev == st.st_dev && outSt.st_ino == st.st_ino) {
        close(out);
        close(in);
        return 1;
    }
    // Emptying the file first drops the old tail when the output used to be longer than the input.
    if (ftruncate(out, 0) != 0) {
        UT_ErrorHandler("Unable to extend copy output file");
        close(out);
        close(in);
        return 0;
    }
    const size_t length = (size_t)st.st_size;
    int result = 1;
    // mmap reports failure as MAP_FAILED, not null, so this value marks "not mapped" and the
    // cleanup skips a side that was never mapped.
    void* source = MAP_FAILED;
    void* target = MAP_FAILED;
    // mmap rejects a length of zero, so an empty input is finished once the output is truncated.
    if (length > 0) {
        // The output must have its full length before the copy through the mapping. Seeking to the
        // last byte and writing the NUL of "" there extends it: for 4096 bytes, one zero at offset
        // 4095.
        if (lseek(out, (off_t)length - 1, SEEK_SET) < 0) {
            UT_ErrorHandler("Unable to seek in copy output file");
            result = 0;
        } else if (write(out, "", 1) != 1) {
            UT_ErrorHandler("Unable to extend copy output file");
            result = 0;
        } else if ((source = mmap(nullptr, length, PROT_READ, MAP_SHARED, in, 0)) == MAP_FAILED) {
            UT_ErrorHandler("Unable to memory map copy input file");
            result = 0;
        } else if ((target = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, out, 0)) ==
                   MAP_FAILED) {
            UT_ErrorHandler("Unable to memory map copy output file");
            result = 0;
        } else {
            memcpy(target, source, length);
        }
    }
    if ((source != MAP_FAILED && munmap(source, length) != 0) ||
        (target != MAP_FAILED && munmap(target, length) != 0)) {
        UT_ErrorHandler("Unable to unmap file after copy");
        result = 0;
    }
    if (close(out) != 0 || close(in) != 0) {
        UT_ErrorHandler("Unable to close file after copy");
        result = 0;
    }
    return result;
}

int UT_OpenFile_md(const char* path) {
    int fd = openPath(path, O_RDWR, 0);
    if (fd < 0) UT_ErrorHandler("Could not open file");
    return fd;
}

int UT_PositionFile_md(int fd, uint64_t offset) {
    // Standard streams may be pipes or terminals that cannot seek, so they are left where they are
    // and the call succeeds.
    if (zvutil::isStandardStream(fd)) return 1;
    if (fd < 0) {
        errno = EBADF;
        UT_ErrorHandler("Invalid file handle");
        return 0;
    }
    if (offset > (uint64_t)INT64_MAX || lseek(fd, (off_t)offset, SEEK_SET) < 0) {
        UT_ErrorHandler("Seek failed");
        return 0;
    }
    return 1;
}

int UT_ReadFile_md(int fd, void* buffer, size_t n) {
    // Nothing is read from a standard stream: the call succeeds and the buffer keeps its old
    // content.
    if (zvutil::isStandardStream(fd)) return 1;
    if (fd < 0) {
        errno = EBADF;
        UT_ErrorHandler("Invalid file handle");
        return 0;
    }
    // read may return less than asked, so the loop goes on until exactly n bytes have arrived.
    for (size_t done = 0; done < n;) {
        ssize_t got = read(fd, static_cast<char*>(buffer) + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // End of file sets no errno, so one is supplied; a stale value would otherwise
            // accompany the message.
            if (got == 0) errno = EIO;  // the file ended first
            UT_ErrorHandler("Read failed");
            return 0;
        }
        done += (size_t)got;
    }
    return 1;
}

int UT_WriteFile_md(int fd, const void* buffer, size_t n) {
    // Data for a standard stream is dropped and the call still reports success.
    if (zvutil::isStandardStream(fd)) return 1;
    if (fd < 0) {
        errno = EBADF;
        UT_ErrorHandler("Invalid file handle");
        return 0;
    }
    for (size_t done = 0; done < n;) {
        // The write starts at the descriptor's current position, so UT_PositionFile_md has to come
        // first when another offset is wanted.
        ssize_t put = write(fd, static_cast<const char*>(buffer) + done, n - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            UT_ErrorHandler("Write failed");
            return 0;
        }
        done += (size_t)put;
    }
    return 1;
}

int UT_CloseFile_md(int fd) {
    // A standard stream stays open, and a negative descriptor counts as already closed, so callers
    // need not test for either.
    if (fd < 0 || zvutil::isStandardStream(fd)) return 1;
    return close(fd) == 0 ? 1 : 0;
}

int UT_FlushViewFile(int) {
    // Nothing is forced to disk here; success does not mean that the data would survive a system
    // crash.
    return 1;
}

int UT_KeepSame(int) {
    // The file already has the wanted name, so there is nothing to copy; UT_KeepFile records the
    // wish in the file's keep field itself.
    return 1;
}
