// Java names for people: class names and descriptors as class files and the VM write them
// ("java/lang/String", "[I", "(ILjava/lang/String;)V") turned into what a Java programmer reads
// ("java.lang.String", "int[]", "charAt(int, java.lang.String)"). Names come from snapshot files, so
// a malformed descriptor is reported, never guessed at. Pure functions; safe from any thread.
#ifndef ZORVAK_JAVA_DISPLAY_NAME_H
#define ZORVAK_JAVA_DISPLAY_NAME_H

#include <string>
#include <string_view>

namespace zvjava {

// A class name in any of its written forms: internal (java/lang/String), binary (java.lang.String),
// reference descriptor (Ljava/lang/String;) or array descriptor ([[I, [Ljava/lang/String;), as
// java.lang.String or int[][]. A text that is none of these comes back with '/' read as '.'.
std::string javaClassName(std::string_view name);

// The parameter list of a method descriptor, "(I[Ljava/lang/String;)V" as
// "(int, java.lang.String[])"; false, leaving out unchanged, when the descriptor is malformed. A
// descriptor without a return type, "()", is accepted.
bool javaParameterList(std::string_view descriptor, std::string* out);

// A method within its class, "charAt(int)"; with a malformed descriptor, the name followed by the
// descriptor as written.
std::string javaMethodInClass(std::string_view methodName, std::string_view descriptor);

// A method with its class, "java.lang.String.charAt(int)".
std::string javaMethodName(std::string_view className, std::string_view methodName,
                           std::string_view descriptor);

// The package of a class name in any form javaClassName reads, "java.lang"; empty for the default
// package and for arrays of primitives.
std::string javaPackageName(std::string_view className);

}  // namespace zvjava

#endif
