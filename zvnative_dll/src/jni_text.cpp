/*
 * Converts text both ways through code points: NativeText joins UTF-16 surrogate pairs and appends
 * UTF-8, while javaString decodes UTF-8 and appends UTF-16 for NewString. Malformed input in
 * either direction becomes U+FFFD and the conversion goes on.
 */
#include "jni_text.h"

#include <string.h>

#include <vector>

namespace zvnative {
namespace {

// U+20AC, for example, takes the three-byte branch and becomes E2 82 AC.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void appendUtf16(std::vector<jchar>& out, uint32_t c) {
    if (c < 0x10000) {
        out.push_back(jchar(c));
        return;
    }
    // Twenty bits remain, split ten and ten: U+1F600 leaves F600, giving D83D and DE00.
    c -= 0x10000;
    out.push_back(jchar(0xD800 | (c >> 10)));
    out.push_back(jchar(0xDC00 | (c & 0x3FF)));
}

// One UTF-8 character at bytes[*i]: its code point, advancing *i; U+FFFD for one byte that starts no
// well-formed sequence (overlong forms and surrogates included).
uint32_t decodeUtf8(const unsigned char* bytes, size_t length, size_t* i) {
    unsigned char b = bytes[*i];
    if (b < 0x80) {
        ++*i;
        return b;
    }
    // Continuation bytes, C0, C1 and F5 upwards cannot start a sequence and give 0.
    int extra = b >= 0xC2 && b < 0xE0 ? 1 : b >= 0xE0 && b < 0xF0 ? 2 : b >= 0xF0 && b < 0xF5 ? 3 : 0;
    if (extra == 0 || length - *i <= size_t(extra)) {
        ++*i;
        return 0xFFFD;
    }
    // Keeps the lead byte's 5, 4 or 3 payload bits for 1, 2 or 3 extra bytes.
    uint32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char next = bytes[*i + k];
        if ((next & 0xC0) != 0x80) {
            // Consuming one byte lets the byte that broke the sequence be tried as a start: E2 41
            // 42 gives U+FFFD, A, B.
            ++*i;
            return 0xFFFD;
        }
        c = c << 6 | (next & 0x3F);
    }
    static const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 gets this far and decodes to 0, below 800, so it is refused as overlong.
    if (c < smallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++*i;
        return 0xFFFD;
    }
    *i += extra + 1;
    return c;
}

}  // namespace

NativeText::NativeText(JNIEnv* env, jstring text) : isNull_(text == nullptr) {
    if (isNull_) return;
    jsize length = env->GetStringLength(text);
    const jchar* chars = env->GetStringChars(text, nullptr);
    // When the VM cannot supply the characters, the object reads as a null string.
    if (chars == nullptr) {
        isNull_ = true;
        return;
    }
    for (jsize i = 0; i < length; ++i) {
        uint32_t c = chars[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (chars[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        appendUtf8(text_, c);
    }
    env->ReleaseStringChars(text, chars);
}

jstring javaString(JNIEnv* env, const char* text) {
    return text == nullptr ? nullptr : javaString(env, text, strlen(text));
}

jstring javaString(JNIEnv* env, const char* bytes, size_t length) {
    if (bytes == nullptr) return nullptr;
    std::vector<jchar> chars;
    // No UTF-8 sequence yields more UTF-16 units than it has bytes, so this reservation is enough.
    chars.reserve(length);
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length;) appendUtf16(chars, decodeUtf8(b, length, &i));
    if (chars.size() > size_t(INT32_MAX)) return nullptr;
    return env->NewString(chars.data(), jsize(chars.size()));
}

}  // namespace zvnative
