// The owner of what XCB hands back to be freed: replies, events and errors
// are malloc'd blocks the caller frees with free().
#pragma once

#include <cstdlib>
#include <memory>

namespace crt16::window {

struct FreeWithFree {
  void operator()(void* block) const noexcept { std::free(block); }
};

template <typename T>
using Reply = std::unique_ptr<T, FreeWithFree>;

// Takes ownership of a block XCB returned (nullptr stays empty).
template <typename T>
Reply<T> owned(T* block) {
  return Reply<T>(block);
}

}  // namespace crt16::window
