/*
 * Decodes an indexed PNG held in memory, with libpng pulling its input through a callback; a file
 * is first read whole and then takes the same route. An error libpng raises while reading jumps
 * back to the one setjmp in decode, and the caller gets ok false with a text.
 */
#include "png_read.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <fstream>
#include <iterator>

namespace crt16::testing {

namespace {

struct Source {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

void read_from(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  // at never passes the size, so the subtraction cannot wrap: with 10 bytes and at 8, a request
  // for 4 finds 2 left and png_error jumps out before the copy.
  if (source->bytes->size() - source->at < length) png_error(png, "PNG ends early");
  std::copy_n(source->bytes->begin() + static_cast<std::ptrdiff_t>(source->at), length, data);
  source->at += length;
}

// Fills out; objects that outlive a longjmp are the caller's.
bool decode(Source& source, DecodedPng& out, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  // png and info are not changed after setjmp, so they still hold their values when an error
  // returns here.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, read_from);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.colour_type = png_get_color_type(png, info);
  // Checked before the resize below, which bounds pixels to 4096 * 4096 bytes.
  if (out.colour_type != PNG_COLOR_TYPE_PALETTE || out.width > 4096 || out.height > 4096)
    png_error(png, "not an indexed PNG of sensible size");
  // Indices of fewer bits come one byte a pixel too.
  if (out.bit_depth < 8) png_set_packing(png);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i)
      out.palette.push_back(Rgb{colours[i].red, colours[i].green, colours[i].blue});
  }
  out.pixels.resize(std::size_t{out.width} * out.height);
  rows.resize(out.height);
  for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = out.pixels.data() + y * out.width;
  png_read_image(png, rows.data());
  // Reads on to the end chunk, so a file cut off after its pixels fails too.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

DecodedPng decode_png(const std::vector<std::uint8_t>& bytes) {
  DecodedPng out;
  Source source{&bytes};
  std::vector<png_bytep> rows;
  out.ok = decode(source, out, rows);
  // The other fields may be partly filled by then.
  if (!out.ok) out.error = "libpng could not read it as an indexed PNG";
  return out;
}

DecodedPng read_png_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    DecodedPng missing;
    missing.error = "cannot open " + path;
    return missing;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  return decode_png(bytes);
}

}  // namespace crt16::testing
