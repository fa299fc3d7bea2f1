/*
 * Holds one program-wide character, '.' until the setter replaces it.
 */
#include "decimalseparator.h"

namespace {
char g_separator = '.';
} // namespace

char DecimalSeparator() { return g_separator; }

void SetDecimalSeparator(char separator) { g_separator = separator; }
