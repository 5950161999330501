// The driver file reader against files built here, field by field, from the
// layout the format documents; the writer against the reader; and the
// driver file the build made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "graphics/driver_file.h"
#include "graphics/graphics.h"
#include "graphics_testing.h"

namespace crt16 {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first, so 640 (0x0280) goes out as 80 02. Bits above the sixteenth are
// dropped, so a field here can hold at most 65535.
void put16(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xff));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
}
// Low half first, so with put16 all four bytes run from lowest to highest: a length of 50 becomes
// 32 00 00 00 in hex.
void put32(Bytes& out, std::uint32_t value) {
  put16(out, value & 0xffff);
  put16(out, value >> 16);
}

// One tagged block of the file. Setting length makes the header disagree with the payload, which
// is how the length cases are built without touching the bytes themselves. The tag is written as
// it stands, with no padding, so it must be four characters long to keep the section header at 8
// bytes.
struct Section {
  std::string tag;
  Bytes payload;
  std::optional<std::uint32_t> length;  // as written; the payload's size if unset
};

// Three 16-bit fields, 6 bytes in all. The defaults are the one mode the tests expect to be
// accepted; the refusal cases pass others.
Section mode_section(unsigned width = 640, unsigned height = 480, unsigned colours = 16) {
  Section s{"MODE", {}, {}};
  put16(s.payload, width);
  put16(s.payload, height);
  put16(s.payload, colours);
  return s;
}

// The count written and the entries stored are separate arguments, so that a test can make them
// disagree. With the defaults the payload is 2 + 16 * 3 = 50 bytes.
Section palette_section(unsigned count = 16, std::size_t entries = 16) {
  Section s{"PALT", {}, {}};
  put16(s.payload, count);
  for (std::size_t i = 0; i < entries; ++i) {
    // The index wraps so that a seventeenth entry can be asked for without reading past the
    // palette; it repeats entry 0.
    const Rgb& c = testing::kStandardPalette[i % 16];
    s.payload.insert(s.payload.end(), {c.r, c.g, c.b});
  }
  return s;
}

// Glyph k of the section has every row equal to its code; the fallback's
// rows are 0xAA.
Section font_section(unsigned first = 32, unsigned count = 95,
                     std::optional<std::size_t> glyphs = {}, unsigned width = 8,
                     unsigned height = 8) {
  // Width and height take one byte each. They change only these two fields: every glyph below is
  // still stored as 8 bytes, whatever size the header claims.
  Section s{"FONT", {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height)}, {}};
  put16(s.payload, first);
  put16(s.payload, count);
  s.payload.insert(s.payload.end(), 8, 0xAA);
  // The glyphs argument, when given, sets how many glyphs are stored while count is still what the
  // header says. With the defaults the payload is 2 + 4 + 8 + 95 * 8 = 774 bytes.
  for (std::size_t k = 0; k < glyphs.value_or(count); ++k)
    s.payload.insert(s.payload.end(), 8, static_cast<std::uint8_t>(first + k));
  return s;
}

// The description of a whole file, valid as it stands: a test changes one member and has file_of
// turn it into bytes. An unset count follows the sections, so adding or removing one keeps the
// header honest unless the test sets count itself.
struct Layout {
  std::string signature = "CRT16DRV";
  unsigned version = 1;
  std::optional<unsigned> count;  // of sections, as written
  std::vector<Section> sections = {mode_section(), palette_section(), font_section()};
  Bytes extra;  // after the sections, before the checksum
};

// Everything but the checksum: a 12-byte header, then each section as tag, length and payload,
// then extra. It is kept apart from sealed() so that a test can cut the body and still give it a
// correct checksum.
Bytes body_of(const Layout& layout) {
  Bytes out(layout.signature.begin(), layout.signature.end());
  put16(out, layout.version);
  put16(out, layout.count.value_or(static_cast<unsigned>(layout.sections.size())));
  for (const Section& s : layout.sections) {
    out.insert(out.end(), s.tag.begin(), s.tag.end());
    put32(out, s.length.value_or(static_cast<std::uint32_t>(s.payload.size())));
    out.insert(out.end(), s.payload.begin(), s.payload.end());
  }
  out.insert(out.end(), layout.extra.begin(), layout.extra.end());
  return out;
}

