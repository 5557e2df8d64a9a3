// Sizes as text: binary units, shares of a whole, and names kept to one line.
#pragma once
#include <cstddef>

#include "../os2/api/os2types.h"

// Three significant figures in binary units ("96.0 KiB", "812 MiB", "4.21 GiB"), whole bytes
// below 1 KiB ("1023 bytes").
void FormatSize(ULONGLONG cb, char* psz, size_t cch);
// The same and which size it is: "3.13 GiB on disk", "40.0 GiB apparent".
void FormatSizeOf(ULONGLONG cb, USHORT fLength, char* psz, size_t cch);
// One decimal of per cent of the whole: "34.2 %".
void FormatShare(ULONGLONG cPart, ULONGLONG cWhole, char* psz, size_t cch);
// Control characters (a newline in a name) as '?', so that a name keeps to its line of a help
// text.
void KeepToOneLine(char* psz);
