#include "displays/module/loader.h"

#include <dlfcn.h>

#include <array>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/dynamic_symbol.h"
#include "base/key_source.h"
#include "base/paths.h"
#include "displays/module/module_api.h"
#include "displays/module/module_file.h"

namespace crt16 {
namespace {

// Room for the one line a module writes on failure.
using WhyBuffer = std::array<char, 512>;

// The program's record of its text, as the module asks for it: each call
// makes the runs anew and keeps them, in C form, until the next.  The call
// is noexcept and catches what it calls: an exception thrown here would
// unwind through the module's frames, built with another copy of the C++
// runtime.
class TextBridge {
 public:
  explicit TextBridge(const TextRecord& record) : record_(record) {}

  static const crt16_module_text* text(void* context, std::size_t* count) noexcept {
    auto& bridge = *static_cast<TextBridge*>(context);
    *count = 0;
    try {
      bridge.runs_ = bridge.record_.runs();
      bridge.glyphs_.clear();
      bridge.c_.clear();
      for (const TextRun& run : bridge.runs_)
        for (const Glyph& glyph : run.glyphs) bridge.glyphs_.push_back(glyph);
      const Glyph* glyphs = bridge.glyphs_.data();
      for (const TextRun& run : bridge.runs_) {
        bridge.c_.push_back(crt16_module_text{run.x, run.y, run.colour,
                                              crt16_bytes{run.chars.data(), run.chars.size()},
                                              glyphs->data()});
        glyphs += run.glyphs.size();
      }
    } catch (...) {
      // No memory for the runs, or the record failed: the module shows
      // the pixels alone.
      bridge.c_.clear();
      return nullptr;
    }
    *count = bridge.c_.size();
    return bridge.c_.data();
  }

 private:
  const TextRecord& record_;
  std::vector<TextRun> runs_;
  std::vector<Glyph> glyphs_;
  std::vector<crt16_module_text> c_;
};

// A module's display, seen as a crt16::Display.
class ModuleDisplay final : public Display, public KeySource {
 public:
  ModuleDisplay(const crt16_module_display& c, std::unique_ptr<TextBridge> text)
      : c_(c), text_(std::move(text)) {}
  ~ModuleDisplay() override {
    std::string ignored;
    (void)close(ignored);
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override { return c_.drawing_interval; }
  void drawn() override { c_.drawn(c_.self); }
  [[nodiscard]] KeySource* key_source() override { return c_.has_keys != 0 ? this : nullptr; }

  bool close(std::string& why) override {
    if (closed_) return true;
    closed_ = true;
    WhyBuffer buffer{};
    if (c_.close(c_.self, crt16_why{buffer.data(), buffer.size()}) != 0) return true;
    why = buffer[0] != '\0' ? buffer.data() : "the display failed to close";
    return false;
  }

  [[nodiscard]] int fd() const override { return c_.key_fd(c_.self); }
  [[nodiscard]] int max_wait_ms() const override { return c_.key_max_wait_ms(c_.self); }
  bool pump() override { return c_.key_pump(c_.self) != 0; }

 private:
  crt16_module_display c_;
  // Declared after c_, so it outlives the module's display: close() runs
  // in the destructor's body.
  std::unique_ptr<TextBridge> text_;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<Display> open_module_display(std::string_view name, std::string_view argument,
                                             const Screen& screen, std::string& why) {
  const std::string file = "crt16-" + std::string(name) + ".so";
  std::vector<std::filesystem::path> places;
  if (const auto programs = program_directory(); !programs.empty()) places.push_back(programs);
  for (const auto& installed : installed_places(installed_module_directory()))
    places.push_back(installed);

  std::string tried;
  void* module = nullptr;
  for (const auto& directory : places) {
    const auto path = directory / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      tried += (tried.empty() ? "" : ", ") + path.string();
      continue;
    }
    // A file cut short would end the process inside dlopen (module_file.h).
    // So would a library it needs.  Either is a damaged installation, said
    // even when a later display starts.
    if (std::string damage;
        !module_file_fits(path.string(), damage) || !libraries_fit(path.string(), damage))
      throw DisplayDamaged("cannot load " + path.string() + ": " + damage, damage);
    module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* reason = dlerror();
      why = "cannot load " + path.string() + ": " + (reason != nullptr ? reason : "unknown error");
      return nullptr;
    }
    break;
  }
  if (module == nullptr) {
    why = "the " + std::string(name) + " display is not installed (looked for " + tried + ")";
    return nullptr;
  }
  crt16_open_display_function open = nullptr;
  if (!find_function(module, CRT16_OPEN_DISPLAY_SYMBOL, open)) {
    why = file + " has no " + CRT16_OPEN_DISPLAY_SYMBOL;
    return nullptr;
  }

  std::array<std::uint8_t, 3 * kColours> palette{};
  auto* channel = palette.begin();
  for (const Rgb& colour : *screen.palette) {
    *channel++ = colour.r;
    *channel++ = colour.g;
    *channel++ = colour.b;
  }
  auto text = screen.text != nullptr ? std::make_unique<TextBridge>(*screen.text) : nullptr;
  const crt16_module_screen c_screen = {
      kScreenWidth, kScreenHeight, screen.pixels, palette.data(), text ? TextBridge::text : nullptr,
      text.get()};
  crt16_module_display display{};
  WhyBuffer buffer{};
  if (open(CRT16_MODULE_IDENTITY, crt16_bytes{argument.data(), argument.size()}, &c_screen,
           &display, crt16_why{buffer.data(), buffer.size()}) == 0) {
    why = buffer[0] != '\0' ? std::string(buffer.data())
                            : "the " + std::string(name) + " display did not start";
    return nullptr;
  }
  if (display.identity != CRT16_MODULE_IDENTITY) {
    // Its struct cannot be trusted, so it is left alone, open, and what
    // it was handed stays.
    (void)text.release();
    why = file + " was built for another version of crt16 (module interface " +
          std::to_string(display.identity) + ", the program's " +
          std::to_string(CRT16_MODULE_IDENTITY) + ")";
    return nullptr;
  }
  return std::make_unique<ModuleDisplay>(display, std::move(text));
}

}  // namespace crt16