// body followed by its correct checksum.
Bytes sealed(Bytes body) {
  // The checksum covers every byte before it. An empty body, which the cut test passes at cut 0,
  // gives 0, the CRC-32 of no bytes.
  const auto crc =
      static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
  // The body was taken by value, so appending here leaves the caller's bytes as they were; the cut
  // test goes on using its own copy.
  put32(body, crc);
  return body;
}

// Sealing comes last, after all changes to the layout, so a file from here is never refused for
// its checksum.
Bytes file_of(const Layout& layout) { return sealed(body_of(layout)); }

// For cases where only the result code matters; the parsed data is thrown away.
std::int16_t parse(const Bytes& bytes) {
  DriverData data;
  return parse_driver(bytes, data);
}

// The default font covers codes 32 to 126, so 31 and 127 are the nearest codes outside it on
// either side. Each glyph's rows equal its code, so 'A' must come back as rows of 65; a reader off
// by one glyph would give 64 or 66.
TEST(DriverReader, ReadsAValidFileInAnySectionOrder) {
  for (const auto& order : {std::vector<int>{0, 1, 2}, {2, 1, 0}, {1, 2, 0}}) {
    Layout layout;
    Layout reordered;
    reordered.sections.clear();
    for (int i : order) reordered.sections.push_back(layout.sections[static_cast<std::size_t>(i)]);
    SCOPED_TRACE(reordered.sections[0].tag + " first");
    DriverData data;
    ASSERT_EQ(parse_driver(file_of(reordered), data), 0);
    EXPECT_EQ(data.palette, testing::kStandardPalette);
    EXPECT_EQ(data.font['A'], Glyph({65, 65, 65, 65, 65, 65, 65, 65}));
    EXPECT_EQ(data.font[31], Glyph({0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}))
        << "a code before the range gets the fallback";
    EXPECT_EQ(data.font[127], data.font[31]) << "and so does one after it";
  }
}

