// The describe display (describe_display.h).
#include "displays/describe/describe_display.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/io.h"
#include "base/key_source.h"
#include "console/charset.h"
#include "console/terminal.h"
#include "console/text_output.h"
#include "displays/core/describe.h"

namespace crt16 {
namespace {

class DescribeDisplay final : public Display, public KeySource {
 public:
  explicit DescribeDisplay(const Screen& screen) : screen_(screen) {}

  KeySource* key_source() override { return this; }
  [[nodiscard]] bool keeps_picture() const override { return true; }

  bool close(std::string& why) override {
    if (!written_) write_words();
    if (error_.empty()) return true;
    why = error_;
    return false;
  }

  // KeySource: nothing to read; the first pump, at once, writes the words.
  [[nodiscard]] int max_wait_ms() const override { return written_ ? -1 : 0; }
  bool pump() override {
    if (!written_) write_words();
    return !is_terminal(kStandardInput);
  }

 private:
  void write_words() {
    written_ = true;
    // Written as it goes: the console wrote its own pending text before
    // the key wait began, so the words come after it.
    TextOutput out(kStandardOutput, Cp866Encoder(terminal_charset()), false);
    out.write(describe_screen(screen_));
    if (out.failed())
      error_ = std::string("cannot write the screen's description: ") + std::strerror(out.error());
  }

  Screen screen_;
  bool written_ = false;
  std::string error_;
};

}  // namespace

std::unique_ptr<Display> open_describe_display(std::string_view /*argument*/, const Screen& screen,
                                               std::string& /*why*/) {
  return std::make_unique<DescribeDisplay>(screen);
}

}  // namespace crt16
