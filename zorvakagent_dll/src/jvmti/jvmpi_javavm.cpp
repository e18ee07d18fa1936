#include "jvmpi_javavm.h"

namespace {

JavaVM* real_vm = nullptr;
JVMPI_Interface* jvmpi_table = nullptr;
JNIInvokeInterface_ wrapped_functions;
JavaVM wrapped_vm;

jint JNICALL DestroyJavaVM(JavaVM*) {
    return real_vm->DestroyJavaVM();
}
jint JNICALL AttachCurrentThread(JavaVM*, void** penv, void* args) {
    return real_vm->AttachCurrentThread(penv, args);
}
jint JNICALL DetachCurrentThread(JavaVM*) {
    return real_vm->DetachCurrentThread();
}
jint JNICALL AttachCurrentThreadAsDaemon(JavaVM*, void** penv, void* args) {
    return real_vm->AttachCurrentThreadAsDaemon(penv, args);
}

jint JNICALL GetEnv(JavaVM*, void** penv, jint version) {
    // Answered without asking the real VM, so even a thread that is not attached gets the table.
    if (version == JVMPI_VERSION_1 || version == JVMPI_VERSION_1_1) {
        *penv = jvmpi_table;
        return JNI_OK;
    }
    return real_vm->GetEnv(penv, version);
}

}  // namespace

JavaVM* MakeJvmpiJavaVM(JavaVM* real, JVMPI_Interface* table) {
    real_vm = real;
    jvmpi_table = table;
    // Copying first keeps the entries that are not replaced, such as the reserved ones, equal to
    // the real VM's.
    wrapped_functions = *real->functions;
    wrapped_functions.DestroyJavaVM = DestroyJavaVM;
    wrapped_functions.AttachCurrentThread = AttachCurrentThread;
    wrapped_functions.DetachCurrentThread = DetachCurrentThread;
    wrapped_functions.GetEnv = GetEnv;
    wrapped_functions.AttachCurrentThreadAsDaemon = AttachCurrentThreadAsDaemon;
    wrapped_vm.functions = &wrapped_functions;
    return &wrapped_vm;
}
