// Where the directory part of the module's ANSI file name ends. Platform-free, so the rule is
// tested natively with the lead bytes of any code page.
#pragma once

#include <cstddef>

// The length of the directory part of an ANSI path, its last backslash included; 0 when the
// path has no backslash. On the double-byte code pages (932, 936, 950) the second byte of a
// character can be 0x5C, the byte of the backslash, so the path is walked a character at a
// time: `isLeadByte` tells which bytes begin a two-byte character.
template <typename IsLeadByte>
size_t DirectoryLength(const char* path, size_t length, IsLeadByte isLeadByte) {
    size_t directory = 0;
    size_t i = 0;
    while (i < length) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte(byte) && i + 1 < length) {
            i += 2;
            continue;
        }
        ++i;
        if (byte == '\\') directory = i;
    }
    return directory;
}
