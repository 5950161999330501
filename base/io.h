// The standard descriptors and writing all of a buffer, shared by the console
// and graphics layers.
#pragma once

#include <string_view>

namespace crt16 {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Writes all of bytes to fd.  An interrupted write is retried; a descriptor
// someone made non-blocking is waited for with poll rather than spun on.
// Returns false, with part of the bytes possibly written, when fd takes no
// more (a full disk, a closed pipe, a terminal gone), with errno saying why.
// Allocates nothing and is async-signal-safe, so the restore registry uses
// it from its handlers.
bool write_all(int fd, std::string_view bytes) noexcept;

}  // namespace crt16
