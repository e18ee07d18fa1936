// Texts across the JNI boundary. A Java string is read as UTF-16 and handed to native code as UTF-8
// (JNI's modified UTF-8 would change NUL and characters beyond the BMP). A native text becomes a Java
// string through UTF-16; bytes that are not UTF-8 (an environment value, a file's field name) become
// U+FFFD, so no input can hand the VM malformed text. No state; any thread.
#ifndef ZVNATIVE_JNI_TEXT_H
#define ZVNATIVE_JNI_TEXT_H

#include <jni.h>
#include <stddef.h>

#include <string>

namespace zvnative {

// The text of a Java string for the length of a native call; null for a null string.
class NativeText {
  public:
    NativeText(JNIEnv* env, jstring text);
    const char* get() const { return isNull_ ? nullptr : text_.c_str(); }
    bool isNull() const { return isNull_; }

  private:
    std::string text_;
    bool isNull_;
};

// A new Java string, or null for a null text (or when the VM could not make one).
jstring javaString(JNIEnv* env, const char* text);
jstring javaString(JNIEnv* env, const char* bytes, size_t length);

}  // namespace zvnative

#endif
