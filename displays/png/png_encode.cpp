// libpng reports errors by longjmp to the setjmp below, so the objects that
// must survive it live in the caller's frame: the output vector and the row
// pointers are created before setjmp and only their contents change after.
//
// libpng (and zlib beneath it) is opened by its soname on the first
// encoding, not linked: a run that never writes a PNG (text art, sixel, a
// window, the array programs) then does not load them, which took a third
// of such a program's start.
#include "displays/png/png_encode.h"
#include "displays/png/png_quick.h"

#include <dlfcn.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <vector>

#include "base/dynamic_symbol.h"

namespace crt16 {

namespace {

// The calls of libpng's the encoder makes, each once: the field that holds
// it, and its name in libpng.
#define CRT16_LIBPNG_CALLS(X)                               \
  X(create_write_struct, png_create_write_struct)           \
  X(create_info_struct, png_create_info_struct)             \
  X(destroy_write_struct, png_destroy_write_struct)         \
  X(set_longjmp_fn, png_set_longjmp_fn)                     \
  X(longjmp, png_longjmp)                                   \
  X(error, png_error)                                       \
  X(get_io_ptr, png_get_io_ptr)                             \
  X(set_write_fn, png_set_write_fn)                         \
  X(set_ihdr, png_set_IHDR)                                 \
  X(set_filter, png_set_filter)                             \
  X(set_compression_strategy, png_set_compression_strategy) \
  X(set_plte, png_set_PLTE)                                 \
  X(write_info, png_write_info)                             \
  X(write_row, png_write_row)                               \
  X(write_image, png_write_image)                           \
  X(write_end, png_write_end)

struct Libpng {
// A declaration: its names cannot be put in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define CRT16_LIBPNG_FIELD(field, symbol) decltype(&symbol) field = nullptr;
  CRT16_LIBPNG_CALLS(CRT16_LIBPNG_FIELD)
#undef CRT16_LIBPNG_FIELD
};

// libpng as opened on first use and kept to the end of the process: its
// calls, or nullptr and why it could not be opened.
struct Opened {
  const Libpng* calls = nullptr;
  std::array<char, 256> why{};
};

const Opened& opened() noexcept {
  static const Opened result = [] {
    Opened out;
    void* library = dlopen(CRT16_LIBPNG_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* reason = dlerror();
      (void)std::snprintf(out.why.data(), out.why.size(), "cannot load libpng: %s",
                          reason != nullptr ? reason : CRT16_LIBPNG_SONAME);
      return out;
    }
    static Libpng calls;
    // Every call found, in the list's order, or the first missing stops it.
#define CRT16_LIBPNG_FIND(field, symbol) &&find_function(library, #symbol, calls.field)
    const bool found = true CRT16_LIBPNG_CALLS(CRT16_LIBPNG_FIND);
#undef CRT16_LIBPNG_FIND
    if (!found) {
      (void)std::snprintf(out.why.data(), out.why.size(),
                          "cannot load libpng: " CRT16_LIBPNG_SONAME
                          " lacks a call the encoder makes");
      return out;
    }
    out.calls = &calls;
    return out;
  }();
  return result;
}

const Libpng* libpng() noexcept { return opened().calls; }

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(libpng()->get_io_ptr(png));
  bool full = false;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    full = true;
  }
  // An exception must not cross libpng's C frames: report it libpng's way,
  // outside the handler.
  if (full) libpng()->error(png, "out of memory");
}

void no_flush(png_structp) {}

// libpng's own handlers print on standard error; a failure here is the
// caller's to report, in its own words.
[[noreturn]] void on_error(png_structp png, png_const_charp /*message*/) {
  libpng()->longjmp(png, 1);
  std::abort();  // not reached: png_longjmp does not return, but its pointer cannot say so
}
void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Writes into out; false when libpng gave up.
// rows: the picture's rows, one byte a pixel; packed: room for one row of
// two pixels a byte, for the quick PNG.
bool encode(const Libpng& lib, int width, int height, const Palette& palette, PngEffort effort,
            std::vector<std::uint8_t>& out, const std::vector<png_const_bytep>& rows,
            std::vector<png_byte>& packed) {
  png_structp png = lib.create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = lib.create_info_struct(png);
  // What png_jmpbuf does, through the library opened.
  if (info == nullptr ||
      setjmp(*lib.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf))) != 0) {
    lib.destroy_write_struct(&png, &info);
    return false;
  }

  lib.set_write_fn(png, &out, append, no_flush);
  const bool quick = effort == PngEffort::kQuick;
  lib.set_ihdr(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               quick ? 4 : 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (quick) {
    // Rows of a 16-colour screen are long runs: run-length matches find
    // them at a fraction of the default search's cost.
    lib.set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    lib.set_compression_strategy(png, Z_RLE);
  }
  std::array<png_color, kColours> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb& c = palette[i];
    colours[i] = png_color{c.r, c.g, c.b};
  }
  lib.set_plte(png, info, colours.data(), kColours);
  lib.write_info(png, info);
  if (quick) {
    // Two pixels a byte, packed here: libpng's own packing took a third of
    // the time.
    const auto pairs = static_cast<std::size_t>(width) / 2;
    for (const png_const_bytep row : rows) {
      for (std::size_t x = 0; x < pairs; ++x)
        packed[x] = static_cast<png_byte>((row[2 * x] & 0x0fU) << 4 | (row[2 * x + 1] & 0x0fU));
      if (pairs < packed.size())
        packed[pairs] = static_cast<png_byte>((row[2 * pairs] & 0x0fU) << 4);
      lib.write_row(png, packed.data());
    }
  } else {
    // libpng takes the rows as non-const but only reads them.
    lib.write_image(png, const_cast<png_bytepp>(rows.data()));
  }
  lib.write_end(png, nullptr);
  lib.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

const char* png_encoder_missing() noexcept {
  const Opened& library = opened();
  return library.calls != nullptr ? nullptr : library.why.data();
}

std::vector<std::uint8_t> encode_indexed_png(const std::uint8_t* pixels, int width, int height,
                                             const Palette& palette, PngEffort effort) noexcept {
  if (effort == PngEffort::kQuick) return encode_quick_png(pixels, width, height, palette);
  std::vector<std::uint8_t> out;
  const Libpng* lib = libpng();
  if (lib == nullptr || width <= 0 || height <= 0) return out;
  try {
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
      rows[y] = pixels + y * static_cast<std::size_t>(width);
    std::vector<png_byte> packed(
        effort == PngEffort::kQuick ? (static_cast<std::size_t>(width) + 1) / 2 : 0);
    if (!encode(*lib, width, height, palette, effort, out, rows, packed)) out.clear();
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return out;
}

std::vector<std::uint8_t> encode_png(const Screen& screen, PngEffort effort) noexcept {
  return encode_indexed_png(screen.pixels, kScreenWidth, kScreenHeight, *screen.palette, effort);
}

}  // namespace crt16