TEST(DriverReader, RefusesEveryMalformedFile) {
  // Each case expects kInvalidDriver unless it names another code; only those above the size limit
  // do.
  struct Case {
    const char* name;
    Bytes bytes;
    std::int16_t expected = graph_error::kInvalidDriver;
  };
  // Applies one change to a valid layout and seals the result afterwards. The checksum is
  // therefore right, and the refusal has to come from the changed field itself.
  const auto with = [](auto change) {
    Layout layout;
    change(layout);
    return file_of(layout);
  };
  Bytes flipped_payload = file_of(Layout{});
  flipped_payload[30] ^= 0x01;
  Bytes flipped_checksum = file_of(Layout{});
  // The checksum is stored low byte first, so this flips its highest bit and leaves the rest of
  // the file valid.
  flipped_checksum.back() ^= 0x80;

  // Counting one section too few leaves the font's bytes between the last counted section and the
  // checksum, so it is refused as stray bytes are. The size cases at the end come in pairs around
  // the limit: zeros of exactly kMaxDriverFileSize are judged by content and found invalid, while
  // one byte more gives kNoDriverMemory.
  const Case cases[] = {
      {"empty", {}},
      {"the signature alone", Bytes{'C', 'R', 'T', '1', '6', 'D', 'R', 'V'}},
      {"the header and checksum alone",
       sealed(Bytes{'C', 'R', 'T', '1', '6', 'D', 'R', 'V', 1, 0, 0, 0})},
      {"wrong signature", with([](Layout& l) { l.signature = "CRT16DRW"; })},
      {"lower-case signature", with([](Layout& l) { l.signature = "crt16drv"; })},
      {"version 0", with([](Layout& l) { l.version = 0; })},
      {"version 2", with([](Layout& l) { l.version = 2; })},
      {"a payload byte changed after sealing", flipped_payload},
      {"the checksum changed", flipped_checksum},
      {"one section more counted than there are", with([](Layout& l) { l.count = 4; })},
      {"one section fewer counted than there are", with([](Layout& l) { l.count = 2; })},
      {"65535 sections counted", with([](Layout& l) { l.count = 65535; })},
      {"bytes between the sections and the checksum", with([](Layout& l) { l.extra = {0}; })},
      {"a section length past the end",
       with([](Layout& l) { l.sections[0].length = 0xffffffffU; })},
      {"a section length one past the end", with([](Layout& l) {
         // One byte more than the 774 stored takes in the first byte of the checksum. The file
         // does have that byte, so a reader that checked lengths against the end of the file, not
         // the start of the checksum, would miss this.
         l.sections[2].length = static_cast<std::uint32_t>(l.sections[2].payload.size() + 1);
       })},
      {"a section length short of its fields", with([](Layout& l) { l.sections[0].length = 4; })},
      {"mode 640x350", with([](Layout& l) { l.sections[0] = mode_section(640, 350, 16); })},
      {"mode with 256 colours",
       with([](Layout& l) { l.sections[0] = mode_section(640, 480, 256); })},
      {"mode with a field too many", with([](Layout& l) { put16(l.sections[0].payload, 0); })},
      {"palette counting 17", with([](Layout& l) { l.sections[1] = palette_section(17, 16); })},
      {"palette counting 17 and holding 17",
       with([](Layout& l) { l.sections[1] = palette_section(17, 17); })},
      {"palette counting 16 and holding 15",
       with([](Layout& l) { l.sections[1] = palette_section(16, 15); })},
      {"palette counting 65535",
       with([](Layout& l) { l.sections[1] = palette_section(65535, 16); })},
      {"font counting a glyph more than it holds",
       with([](Layout& l) { l.sections[2] = font_section(32, 96, 95); })},
      {"font counting 65535 glyphs",
       with([](Layout& l) { l.sections[2] = font_section(32, 65535, 95); })},
      {"font running past code 255",
       with([](Layout& l) { l.sections[2] = font_section(200, 57); })},
      {"font starting past code 255",
       with([](Layout& l) { l.sections[2] = font_section(65535, 1); })},
      {"font holding a glyph more than it counts",
       with([](Layout& l) { l.sections[2] = font_section(32, 95, 96); })},
      {"font 9 pixels wide",
       with([](Layout& l) { l.sections[2] = font_section(32, 95, {}, 9, 8); })},
      {"font 16 pixels high",
       with([](Layout& l) { l.sections[2] = font_section(32, 95, {}, 8, 16); })},
      {"no mode section", with([](Layout& l) { l.sections.erase(l.sections.begin()); })},
      {"no palette section", with([](Layout& l) { l.sections.erase(l.sections.begin() + 1); })},
      {"no font section", with([](Layout& l) { l.sections.pop_back(); })},
      {"two mode sections", with([](Layout& l) { l.sections.push_back(mode_section()); })},
      {"two font sections", with([](Layout& l) { l.sections.push_back(font_section()); })},
      {"an unknown section", with([](Layout& l) {
         // Well formed, counted and sealed, with only its tag unfamiliar: such a section is
         // refused, not skipped.
         l.sections.push_back(Section{"SIZE", {1, 2}, {}});
       })},
      {"kMaxDriverFileSize zero bytes", Bytes(kMaxDriverFileSize, 0)},
      {"one byte more than kMaxDriverFileSize", Bytes(kMaxDriverFileSize + 1, 0),
       graph_error::kNoDriverMemory},
      {"a valid file padded past kMaxDriverFileSize",
       with([](Layout& l) { l.extra.resize(kMaxDriverFileSize); }), graph_error::kNoDriverMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.bytes), c.expected);
  }
}

