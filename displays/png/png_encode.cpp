// libpng reports errors by longjmp to the setjmp below, so the objects that
// must survive it live in the caller's frame: the output vector and the row
// pointers are created before setjmp and only their contents change after.
#include "displays/png/png_encode.h"

#include <png.h>
#include <zlib.h>

#include <array>
#include <csetjmp>
#include <new>
#include <vector>

namespace crt16 {

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool full = false;
  try {
    out->insert(out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    full = true;
  }
  // An exception must not cross libpng's C frames: report it libpng's way,
  // outside the handler.
  if (full) png_error(png, "out of memory");
}

void no_flush(png_structp) {}

// libpng's own handlers print on standard error; a failure here is the
// caller's to report, in its own words.
[[noreturn]] void on_error(png_structp png, png_const_charp /*message*/) { png_longjmp(png, 1); }
void on_warning(png_structp /*png*/, png_const_charp /*message*/) {}

// Writes into out; false when libpng gave up.
// rows: the picture's rows, one byte a pixel; packed: room for one row of
// two pixels a byte, for the quick PNG.
bool encode(int width, int height, const Palette& palette, PngEffort effort,
            std::vector<std::uint8_t>& out, const std::vector<png_const_bytep>& rows,
            std::vector<png_byte>& packed) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }

  png_set_write_fn(png, &out, append, no_flush);
  const bool quick = effort == PngEffort::kQuick;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               quick ? 4 : 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (quick) {
    // Rows of a 16-colour screen are long runs: run-length matches find
    // them at a fraction of the default search's cost.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_strategy(png, Z_RLE);
  }
  std::array<png_color, kColours> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    const Rgb& c = palette[i];
    colours[i] = png_color{c.r, c.g, c.b};
  }
  png_set_PLTE(png, info, colours.data(), kColours);
  png_write_info(png, info);
  if (quick) {
    // Two pixels a byte, packed here: libpng's own packing took a third of
    // the time.
    const auto pairs = static_cast<std::size_t>(width) / 2;
    for (const png_const_bytep row : rows) {
      for (std::size_t x = 0; x < pairs; ++x)
        packed[x] = static_cast<png_byte>((row[2 * x] & 0x0fU) << 4 | (row[2 * x + 1] & 0x0fU));
      if (pairs < packed.size())
        packed[pairs] = static_cast<png_byte>((row[2 * pairs] & 0x0fU) << 4);
      png_write_row(png, packed.data());
    }
  } else {
    // libpng takes the rows as non-const but only reads them.
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> encode_indexed_png(const std::uint8_t* pixels, int width, int height,
                                             const Palette& palette, PngEffort effort) noexcept {
  std::vector<std::uint8_t> out;
  if (width <= 0 || height <= 0) return out;
  try {
    std::vector<png_const_bytep> rows(static_cast<std::size_t>(height));
    for (std::size_t y = 0; y < rows.size(); ++y)
      rows[y] = pixels + y * static_cast<std::size_t>(width);
    std::vector<png_byte> packed(
        effort == PngEffort::kQuick ? (static_cast<std::size_t>(width) + 1) / 2 : 0);
    if (!encode(width, height, palette, effort, out, rows, packed)) out.clear();
  } catch (const std::bad_alloc&) {
    out.clear();
  }
  return out;
}

std::vector<std::uint8_t> encode_png(const Screen& screen, PngEffort effort) noexcept {
  return encode_indexed_png(screen.pixels, kScreenWidth, kScreenHeight, *screen.palette, effort);
}

}  // namespace crt16
