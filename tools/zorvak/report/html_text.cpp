/*
 * Escapes text for HTML and for JSON inside a page. One shared walk splits the input into ASCII
 * bytes, longer well-formed UTF-8 sequences and bad bytes; the two formats differ in the handlers
 * they give it. The functions append to the caller's string, so text must not be a view into that
 * same string, which may move as it grows.
 */
#include "html_text.h"

#include <cstdio>

namespace zvreport {

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the well-formed UTF-8 sequence at text[i], or 0 when it is not one (overlong forms,
// surrogates and values above U+10FFFF included).
size_t utf8SequenceLength(std::string_view text, size_t i) {
    auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length;
    // Most leads allow any continuation byte second. The narrower limits below shut out overlong
    // forms after E0 and F0, surrogates after ED, and values above U+10FFFF after F4.
    uint32_t lowestSecond = 0x80, highestSecond = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) lowestSecond = 0xA0;
        if (lead == 0xED) highestSecond = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) lowestSecond = 0x90;
        if (lead == 0xF4) highestSecond = 0x8F;
    } else {
        // Stray continuation bytes, C0 and C1 (which could start only overlong forms), and F5
        // upward.
        return 0;
    }
    // Must precede the reads of later bytes; a sequence cut off by the end of the text counts as
    // malformed.
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < lowestSecond || byte(i + 1) > highestSecond) return 0;
    for (size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

// Goes through text one character at a time: an ASCII byte goes to ascii, a longer well-formed UTF-8
// sequence to sequence, and a byte that starts none becomes U+FFFD in out.
template <typename Ascii, typename Sequence>
void forEachCharacter(std::string& out, std::string_view text, Ascii ascii, Sequence sequence) {
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(text, i);
        if (length == 0) {
            out += kReplacement;
            // Moves on by one byte, so a good character after a broken sequence survives: E2 82
            // followed by "A" gives two replacements and then "A".
            ++i;
            continue;
        }
        if (length == 1) {
            ascii(static_cast<unsigned char>(text[i]));
        } else {
            sequence(text.substr(i, length));
        }
        i += length;
    }
}

void appendHtmlCharacter(std::string& out, unsigned char c) {
    switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // Escaping both kinds of quote lets the result stand in a quoted attribute as well as in
        // running text.
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\t':
            out += '\t';
            break;
        default:
            // Other control characters have no business in a page; show that one was there.
            if (c < 0x20 || c == 0x7F) {
                out += kReplacement;
            } else {
                out += static_cast<char>(c);
            }
    }
}

void appendJsonCharacter(std::string& out, unsigned char c) {
    if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F || c == '<' || c == '>' || c == '&') {
        // Six characters and the terminating null fit in 8 bytes.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", c);
        out += escape;
    } else {
        out += static_cast<char>(c);
    }
}

}  // namespace

void appendHtmlText(std::string& out, std::string_view text) {
    forEachCharacter(
        out, text, [&](unsigned char c) { appendHtmlCharacter(out, c); },
        [&](std::string_view sequence) { out.append(sequence.data(), sequence.size()); });
}

std::string htmlText(std::string_view text) {
    std::string out;
    appendHtmlText(out, text);
    return out;
}

// Adds the surrounding quotes itself, so callers must not.
void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    forEachCharacter(
        out, text, [&](unsigned char c) { appendJsonCharacter(out, c); },
        [&](std::string_view sequence) {
            // U+2028 and U+2029 are legal in JSON strings, but older JavaScript treats them as
            // line ends inside a string literal.
            if (sequence == "\xE2\x80\xA8") {
                out += "\\u2028";
            } else if (sequence == "\xE2\x80\xA9") {
                out += "\\u2029";
            } else {
                out.append(sequence.data(), sequence.size());
            }
        });
    out += '"';
}

void appendNumber(std::string& out, uint64_t value) {
    // The largest value, 18446744073709551615, has 20 digits, so it fits with its terminating
    // null.
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value));
    out.append(digits, static_cast<size_t>(n));
}

}  // namespace zvreport
