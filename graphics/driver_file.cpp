// Reading and writing the driver file.  The reader trusts nothing: every
// field is checked against the bytes that are really there before it is used.
#include "graphics/driver_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "displays/core/crc32.h"
#include "graphics/codes.h"

namespace crt16 {

namespace {

constexpr std::string_view kSignature = "CRT16DRV";
// Signature (8), version (2) and section count (2) make 12; the sections start right after.
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kChecksumSize = 4;

// A cursor over bytes that refuses to go past their end.
class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  // Never wraps below zero: at_ moves only in take, and by no more than what is left.
  [[nodiscard]] std::size_t left() const { return bytes_.size() - at_; }

  // Returns a view into the caller's bytes, not a copy. A refused take leaves the cursor where it
  // was. Comparing n with left(), rather than at_ + n with the size, means a huge length from the
  // file cannot overflow the sum.
  std::optional<std::span<const std::uint8_t>> take(std::size_t n) {
    if (n > left()) return std::nullopt;
    auto part = bytes_.subspan(at_, n);
    at_ += n;
    return part;
  }
  std::optional<std::uint8_t> u8() {
    auto b = take(1);
    if (!b) return std::nullopt;
    return (*b)[0];
  }
  std::optional<std::uint16_t> u16() {
    auto b = take(2);
    if (!b) return std::nullopt;
    return static_cast<std::uint16_t>((*b)[0] | ((*b)[1] << 8));
  }
  std::optional<std::uint32_t> u32() {
    auto b = take(4);
    if (!b) return std::nullopt;
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by
    // 24 would not fit.
    return static_cast<std::uint32_t>((*b)[0]) | static_cast<std::uint32_t>((*b)[1]) << 8 |
           static_cast<std::uint32_t>((*b)[2]) << 16 | static_cast<std::uint32_t>((*b)[3]) << 24;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Takes the Reader by value, set at the start of one payload, so left() != 0 after the last field
// means the section is longer than its fields.
bool parse_mode(Reader r) {
  auto width = r.u16();
  auto height = r.u16();
  auto colours = r.u16();
  if (!width || !height || !colours || r.left() != 0) return false;
  // The layer draws only this mode.
  return *width == kScreenWidth && *height == kScreenHeight && *colours == kColours;
}

bool parse_palette(Reader r, Palette& palette) {
  auto count = r.u16();
  // With 16 colours, exactly 48 bytes must follow the count.
  if (!count || *count != kColours || r.left() != std::size_t{3} * kColours) return false;
  for (Rgb& c : palette) {
    auto rgb = r.take(3);
    if (!rgb) return false;
    c = Rgb{(*rgb)[0], (*rgb)[1], (*rgb)[2]};
  }
  return true;
}

bool parse_font(Reader r, Font& font) {
  auto width = r.u8();
  auto height = r.u8();
  auto first = r.u16();
  auto count = r.u16();
  if (!width || !height || !first || !count) return false;
  if (*width != 8 || *height != 8) return false;
  // Added as size_t, so the sum cannot wrap; it also keeps font[code] below in range. First 200
  // with count 56 gives 256 and passes, count 57 does not.
  if (std::size_t{*first} + *count > font.size()) return false;
  // The extra one is the fallback glyph: a count of 95 needs 96 * 8 = 768 bytes here.
  if (r.left() != Glyph{}.size() * (std::size_t{*count} + 1)) return false;

  Glyph fallback{};
  auto bits = r.take(fallback.size());
  if (!bits) return false;
  std::copy(bits->begin(), bits->end(), fallback.begin());
  // Every code gets the fallback first; the loop then overwrites only first..first+count-1.
  font.fill(fallback);
  for (std::size_t code = *first; code < std::size_t{*first} + *count; ++code) {
    bits = r.take(fallback.size());
    if (!bits) return false;
    std::copy(bits->begin(), bits->end(), font[code].begin());
  }
  return true;
}

// Keeps only the low 16 bits, so callers must pass a value that fits.
void put_u16(std::vector<std::uint8_t>& out, std::size_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}

void put_u32(std::vector<std::uint8_t>& out, std::size_t value) {
  put_u16(out, value & 0xffff);
  put_u16(out, (value >> 16) & 0xffff);
}

// The tag goes out without a length of its own, so it must be exactly the 4 characters
// parse_driver takes.
void put_section(std::vector<std::uint8_t>& out, std::string_view tag,
                 const std::vector<std::uint8_t>& payload) {
  out.insert(out.end(), tag.begin(), tag.end());
  put_u32(out, payload.size());
  out.insert(out.end(), payload.begin(), payload.end());
}

}  // namespace

std::int16_t parse_driver(std::span<const std::uint8_t> bytes, DriverData& out) {
  if (bytes.size() > kMaxDriverFileSize) return graph_error::kNoDriverMemory;
  // Also keeps the subtraction below from wrapping.
  if (bytes.size() < kHeaderSize + kChecksumSize) return graph_error::kInvalidDriver;

  const auto body = bytes.first(bytes.size() - kChecksumSize);
  Reader trailer(bytes.last(kChecksumSize));
  // An empty optional equals no number, so a failed read is refused here too, as with the version
  // below.
  if (trailer.u32() != crc32_of(body)) return graph_error::kInvalidDriver;

  Reader r(body);
  auto signature = r.take(kSignature.size());
  if (!signature || !std::equal(signature->begin(), signature->end(), kSignature.begin()))
    return graph_error::kInvalidDriver;
  if (r.u16() != kDriverVersion) return graph_error::kInvalidDriver;
  auto sections = r.u16();
  if (!sections) return graph_error::kInvalidDriver;

  bool have_mode = false;
  bool have_palette = false;
  bool have_font = false;
  // A repeated or unknown tag ends the loop, so it gets through three sections at most, whatever
  // count the file claims.
  for (unsigned i = 0; i < *sections; ++i) {
    auto tag_bytes = r.take(4);
    auto length = r.u32();
    if (!tag_bytes || !length) return graph_error::kInvalidDriver;
    auto payload = r.take(*length);
    if (!payload) return graph_error::kInvalidDriver;

    const std::string_view tag(reinterpret_cast<const char*>(tag_bytes->data()), 4);
    bool ok = false;
    if (tag == "MODE" && !have_mode) {
      ok = have_mode = parse_mode(Reader(*payload));
    } else if (tag == "PALT" && !have_palette) {
      ok = have_palette = parse_palette(Reader(*payload), out.palette);
    } else if (tag == "FONT" && !have_font) {
      ok = have_font = parse_font(Reader(*payload), out.font);
    }
    // An unknown tag or a second copy of a section is as invalid as a bad one.
    if (!ok) return graph_error::kInvalidDriver;
  }
  // Bytes left over between the last section and the checksum are refused too.
  if (!have_mode || !have_palette || !have_font || r.left() != 0)
    return graph_error::kInvalidDriver;
  return graph_error::kOk;
}

std::vector<std::uint8_t> build_driver(const Palette& palette, const Font& font,
                                       const Glyph& fallback) {
  // Trims fallback glyphs from both ends; those in between are still written. If every glyph is
  // the fallback, first and end are both 256 and the count is 0, which parse_font accepts.
  std::size_t first = 0;
  std::size_t end = font.size();
  while (first < end && font[first] == fallback) ++first;
  while (end > first && font[end - 1] == fallback) --end;

  std::vector<std::uint8_t> mode;
  put_u16(mode, kScreenWidth);
  put_u16(mode, kScreenHeight);
  put_u16(mode, kColours);

  std::vector<std::uint8_t> colours;
  put_u16(colours, palette.size());
  for (const Rgb& c : palette) colours.insert(colours.end(), {c.r, c.g, c.b});

  // Two elements, the width and the height, not eight eights.
  std::vector<std::uint8_t> glyphs{8, 8};
  put_u16(glyphs, first);
  put_u16(glyphs, end - first);
  glyphs.insert(glyphs.end(), fallback.begin(), fallback.end());
  for (std::size_t code = first; code < end; ++code)
    glyphs.insert(glyphs.end(), font[code].begin(), font[code].end());

  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  put_u16(out, kDriverVersion);
  // Must match the number of put_section calls below, or parse_driver refuses the result.
  put_u16(out, 3);
  put_section(out, "MODE", mode);
  put_section(out, "PALT", colours);
  put_section(out, "FONT", glyphs);
  // The checksum is worked out before put_u32 appends anything, so it covers all the bytes ahead
  // of it and not itself.
  put_u32(out, crc32_of(out));
  return out;
}

}  // namespace crt16
