/*
 * Converts between UTF-8, code points and UTF-16. Utf8Next is the one decoder used by every UTF-8
 * reader: it consumes one sequence, or a single byte of malformed input, and returns U+FFFD in its
 * place, so the conversions never fail or stop early. Encoding goes through CodePointToUtf8, which
 * also replaces values that are not characters.
 */
#include "platform/rtl/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

} // namespace

char32_t Utf8Next(std::string_view text, size_t &pos)
{
    // pos must be below text.size(); every caller loops on that condition.
    const auto lead = static_cast<unsigned char>(text[pos]);
    size_t length;
    char32_t value;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text consumes only its lead byte, so the bytes after it
    // are decoded again on their own.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        if (!IsContinuation(byte)) {
            ++pos;
            return kReplacement;
        }
        value = (value << 6) | (byte & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, so they are rejected. Each
    // rejection advances one byte.
    if (value < kMinimum[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t pos = 0; pos < text.size();) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const size_t start = pos;
        // A replacement that consumed more than one byte is a real encoded U+FFFD, so only a
        // one-byte replacement marks invalid input.
        if (Utf8Next(text, pos) == kReplacement && pos == start + 1)
            return false;
    }
    return true;
}

std::u32string Utf8ToCodePoints(std::string_view text)
{
    std::u32string result;
    // Code points never outnumber bytes, so this reserve is enough.
    result.reserve(text.size());
    for (size_t pos = 0; pos < text.size();)
        result.push_back(Utf8Next(text, pos));
    return result;
}

std::string CodePointToUtf8(char32_t cp)
{
    std::string out;
    // Values past U+10FFFF and surrogates are written as U+FFFD; U+00E9, for example, becomes C3
    // A9.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string CodePointsToUtf8(std::u32string_view codePoints)
{
    std::string out;
    out.reserve(codePoints.size());
    for (char32_t cp : codePoints)
        out += CodePointToUtf8(cp);
    return out;
}

size_t Utf8Length(std::string_view text)
{
    size_t count = 0;
    // Counts code points, with each malformed byte counting as one.
    for (size_t pos = 0; pos < text.size(); ++count)
        Utf8Next(text, pos);
    return count;
}

std::u16string Utf8ToUtf16(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        const char32_t cp = Utf8Next(text, pos);
        // Utf8Next never returns a surrogate, so each value below 0x10000 is one unit; U+1F600
        // splits into D83D and DE00.
        if (cp < 0x10000) {
            out += static_cast<char16_t>(cp);
        } else {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // Only a high surrogate followed by a low one is combined, so D83D DE00 gives back
        // U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        out += CodePointToUtf8(cp); // a lone surrogate becomes U+FFFD there
    }
    return out;
}
