// Our own GetPrivateProfileStringA: reads one value of a file in the Windows profile
// (INI) format with the profile function's rules.
//
// - Sections ("[name]") and keys ("key=value") match without regard to case; the first
//   section of a name and the first key of a name in it count.
// - The value loses the blanks around it, then one pair of matching single or double
//   quotes around the whole of it.
// - When the file, the section or the key is missing, or the key's line has no "=", the
//   default is copied, less its trailing blanks (null counts as "").
// - At most size-1 bytes are copied, then a terminating zero; the result is the number
//   of bytes copied without the zero.
// - section null: copies every section name; key null: every key name of the section;
//   each name ends in a zero and the list in one more (cut to fit, as Windows does).
// - Like every "A" function it takes its strings, the file name included, as text in
//   code page 936. The file's name is found without regard to the case of its letters.
// - A file that is not text is read as far as it goes: a UTF-8 or UTF-16 file (with its
//   byte order mark) is read as text converted to code page 936, any other file as
//   bytes; a zero byte ends the line's text, so a binary file yields whatever key lines
//   it happens to hold and otherwise the defaults.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* fileName);