// A file cut short anywhere is refused, whether the cut also loses the
// checksum or a correct checksum is put after the cut.
TEST(DriverReader, RefusesAFileCutShortInEverySection) {
  // The body is kept beside the sealed file because each cut is tried on both. With the default
  // layout the body is 866 bytes and the file 870.
  const Layout layout;
  const Bytes body = body_of(layout);
  const Bytes file = sealed(body);
  struct Part {
    std::string name;
    std::size_t end;  // one past its last byte
  };
  // The parts serve only to name the place in a failure message. Their ends must rise and the last
  // must be the file's size, or the search in the loop would run off the vector.
  std::vector<Part> parts = {{"signature", 8}, {"version", 10}, {"section count", 12}};
  std::size_t at = 12;
  // Each section adds 8 bytes of header and then its payload. From offset 12, MODE's header ends
  // at 20 and its payload at 26, PALT's at 34 and 84, and FONT's at 92 and 866.
  for (const Section& s : layout.sections) {
    parts.push_back({s.tag + " header", at + 8});
    at += 8 + s.payload.size();
    parts.push_back({s.tag + " payload", at});
  }
  parts.push_back({"checksum", file.size()});

  std::size_t part = 0;
  // The cut is the number of bytes kept, from none to all but the last.
  for (std::size_t cut = 0; cut < file.size(); ++cut) {
    while (cut >= parts[part].end) ++part;
    SCOPED_TRACE("cut at " + std::to_string(cut) + ", in the " + parts[part].name);
    EXPECT_EQ(parse(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut))),
              graph_error::kInvalidDriver);
    // A cut at body.size() is left out, since sealing the whole body again would give back the
    // valid file.
    if (cut < body.size()) {
      EXPECT_EQ(parse(sealed(Bytes(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(cut)))),
                graph_error::kInvalidDriver)
          << "with a correct checksum after the cut";
    }
  }
  // The control: the same bytes in full are accepted, so the refusals above come from the cuts.
  EXPECT_EQ(parse(file), 0) << "uncut";
}

// Only 'A' and 'C' differ from the fallback. 'B' lies between them and is stored too, as the
// format holds one unbroken range, which makes three glyphs and a file of 12 + 14 + 58 + 46 + 4 =
// 134 bytes.
TEST(DriverWriter, WritesWhatTheReaderReadsBackWithTheSmallestGlyphRange) {
  Font font{};
  const Glyph fallback{0x7e, 0x42, 0x42, 0x42, 0x42, 0x42, 0x7e, 0x00};
  font.fill(fallback);
  font['A'] = Glyph{0x18, 0x24, 0x42, 0x7e, 0x42, 0x42, 0x42, 0x00};
  font['C'] = Glyph{0x3c, 0x42, 0x40, 0x40, 0x40, 0x42, 0x3c, 0x00};
  Palette palette = testing::kStandardPalette;
  // One entry differs from the standard palette, so a writer or reader that put the standard one
  // in its place would be caught.
  palette[3] = Rgb{1, 2, 3};

  const Bytes file = build_driver(palette, font, fallback);
  DriverData data;
  ASSERT_EQ(parse_driver(file, data), 0);
  EXPECT_EQ(data.palette, palette);
  EXPECT_EQ(data.font, font);
  // Header, MODE, PALT, FONT with the glyphs 'A'..'C' and the fallback, checksum.
  EXPECT_EQ(file.size(), 12U + (8 + 6) + (8 + 2 + 48) + (8 + 6 + 8 + 3 * 8) + 4);
}

// EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot be
// used in a function that returns one.
DriverData built_driver() {
  DriverData data;
  EXPECT_EQ(load_driver_file(CRT16_DRIVER_DIR "/EGAVGA.BGI", data), 0);
  return data;
}

