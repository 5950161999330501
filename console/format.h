// The console's printf formatting for the conversions the programs use,
// without the C library's: %d and %i (with the flags '-' and '0' and a
// width), %s (with '-' and a width), %c and %%.  Loading and running the C
// library's formatter costs an array program a third of its memory and much
// of its start-up; anything else is left to it.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace crt16 {

// Formats into out (size bytes) as vsnprintf would, and returns the length,
// which is then under size, with out ended by a NUL; or -1, having taken
// nothing from args that the caller may not take again, when the format
// holds something else, a %s is given a null pointer or the result does not
// fit: the caller then formats with vsnprintf from its own copy of args.
__attribute__((format(printf, 3, 0))) int format_simple(char* out, std::size_t size,
                                                        const char* format, va_list args) noexcept;

}  // namespace crt16
