// Two display modules for the boundary's tests.  Built twice: as
// crt16-probe.so, a display that answers what the test asks, and, with
// CRT16_PROBE_OTHER_VERSION, as crt16-otherversion.so, which says it speaks
// another version of the module interface.
#include <termios.h>

#include <string>
#include <string_view>
#include <utility>

#include "displays/module/module_api.h"
#include "displays/module/module_side.h"

#if CRT16_PROBE_OTHER_VERSION

extern "C" [[gnu::visibility("default")]] int crt16_open_display(const crt16_module_host*,
                                                                 crt16_bytes,
                                                                 const crt16_module_screen*,
                                                                 crt16_module_display* display,
                                                                 crt16_why) {
  *display = crt16_module_display{};
  display->identity = CRT16_MODULE_IDENTITY + 1;
  return 1;
}

#else

namespace {

// Calls every function the host handed over, as a display would, and says
// which let an exception out ("leaked:NAME") and which reported a failure
// ("failed:NAME"), each followed by a space.
std::string call_every_host_function(const crt16_module_host& host, const crt16::Screen& screen) {
  std::string seen;
  const auto call = [&](const char* name, auto function) {
    try {
      if (!function()) seen += std::string("failed:") + name + ' ';
    } catch (...) {
      seen += std::string("leaked:") + name + ' ';
    }
  };
  const termios settings{};
  const auto registered = [&](int id) {
    if (id < 0) return false;
    host.pop_restore(id);
    return true;
  };
  call("push_restore_bytes", [&] { return registered(host.push_restore_bytes(-1, "u", 1)); });
  call("push_restore_termios",
       [&] { return registered(host.push_restore_termios(-1, &settings)); });
  call("push_restore_bytes_redo", [&] {
    return registered(host.push_restore_bytes_redo(-1, crt16_bytes{"u", 1}, crt16_bytes{"r", 1}));
  });
  call("push_restore_termios_redo",
       [&] { return registered(host.push_restore_termios_redo(-1, &settings, &settings)); });
  call("push_continue_wake", [&] { return registered(host.push_continue_wake(-1)); });
  call("pop_restore", [&] {
    host.pop_restore(1000);  // an id never given: nothing to run
    return true;
  });
  call("unread_input", [&] {
    host.unread_input("k", 1);
    return true;
  });
  call("text", [&] { return screen.text == nullptr || !screen.text->runs().empty(); });
  return seen;
}

// Its argument says how it behaves: "fail" fails to open; "unread:BYTES"
// hands BYTES back to the program's key wait as it opens; "host" calls
// every function of the host as it opens, and close fails with what
// call_every_host_function saw, after "seen: ", as the reason; "text" opens, and
// close fails with the text record as it sees it as the reason; otherwise
// it opens, and close fails with the argument as the reason.  Every pump is
// a key once drawn() was called as often as the first pixel's value.
class Probe final : public crt16::Display, public crt16::KeySource {
 public:
  Probe(std::string_view argument, const crt16::Screen& screen, std::string seen)
      : argument_(argument), screen_(screen), seen_(std::move(seen)) {}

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
    if (argument_ == "host") {
      why = "seen: " + seen_;
      return false;
    }
    if (argument_ == "text") {
      // Each run as x,y,colour,chars, then its glyphs' rows; or "none".
      if (screen_.text == nullptr) {
        why = "none";
        return false;
      }
      for (const crt16::TextRun& run : screen_.text->runs()) {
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
  std::string seen_;
  int drawn_ = 0;
};

std::unique_ptr<crt16::Display> open_probe(const crt16_module_host& host, std::string_view argument,
                                           const crt16::Screen& screen, std::string& why) {
  if (argument == "fail") {
    why = "asked to fail";
    return nullptr;
  }
  constexpr std::string_view kUnread = "unread:";
  if (argument.starts_with(kUnread)) {
    const std::string_view bytes = argument.substr(kUnread.size());
    host.unread_input(bytes.data(), bytes.size());
  }
  std::string seen;
  if (argument == "host") seen = call_every_host_function(host, screen);
  return std::make_unique<Probe>(argument, screen, seen);
}

}  // namespace

CRT16_EXPORT_DISPLAY(open_probe)

#endif
