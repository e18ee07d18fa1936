// UT_printf: a printf that accepts only the conversions % c d u x X p e f g s with the flags
// . 0-9 h l, so that callers on every platform print the same. Writes to standard output.
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "ut_string.h"

namespace {

constexpr size_t kDirectiveLimit = 64;

bool isFlag(char c) {
    return c == '.' || (c >= '0' && c <= '9') || c == 'h' || c == 'l';
}

int countOf(int printed) {
    return printed < 0 ? 0 : printed;
}

// Prints one conversion whose directive (flags and conversion character) is complete. The length
// flags choose the argument's type: on this 64-bit host a %ld or %p argument is wider than an int.
int printConversion(const char* directive, char conversion, int longs, va_list* args) {
    switch (conversion) {
        case '%':
            return countOf(fputs("%", stdout) >= 0 ? 1 : -1);
        case 'c':
            return countOf(printf(directive, va_arg(*args, int)));
        case 'd':
            if (longs >= 2) return countOf(printf(directive, va_arg(*args, long long)));
            if (longs == 1) return countOf(printf(directive, va_arg(*args, long)));
            return countOf(printf(directive, va_arg(*args, int)));
        case 'u':
        case 'x':
        case 'X':
            if (longs >= 2) return countOf(printf(directive, va_arg(*args, unsigned long long)));
            if (longs == 1) return countOf(printf(directive, va_arg(*args, unsigned long)));
            return countOf(printf(directive, va_arg(*args, unsigned int)));
        case 'p':
            return countOf(printf(directive, va_arg(*args, void*)));
        case 'e':
        case 'f':
        case 'g':
            return countOf(printf(directive, va_arg(*args, double)));
        case 's': {
            const char* text = va_arg(*args, const char*);
            return countOf(printf(directive, text == nullptr ? "(null)" : text));
        }
    }
    return 0;
}

bool isConversion(char c) {
    return strchr("%cduxXpefgs", c) != nullptr;
}

}  // namespace

int UT_vprintf(const char* format, va_list arguments) {
    if (format == nullptr) return 0;
    va_list args;
    va_copy(args, arguments);
    int printed = 0;
    const char* p = format;
    while (*p != '\0') {
        if (*p == '\\' && p[1] != '\0') {
            printed += countOf(fwrite(p, 1, 2, stdout) == 2 ? 2 : -1);
            p += 2;
            continue;
        }
        if (*p != '%') {
            printed += countOf(putchar((unsigned char)*p) == EOF ? -1 : 1);
            ++p;
            continue;
        }
        // A conversion: flags, then one conversion character. Anything else is reported and the
        // conversion goes on with the next character. Of those, only printf's harmless flags reach
        // printf: '*', '$', 'n' or another length would change what is read from the arguments.
        char directive[kDirectiveLimit];
        size_t length = 0;
        int longs = 0;
        directive[length++] = *p++;
        bool done = false;
        while (*p != '\0' && !done) {
            char c = *p++;
            if (length + 2 >= sizeof directive)
                break;  // an absurdly long directive is dropped, never overrun
            if (c == 'l') ++longs;
            if (isFlag(c)) {
                directive[length++] = c;
            } else if (isConversion(c)) {
                directive[length++] = c;
                directive[length] = '\0';
                printed += printConversion(directive, c, longs, &args);
                done = true;
            } else {
                fprintf(stderr, "UT_vprintf: unsupported format specifier %c\n", c);
                if (strchr("-+ #", c) != nullptr) directive[length++] = c;
            }
        }
        if (!done) break;  // the format ended inside a conversion
    }
    va_end(args);
    fflush(stdout);
    return printed;
}

int UT_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int printed = UT_vprintf(format, args);
    va_end(args);
    return printed;
}
