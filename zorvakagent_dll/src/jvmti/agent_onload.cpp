// Agent_OnLoad: the JVMTI entry. It builds the provider, puts the holder-class archive on the boot class
// path and runs JVM_OnLoad with a JavaVM that grants JVMPI, so the agent starts as on a JVMPI VM.
#include "agent_onload.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "jvmpi_javavm.h"
#include "jvmti_provider.h"

namespace {

// <libdir>/../java/zvagentinfo.jar, next to the library that holds this code.
std::string HolderArchivePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&HolderArchivePath), &info) == 0 || info.dli_fname == nullptr)
        return "";
    std::string library = info.dli_fname;
    size_t slash = library.rfind('/');
    std::string directory = slash == std::string::npos ? "." : library.substr(0, slash);
    return directory + "/../java/" ZV_HOLDER_ARCHIVE;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL Agent_OnLoad(JavaVM* vm, char* options, void* reserved) {
    JvmtiProvider* provider = JvmtiProvider::create(vm);
    if (provider == nullptr) {
        std::fprintf(stderr, "Unsupported VM: lacks required JVMTI support\n");
        return JNI_ERR;
    }
    std::string archive = HolderArchivePath();
    if (archive.empty() || access(archive.c_str(), R_OK) != 0 ||
        provider->jvmti()->AddToBootstrapClassLoaderSearch(archive.c_str()) != JVMTI_ERROR_NONE) {
        // Not fatal here: the holder set-up at VM initialisation reports a missing class.
        std::fprintf(stderr, "Warning: Zorvak holder classes not found at %s\n", archive.c_str());
    }
    return JVM_OnLoad(MakeJvmpiJavaVM(vm, provider->table()), options, reserved);
}
