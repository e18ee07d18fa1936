// Library-internal: how each pooled class joins set-up and tear-down. A class registers its static
// class_init/class_fini once, in its .cpp, with KODEX_CLASS_LIFECYCLE(Rank, Class); initialize_kodex_dll
// runs the inits in kodex::InitRank order and finalize_kodex_dll the finis in kodex::FiniRank order, on every
// thread's state (a thread's first use runs the inits on its own). Registration happens at load time
// before the library sets itself up (init_priority below), so no translation unit depends on another's
// static-initialisation order; the registry is read-only afterwards.
//
// Other static data that class_init needs (static signatures, names, tables) must be constant-initialised
// (constexpr / plain aggregates), or be marked KODEX_EARLY_STATIC, so it exists before set-up runs.
#ifndef KODEX_CLASS_REGISTRY_H
#define KODEX_CLASS_REGISTRY_H

namespace kodex {

// Set-up order. Rank names spell the class with "::" as "_".
enum InitRank {
    init_JB_LinkList_Node,
    init_JB_LinkList_Enumeration,
    init_JB_LinkList,
    init_JB_List_Node,
    init_JB_Vector,
    init_JB_MemoryBuffer,
    init_JB_BitSet_Enumeration,
    init_JB_ConstantClass,
    init_JB_ConstantDouble,
    init_JB_ConstantFieldref,
    init_JB_ConstantFloat,
    init_JB_ConstantInteger,
    init_JB_ConstantInterfaceMethodref,
    init_JB_ConstantLong,
    init_JB_ConstantMethodref,
    init_JB_ConstantNameAndType,
    init_JB_ConstantString,
    init_JB_ConstantUtf8,
    init_JB_ConstantMethodHandle,
    init_JB_ConstantMethodType,
    init_JB_ConstantDynamic,
    init_JB_ConstantInvokeDynamic,
    init_JB_ConstantModule,
    init_JB_ConstantPackage,
    init_JB_ConstantPool,
    init_JB_ClassAttribute,
    init_JB_MemberAttribute,
    init_JB_CodeAttribute,
    init_JB_SourceFile,
    init_JB_Instruction,
    init_JB_InstructionBranch,
    init_JB_InstructionSwitch,
    init_JB_BasicBlock,
    init_JB_ExceptionTable_Entry,
    init_JB_ExceptionTable,
    init_JB_LineNumberTable_Entry,
    init_JB_LineNumberTable,
    init_CodeChangeTable,
    init_JB_Code,
    init_JB_ConstantValue,
    init_JB_MemberInfo,
    init_JB_FieldInfo,
    init_JB_MethodInfo,
    init_JB_ClassInfo,
    kInitRankCount
};

// Tear-down order: pools go before the heaps of the objects they hold.
enum FiniRank {
    fini_JB_ClassInfo,
    fini_JB_MethodInfo,
    fini_JB_FieldInfo,
    fini_JB_MemberInfo,
    fini_JB_ConstantValue,
    fini_JB_Code,
    fini_CodeChangeTable,
    fini_JB_LineNumberTable,
    fini_JB_LineNumberTable_Entry,
    fini_JB_ExceptionTable,
    fini_JB_ExceptionTable_Entry,
    fini_JB_BasicBlock,
    fini_JB_SourceFile,
    fini_JB_CodeAttribute,
    fini_JB_MemberAttribute,
    fini_JB_ClassAttribute,
    fini_JB_InstructionSwitch,
    fini_JB_InstructionBranch,
    fini_JB_Instruction,
    fini_JB_ConstantPool,
    fini_JB_ConstantPackage,
    fini_JB_ConstantModule,
    fini_JB_ConstantInvokeDynamic,
    fini_JB_ConstantDynamic,
    fini_JB_ConstantMethodType,
    fini_JB_ConstantMethodHandle,
    fini_JB_ConstantUtf8,
    fini_JB_ConstantString,
    fini_JB_ConstantNameAndType,
    fini_JB_ConstantMethodref,
    fini_JB_ConstantLong,
    fini_JB_ConstantInterfaceMethodref,
    fini_JB_ConstantInteger,
    fini_JB_ConstantFloat,
    fini_JB_ConstantFieldref,
    fini_JB_ConstantDouble,
    fini_JB_ConstantClass,
    fini_JB_BitSet_Enumeration,
    fini_JB_MemoryBuffer,
    fini_JB_Vector,
    fini_JB_List_Node,
    fini_JB_LinkList,
    fini_JB_LinkList_Node,
    fini_JB_LinkList_Enumeration,
    kFiniRankCount
};

typedef void (*ClassHook)();

// Records one class's hooks; a rank registered twice keeps the first.
struct ClassRegistrar {
    ClassRegistrar(InitRank init, FiniRank fini, ClassHook classInit, ClassHook classFini);
};

// How many set-up ranks have hooks.
int registeredClassCount();

// Static data of the class model that the frame must reach without knowing it (the signature cache):
// onFailure runs on every failed check, before the jump; onTeardown runs first in tear-down, while every
// heap still exists. One registration; a second one is ignored.
struct HookRegistrar {
    HookRegistrar(ClassHook onFailure, ClassHook onTeardown);
};

}  // namespace kodex

// Registrars run before every other dynamic initialiser of the library; set-up runs right after them.
#define KODEX_REGISTRAR_PRIORITY 1000
#define KODEX_EARLY_STATIC __attribute__((init_priority(1100)))
#define KODEX_SETUP_PRIORITY 1200

// Use at namespace scope in the class's .cpp, e.g. KODEX_CLASS_LIFECYCLE(JB_ExceptionTable_Entry,
// JB_ExceptionTable::Entry); class_init/class_fini are static void() members of the class.
#define KODEX_CLASS_LIFECYCLE(Rank, Class)                                                             \
    static const ::kodex::ClassRegistrar kodex_registrar_##Rank __attribute__((init_priority(1000))) ( \
        ::kodex::init_##Rank, ::kodex::fini_##Rank, &Class::class_init, &Class::class_fini)

#endif