TEST(BuiltDriver, HoldsTheStandardPaletteAndADistinctGlyphForEveryCharacterItHas) {
  const DriverData data = built_driver();
  EXPECT_EQ(data.palette, testing::kStandardPalette);
  const Glyph blank{};
  const Glyph& fallback = data.font[0x01];
  EXPECT_NE(fallback, blank);
  EXPECT_EQ(data.font[' '], blank);
  // Starting the set with the fallback and the blank lets a single insert check all three faults:
  // it fails if the glyph equals either of them or any character before it.
  std::set<Glyph> seen{fallback, blank};
  for (unsigned code = 0x21; code <= 0x7e; ++code) {
    SCOPED_TRACE(std::string("glyph of '") + static_cast<char>(code) + "'");
    EXPECT_TRUE(seen.insert(data.font[code]).second) << "blank, the fallback, or another's twin";
  }
  // A set of its own, because a Cyrillic letter may rightly look like a Latin one; only two
  // Cyrillic letters drawn alike are a fault.
  std::set<Glyph> cyrillic;
  // Leaving out 0xb0 to 0xdf, this visits 48 + 18 = 66 codes, the capital and small forms of the
  // 33 Russian letters.
  for (unsigned code = 0x80; code <= 0xf1; ++code) {
    if (code >= 0xb0 && code < 0xe0) continue;  // the box-drawing block has none
    SCOPED_TRACE("code page 866 letter " + std::to_string(code));
    EXPECT_NE(data.font[code], fallback);
    EXPECT_NE(data.font[code], blank);
    EXPECT_TRUE(cyrillic.insert(data.font[code]).second) << "another letter's twin";
  }
  EXPECT_EQ(data.font[0xb0], fallback);
  EXPECT_EQ(data.font[0xff], fallback);
}

// load_driver_file in a child process, so that a call that waits for ever
// fails the test instead of hanging it: its result, or "hung".
std::string load_in_child(const std::string& path) {
  // The code comes back as text, since the child has its own memory and could not fill in a
  // variable here. A status of -1 is taken to mean that the five seconds ran out.
  const testing::ChildRun run = testing::run_in_child(
      [&] {
        DriverData data;
        return std::to_string(load_driver_file(path, data));
      },
      testing::ChildEnd::kQuick, std::chrono::seconds(5));
  return run.status == -1 ? "hung" : run.report;
}

