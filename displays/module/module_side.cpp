/*
 * Adapts a C++ Display to the plain C calls a program makes across the module boundary.
 * open_display checks what it was handed, rebuilds the palette and text record as C++ objects,
 * runs the opener it is given and fills a struct of function pointers. One heap object, passed
 * back and forth as self, holds everything the display uses between calls. close takes that object
 * back and frees it, so it must be the last call made with that self.
 */
#include "displays/module/module_side.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/key_source.h"

namespace crt16::module {
namespace {

// Cuts text to capacity - 1 bytes to leave room for the NUL: 512 bytes of room take at most 511 of
// text. The early return on zero capacity also keeps that subtraction from wrapping.
void put_why(crt16_why why, std::string_view text) noexcept {
  if (why.data == nullptr || why.capacity == 0) return;
  const std::size_t length = std::min(text.size(), why.capacity - 1);
  std::memcpy(why.data, text.data(), length);
  why.data[length] = '\0';
}

// The program's record of its text, through the C call it handed over.
class ProgramText final : public TextRecord {
 public:
  ProgramText(const crt16_module_text* (*text)(void*, std::size_t*), void* context)
      : text_(text), context_(context) {}

  // Asks the program afresh on each call and copies everything out, because the C runs stay valid
  // only until the next call. A null answer, which the program gives when it fails to make the
  // runs, becomes an empty list.
  [[nodiscard]] std::vector<TextRun> runs() const override {
    std::size_t count = 0;
    const crt16_module_text* runs = text_(context_, &count);
    std::vector<TextRun> out;
    if (runs == nullptr) return out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const crt16_module_text& c = runs[i];
      // The mask keeps the colour within the 16 palette entries, so 0x1f would become 15.
      TextRun run{c.x,
                  c.y,
                  static_cast<std::uint8_t>(c.colour & 0x0f),
                  std::string(c.chars.data, c.chars.length),
                  {}};
      // One glyph for each character, packed end to end: with 8 bytes a glyph, glyph 2 starts at
      // byte 16.
      run.glyphs.resize(c.chars.length);
      for (std::size_t g = 0; g < run.glyphs.size(); ++g)
        std::memcpy(run.glyphs[g].data(), c.glyphs + g * sizeof(Glyph), sizeof(Glyph));
      out.push_back(std::move(run));
    }
    return out;
  }

 private:
  const crt16_module_text* (*text_)(void*, std::size_t*);
  void* context_;
};

// What self points to: the display and the palette and text record it was
// handed.
struct Opened {
  // Members are destroyed in reverse order, so the display goes before the palette and text it was
  // given pointers to.
  Palette palette{};
  std::unique_ptr<ProgramText> text;
  std::unique_ptr<Display> display;
  // Borrowed from display; null when it offers no keys. has_keys is then 0, and the program must
  // not make the key calls, which use this pointer unchecked.
  KeySource* keys = nullptr;
};

Opened& opened(void* self) { return *static_cast<Opened*>(self); }

// The calls the module hands the program, each noexcept and catching what
// it calls: an exception would unwind through the program's frames, built
// with another copy of the C++ runtime.
void drawn(void* self) noexcept {
  try {
    opened(self).display->drawn();
  } catch (...) {
    // A refresh that failed is skipped; the next one tries again.
  }
}

int key_fd(void* self) noexcept {
  try {
    return opened(self).keys->fd();
  } catch (...) {
    return -1;
  }
}

int key_max_wait_ms(void* self) noexcept {
  try {
    return opened(self).keys->max_wait_ms();
  } catch (...) {
    return 0;
  }
}

int key_pump(void* self) noexcept {
  try {
    return opened(self).keys->pump() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

int close(void* self, crt16_why why) noexcept {
  // Ownership returns here, so the state is freed on every path, even when closing fails.
  std::unique_ptr<Opened> owned(static_cast<Opened*>(self));
  try {
    std::string reason;
    const bool closed = owned->display->close(reason);
    if (!closed) put_why(why, reason);
    return closed ? 1 : 0;
  } catch (const std::exception& error) {
    put_why(why, error.what());
  } catch (...) {
    put_why(why, "the display failed to close");
  }
  return 0;
}

}  // namespace

int open_display(OpenFunction open, std::uint32_t identity, crt16_bytes argument,
                 const crt16_module_screen* screen, crt16_module_display* display,
                 crt16_why why) noexcept {
  if (screen == nullptr || display == nullptr) {
    put_why(why, "the module was handed no screen or display");
    return 0;
  }
  // Compared before any field of screen is read, since another interface may lay the struct out
  // differently.
  if (identity != CRT16_MODULE_IDENTITY) {
    // Written without allocating: nothing the program handed over can be
    // trusted.
    std::array<char, 128> line{};
    (void)std::snprintf(line.data(), line.size(),
                        "the module was built for another version of crt16 (module interface "
                        "%u, the program's %u)",
                        static_cast<unsigned>(CRT16_MODULE_IDENTITY),
                        static_cast<unsigned>(identity));
    put_why(why, line.data());
    return 0;
  }
  if (screen->width != kScreenWidth || screen->height != kScreenHeight) {
    put_why(why, "the module draws a 640x480 screen only");
    return 0;
  }
  try {
    auto state = std::make_unique<Opened>();
    // Copied because the program's bytes need last only while the display opens. Three bytes a
    // colour: entry 2 comes from bytes 6, 7 and 8.
    for (std::size_t i = 0; i < state->palette.size(); ++i)
      state->palette[i] =
          Rgb{screen->palette[3 * i], screen->palette[3 * i + 1], screen->palette[3 * i + 2]};
    if (screen->text != nullptr)
      state->text = std::make_unique<ProgramText>(screen->text, screen->text_context);
    std::string reason;
    state->display = open(std::string_view(argument.data, argument.length),
                          Screen{screen->pixels, &state->palette, state->text.get()}, reason);
    if (!state->display) {
      put_why(why, reason);
      return 0;
    }
    state->keys = state->display->key_source();
    *display = crt16_module_display{};
    display->identity = CRT16_MODULE_IDENTITY;
    display->drawing_interval = state->display->drawing_interval();
    display->drawn = module::drawn;
    display->has_keys = state->keys != nullptr ? 1 : 0;
    display->key_fd = module::key_fd;
    display->key_max_wait_ms = module::key_max_wait_ms;
    display->key_pump = module::key_pump;
    display->close = module::close;
    // Released last, so that an exception from any earlier step still frees the state.
    display->self = state.release();
    return 1;
  } catch (const std::bad_alloc&) {
    put_why(why, "not enough memory to start the display");
  } catch (const std::exception& error) {
    put_why(why, error.what());
  } catch (...) {
    put_why(why, "the display failed to start");
  }
  return 0;
}

}  // namespace crt16::module
