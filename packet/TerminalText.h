// Texts made safe for a terminal: control bytes, DEL, C1 and invalid UTF-8 written as \xNN, valid UTF-8 kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What the escaping keeps besides printable text.
enum class KeepTab { No, Yes };

// The most bytes an escaped text of size bytes takes (each byte may become four).
constexpr std::size_t EscapedSizeBound(std::size_t size) { return 4 * size; }

// True when text holds a byte below 0x20, DEL or a byte of 0x80 and above: only then can escaping
// change it. Looks at eight bytes at a time.
bool MayNeedEscaping(std::string_view text);

// Writes text to at (room for EscapedSizeBound(text.size()) bytes): C0 controls (TAB too, unless
// kept), DEL, the C1 controls U+0080 to U+009F and every byte that is not part of a valid UTF-8
// sequence become "\x" and two lowercase hex digits; everything else is copied. Returns the end.
char* PutEscaped(char* at, std::string_view text, KeepTab keepTab = KeepTab::No);

// The same appended to out.
void AppendEscaped(std::string& out, std::string_view text, KeepTab keepTab = KeepTab::No);