// What is read is a regular file, and nothing found is waited on: a FIFO
// would block the open until a writer comes, or the read until it writes.
TEST(DriverFileLoading, ReadsOnlyARegularFileAndNeverWaits) {
  const testing::TempDir dir;
  testing::write_bytes(dir / "small", Bytes{1, 2, 3});
  std::filesystem::create_directory(dir / "directory");
  // A sparse gigabyte: refused after reading one byte past the limit.
  { std::ofstream create(dir / "huge"); }
  // Extending the file this way leaves a hole, so the gigabyte takes up almost no disk space.
  ASSERT_EQ(truncate((dir / "huge").c_str(), off_t{1} << 30), 0);
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  // The two FIFOs test different waits. With no writer, a blocking open for reading would wait;
  // with one that stays silent, the open succeeds at once and it is a blocking read that would
  // wait.
  ASSERT_EQ(mkfifo((dir / "fifo with a writer").c_str(), 0600), 0);
  // Held open for writing and never written to.  O_RDWR does not wait for
  // a reader.
  const int writer = open((dir / "fifo with a writer").c_str(), O_RDWR);
  ASSERT_GE(writer, 0);
  // Links are followed and judged by what they lead to: the one to a FIFO is refused like the
  // FIFO, the one to the small file is read like the file.
  std::filesystem::create_symlink(dir / "fifo", dir / "link to a fifo");
  std::filesystem::create_symlink(dir / "small", dir / "link to a file");
  struct Case {
    const char* name;
    std::string path;
    std::int16_t expected;
  };
  // Anything that is not a regular file counts as no driver found. A regular file is read and then
  // judged, so three bytes are invalid and a gigabyte is too large.
  const Case cases[] = {
      {"missing", dir / "missing", graph_error::kDriverNotFound},
      {"a directory", dir / "directory", graph_error::kDriverNotFound},
      {"a FIFO without a writer", dir / "fifo", graph_error::kDriverNotFound},
      {"a FIFO whose writer never writes", dir / "fifo with a writer",
       graph_error::kDriverNotFound},
      {"a link to a FIFO", dir / "link to a fifo", graph_error::kDriverNotFound},
      {"a device without end", "/dev/zero", graph_error::kDriverNotFound},
      {"a device without bytes", "/dev/null", graph_error::kDriverNotFound},
      {"three bytes", dir / "small", graph_error::kInvalidDriver},
      {"a link to three bytes", dir / "link to a file", graph_error::kInvalidDriver},
      {"a gigabyte", dir / "huge", graph_error::kNoDriverMemory},
      {"the build's driver", CRT16_DRIVER_DIR "/EGAVGA.BGI", graph_error::kOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as text so that "hung" simply fails to match and shows up in the message.
    EXPECT_EQ(load_in_child(c.path), std::to_string(c.expected));
  }
  // The descriptor has to stay open until every case has run, or the second FIFO would have no
  // writer left.
  close(writer);
}

// A FIFO put in the driver's place between the first look and the open, as
// another process may do at any moment: each load reads the file or finds
// no driver, and none waits.
TEST(DriverFileLoading, NeverWaitsOnAFifoSwappedInAfterTheFirstLook) {
  const testing::TempDir dir;
  // Nothing is here until the swapper's first rename; a load before that finds no driver, which
  // the test allows.
  const std::string place = dir / "EGAVGA.BGI";
  const Bytes driver = testing::read_bytes(CRT16_DRIVER_DIR "/EGAVGA.BGI");
  testing::write_bytes(dir / "driver", driver);
  constexpr int kLoads = 2000;
  // The swapper and the loads both run in the child, so that nothing is
  // forked while a second thread runs (it could hold a lock the child then
  // waits on for ever).
  const testing::ChildRun run = testing::run_in_child(
      [&] {
        const std::string fifo = dir / "fifo";
        const std::string file = dir / "file";
        const std::string original = dir / "driver";
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
          while (!stop.load()) {
            if (mkfifo(fifo.c_str(), 0600) == 0) (void)rename(fifo.c_str(), place.c_str());
            // A hard link gives the same complete file a second name without copying it, so the
            // original remains for the next round.
            if (link(original.c_str(), file.c_str()) == 0)
              (void)rename(file.c_str(), place.c_str());
          }
        });
        int read = 0;
        int none = 0;
        // Collects any code besides the two allowed, so that a failure shows which ones came up.
        std::string other;
        for (int i = 0; i < kLoads; ++i) {
          DriverData data;
          const std::int16_t code = load_driver_file(place, data);
          if (code == graph_error::kOk) {
            ++read;
          } else if (code == graph_error::kDriverNotFound) {
            ++none;
          } else {
            other += " " + std::to_string(code);
          }
        }
        // The thread must be told to stop before the join, or the join would never return.
        stop.store(true);
        swapper.join();
        // Reads "2000" when every load ended in one of the two allowed ways; a stray code lowers
        // the number and is listed after it. How the loads divide between the two depends on
        // timing, so only the sum is reported.
        return std::to_string(read + none) + (other.empty() ? "" : " and" + other);
      },
      testing::ChildEnd::kQuick, std::chrono::seconds(20));
  ASSERT_NE(run.status, -1) << "a load waited on the FIFO";
  EXPECT_EQ(run.report, std::to_string(kLoads)) << "each load reads the driver or finds none";
}

}  // namespace
}  // namespace crt16
