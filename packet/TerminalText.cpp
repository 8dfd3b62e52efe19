// TerminalText: a word-at-a-time scan for bytes that need escaping, then a UTF-8 check byte by byte.
#include "packet/TerminalText.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

char* PutHex(char* at, unsigned char byte)
{
    *at++ = '\\';
    *at++ = 'x';
    *at++ = kHexDigits[byte >> 4];
    *at++ = kHexDigits[byte & 0x0F];
    return at;
}

// The length of the valid UTF-8 sequence at bytes (shortest form, no surrogates, at most
// U+10FFFF), or 0 when there is none.
std::size_t Utf8SequenceLength(const unsigned char* bytes, std::size_t size)
{
    const unsigned char lead = bytes[0];
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // no overlong forms
        else if (lead == 0xED)
            high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;  // nothing past U+10FFFF
    } else {
        return 0;
    }
    if (size < length || bytes[1] < low || bytes[1] > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (bytes[i] < 0x80 || bytes[i] > 0xBF)
            return 0;
    return length;
}

}  // namespace

bool MayNeedEscaping(std::string_view text)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // A high bit set in the word itself (0x80 and above), in word - 0x20 (below 0x20) or in
        // (word ^ 0x7F) - 1 (DEL): borrows only spread from a byte that is caught already.
        if (((word | (word - kOnes * 0x20) | ((word ^ (kOnes * 0x7F)) - kOnes)) & kHighBits) != 0)
            return true;
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte >= 0x7F)
            return true;
    }
    return false;
}

char* PutEscaped(char* at, std::string_view text, KeepTab keepTab)
{
    if (!MayNeedEscaping(text)) {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        const unsigned char byte = bytes[i];
        if (byte >= 0x20 && byte < 0x7F) {
            *at++ = static_cast<char>(byte);
            ++i;
        } else if (byte < 0x80) {
            if (byte == '\t' && keepTab == KeepTab::Yes)
                *at++ = '\t';
            else
                at = PutHex(at, byte);
            ++i;
        } else if (const std::size_t length = Utf8SequenceLength(bytes + i, size - i); length == 0) {
            at = PutHex(at, byte);
            ++i;
        } else if (length == 2 && byte == 0xC2 && bytes[i + 1] < 0xA0) {
            // U+0080 to U+009F: a terminal reading UTF-8 takes U+009B as CSI, as it takes the byte 0x9B.
            at = PutHex(PutHex(at, byte), bytes[i + 1]);
            i += 2;
        } else {
            std::memcpy(at, bytes + i, length);
            at += length;
            i += length;
        }
    }
    return at;
}

void AppendEscaped(std::string& out, std::string_view text, KeepTab keepTab)
{
    if (!MayNeedEscaping(text)) {
        out.append(text);
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + EscapedSizeBound(text.size()));
    char* const end = PutEscaped(out.data() + start, text, keepTab);
    out.resize(static_cast<std::size_t>(end - out.data()));
}
