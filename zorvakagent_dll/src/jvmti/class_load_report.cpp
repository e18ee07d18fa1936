/*
 * Turns a loaded class into one JVMPI class-load event: JVMTI is queried for names, interfaces,
 * methods, fields and loader, and the finished event goes to the provider's notify. Without a
 * usable class name nothing is reported; other failed queries only leave their part empty or null.
 * The event borrows its strings and arrays from locals of ReportClassLoad, so they have to live
 * until notify returns.
 */
#include "class_load_report.h"

#include <classfile_constants.h>

#include <string>
#include <vector>

#include "class_signature.h"
#include "jvmti_provider.h"
#include "line_table.h"

namespace {

// Every JVMTI text of one report, given back at the end.
class JvmtiTexts {
  public:
    explicit JvmtiTexts(jvmtiEnv* jvmti) : jvmti_(jvmti) {}
    ~JvmtiTexts() {
        for (char* text : texts_) jvmti_->Deallocate(reinterpret_cast<unsigned char*>(text));
    }
    // Takes ownership and hands the same pointer back, so a call can sit inside an assignment or
    // initializer. Null passes through unrecorded.
    char* keep(char* text) {
        if (text != nullptr) texts_.push_back(text);
        return text;
    }

  private:
    jvmtiEnv* jvmti_;
    std::vector<char*> texts_;
};

// Sets both outputs on either path. The table is a JVMTI allocation, so it is released here once
// LineRange has read it.
void MethodLines(jvmtiEnv* jvmti, jmethodID method, jint* first, jint* last) {
    jint count = 0;
    jvmtiLineNumberEntry* table = nullptr;
    if (jvmti->GetLineNumberTable(method, &count, &table) != JVMTI_ERROR_NONE) {
        *first = JVMPI_NO_LINE;  // native, abstract, or compiled without line data
        *last = JVMPI_NO_LINE;
        return;
    }
    LineRange(table, count, first, last);
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(table));
}

}  // namespace

void ReportClassLoad(JvmtiProvider* provider, JNIEnv* jni, jclass klass, jobjectID class_id) {
    jvmtiEnv* jvmti = provider->jvmti();
    // Declared before any early return, so the destructor releases whatever was kept on each way
    // out.
    JvmtiTexts texts(jvmti);
    char* signature = nullptr;
    if (jvmti->GetClassSignature(klass, &signature, nullptr) != JVMTI_ERROR_NONE) return;
    texts.keep(signature);
    std::string name;
    if (!InternalNameOf(signature, &name)) return;
    char* source = nullptr;
    // A class compiled without source information fails this query; it is still reported, with a
    // null source name.
    if (jvmti->GetSourceFileName(klass, &source) != JVMTI_ERROR_NONE) source = nullptr;
    texts.keep(source);

    jint interface_count = 0;
    jclass* interfaces = nullptr;
    if (jvmti->GetImplementedInterfaces(klass, &interface_count, &interfaces) == JVMTI_ERROR_NONE) {
        // The event carries just the number of interfaces, so the local references are dropped at
        // once instead of piling up in the calling native frame.
        for (jint i = 0; i < interface_count; ++i) jni->DeleteLocalRef(interfaces[i]);
        jvmti->Deallocate(reinterpret_cast<unsigned char*>(interfaces));
    } else {
        interface_count = 0;
    }

    jint method_count = 0;
    jmethodID* method_ids = nullptr;
    // On failure the id array stays null: the zero count skips the loop, and Deallocate ignores
    // null.
    if (jvmti->GetClassMethods(klass, &method_count, &method_ids) != JVMTI_ERROR_NONE) method_count = 0;
    std::vector<JVMPI_Method> methods;
    methods.reserve(static_cast<size_t>(method_count));
    for (jint i = 0; i < method_count; ++i) {
        char* method_name = nullptr;
        char* method_signature = nullptr;
        // A method whose name can't be read is left out, which is why num_methods comes from the
        // vector: 5 ids with one failure report 4.
        if (jvmti->GetMethodName(method_ids[i], &method_name, &method_signature, nullptr) != JVMTI_ERROR_NONE)
            continue;
        JVMPI_Method method{};
        method.method_name = texts.keep(method_name);
        method.method_signature = texts.keep(method_signature);
        method.method_id = method_ids[i];
        MethodLines(jvmti, method_ids[i], &method.start_lineno, &method.end_lineno);
        methods.push_back(method);
    }
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(method_ids));

    jint field_count = 0;
    jfieldID* field_ids = nullptr;
    if (jvmti->GetClassFields(klass, &field_count, &field_ids) != JVMTI_ERROR_NONE) field_count = 0;
    std::vector<JVMPI_Field> statics;
    std::vector<JVMPI_Field> instances;
    for (jint i = 0; i < field_count; ++i) {
        char* field_name = nullptr;
        char* field_signature = nullptr;
        jint modifiers = 0;
        if (jvmti->GetFieldName(klass, field_ids[i], &field_name, &field_signature, nullptr) !=
            JVMTI_ERROR_NONE)
            continue;
        JVMPI_Field field{texts.keep(field_name), texts.keep(field_signature)};
        // The static bit picks the list: modifiers 0x0019 (public static final) & 0x0008 is
        // nonzero, so the field joins statics; 0x0002 (private) goes to instances.
        jvmti->GetFieldModifiers(klass, field_ids[i], &modifiers);
        (modifiers & JVM_ACC_STATIC ? statics : instances).push_back(field);
    }
    jvmti->Deallocate(reinterpret_cast<unsigned char*>(field_ids));

    JVMPI_Event event{};
    event.event_type = JVMPI_EVENT_CLASS_LOAD;
    event.env_id = jni;
    event.u.class_load.class_name = name.c_str();
    event.u.class_load.source_name = source;
    event.u.class_load.num_interfaces = interface_count;
    event.u.class_load.num_methods = static_cast<jint>(methods.size());
    event.u.class_load.methods = methods.data();
    event.u.class_load.num_static_fields = static_cast<jint>(statics.size());
    event.u.class_load.statics = statics.data();
    event.u.class_load.num_instance_fields = static_cast<jint>(instances.size());
    event.u.class_load.instances = instances.data();
    event.u.class_load.class_id = class_id;
    // Null stands for the bootstrap loader, and a failed query is treated alike. The local
    // reference is deleted only after idOf has used it.
    jobject loader = nullptr;
    if (jvmti->GetClassLoader(klass, &loader) != JVMTI_ERROR_NONE) loader = nullptr;
    event.u.class_load.loader_id = provider->idOf(loader);
    if (loader != nullptr) jni->DeleteLocalRef(loader);
    provider->notify(&event);
}
