// The PNG display: shows nothing while the program runs and writes the
// screen as it stands at the end (restorecrtmode, or the end of the process)
// to a file.  The key comes from the terminal as usual.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "displays/png/png_encode.h"
#include "graphics/display.h"

namespace crt16 {

namespace {

class PngDisplay final : public Display {
 public:
  PngDisplay(std::string path, std::FILE* file, const Screen& screen)
      : path_(std::move(path)), file_(file), screen_(screen) {}
  ~PngDisplay() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool close(std::string& why) override {
    const std::vector<std::uint8_t> png = encode_png(screen_);
    std::FILE* file = file_;
    file_ = nullptr;
    if (png.empty()) {
      std::fclose(file);
      why = "cannot encode the screen as PNG for " + path_;
      return false;
    }
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const int write_errno = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
      why = "cannot write " + path_ + ": " + std::strerror(written ? errno : write_errno);
      return false;
    }
    return true;
  }

 private:
  std::string path_;
  std::FILE* file_;
  Screen screen_;
};

std::unique_ptr<Display> open_png(std::string_view argument, const Screen& screen,
                                  std::string& why) {
  std::string path(argument);
  if (path.empty()) {
    why = "CRT16_DISPLAY=png needs a file name, as in png:screen.png";
    return nullptr;
  }
  // Opened now, so that a file that cannot be written is reported when
  // graphics start rather than silently at the end.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    why = "cannot write " + path + ": " + std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<PngDisplay>(std::move(path), file, screen);
}

}  // namespace

DisplayKind png_display() {
  return DisplayKind{.name = "png", .argument = "FILE", .open = open_png};
}

}  // namespace crt16
