// Two display modules for the boundary's tests.  Built twice: as
// crt16-probe.so, a display that answers what the test asks, and, with
// CRT16_PROBE_OTHER_VERSION, as crt16-otherversion.so, which says it speaks
// another version of the module interface.
#include <string>
#include <string_view>

#include "displays/module/module_api.h"
#include "displays/module/module_side.h"

#if CRT16_PROBE_OTHER_VERSION

extern "C" [[gnu::visibility("default")]] int crt16_open_display(uint32_t, crt16_bytes,
                                                                 const crt16_module_screen*,
                                                                 crt16_module_display* display,
                                                                 crt16_why) {
  *display = crt16_module_display{};
  display->identity = CRT16_MODULE_IDENTITY + 1;
  return 1;
}

#else

namespace {

// Its argument says how it behaves: "fail" fails to open; "text" opens,
// and close fails with the text record as it sees it as the reason;
// otherwise it opens, and close fails with the argument as the reason.  Every pump is
// a key once drawn() was called as often as the first pixel's value.
class Probe final : public crt16::Display, public crt16::KeySource {
 public:
  Probe(std::string_view argument, const crt16::Screen& screen)
      : argument_(argument), screen_(screen) {}

  [[nodiscard]] std::uint32_t drawing_interval() const override { return 7; }
  void drawn() override { ++drawn_; }
  [[nodiscard]] crt16::KeySource* key_source() override { return this; }
  [[nodiscard]] int fd() const override { return -1; }
  [[nodiscard]] int max_wait_ms() const override {
    // The palette's last colour, as the module saw it.
    return (*screen_.palette)[15].r;
  }
  bool pump() override { return drawn_ == screen_.pixels[0]; }
  bool close(std::string& why) override {
    if (argument_ == "text") {
      // Each run as x,y,colour,chars, then its glyphs' rows; "no runs"
      // for a record that holds none, "none" for no record.
      if (screen_.text == nullptr) {
        why = "none";
        return false;
      }
      const std::vector<crt16::TextRun> runs = screen_.text->runs();
      if (runs.empty()) why = "no runs";
      for (const crt16::TextRun& run : runs) {
        why += std::to_string(run.x) + ',' + std::to_string(run.y) + ',' +
               std::to_string(run.colour) + ',' + run.chars + ',';
        for (const crt16::Glyph& glyph : run.glyphs)
          for (const std::uint8_t row : glyph) why += std::to_string(row) + ' ';
        why += ';';
      }
      return false;
    }
    why = "closing " + argument_;
    return false;
  }

 private:
  std::string argument_;
  crt16::Screen screen_;
  int drawn_ = 0;
};

std::unique_ptr<crt16::Display> open_probe(std::string_view argument, const crt16::Screen& screen,
                                           std::string& why) {
  if (argument == "fail") {
    why = "asked to fail";
    return nullptr;
  }
  return std::make_unique<Probe>(argument, screen);
}

}  // namespace

CRT16_EXPORT_DISPLAY(open_probe)

#endif
