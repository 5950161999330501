// The GDI display, CRT16_DISPLAY=gdi (or window): the screen in a window of
// Windows' own, titled after the program ("rootplot").
//
// The screen is handed to GDI as it is, an 8-bit top-down DIB of 640x480
// palette indices with the 16 colours as its colour table, and stretched
// nearest-neighbour to the largest whole scale that fits (the window is
// made at the largest scale that fits the desktop's work area; resized, the
// picture keeps its shape, centred on black).  The window lives on the
// program's thread: its messages are handled while the program draws (at the
// display core's pace: at most once a frame period) and while
// getch waits, whose wait they wake.  The wait is not answered before its
// first pump, which paints the picture whole.  A key pressed in the window
// (a modifier alone does not count, nor a key's repeats) and closing the
// window each end the wait.
#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "console/windows_console.h"
#include "displays/core/fit.h"
#include "displays/core/pacer.h"
#include "displays/gdi/gdi_display.h"
#include "displays/window/frame.h"

namespace crt16 {

namespace {

constexpr wchar_t kClassName[] = L"crt16_screen";
constexpr DWORD kStyle = WS_OVERLAPPEDWINDOW;

// The running program's name without its folder and ".exe": the title.
std::wstring program_name() {
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring name(path.data(), length);
  if (const std::size_t slash = name.find_last_of(L"\\/"); slash != std::wstring::npos)
    name.erase(0, slash + 1);
  if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos && dot > 0)
    name.erase(dot);
  return name.empty() ? L"crt16" : name;
}

std::string windows_error(std::string_view what, DWORD error) {
  return std::string(what) + " (Windows error " + std::to_string(error) + ")";
}

// The bitmap header and the 16-colour table, as StretchDIBits takes them.
struct Bitmap {
  BITMAPINFOHEADER header;
  std::array<RGBQUAD, kColours> colours;
};

class GdiDisplay final : public Display, public KeySource {
 public:
  explicit GdiDisplay(const Screen& screen) : screen_(screen) {
    bitmap_.header = BITMAPINFOHEADER{};
    bitmap_.header.biSize = sizeof(BITMAPINFOHEADER);
    bitmap_.header.biWidth = kScreenWidth;
    bitmap_.header.biHeight = -kScreenHeight;  // top-down, as the screen
    bitmap_.header.biPlanes = 1;
    bitmap_.header.biBitCount = 8;
    bitmap_.header.biCompression = BI_RGB;
    bitmap_.header.biClrUsed = kColours;
    for (std::size_t i = 0; i < bitmap_.colours.size(); ++i) {
      const Rgb& c = (*screen.palette)[i];
      bitmap_.colours[i] = RGBQUAD{c.b, c.g, c.r, 0};
    }
  }
  GdiDisplay(const GdiDisplay&) = delete;
  GdiDisplay& operator=(const GdiDisplay&) = delete;
  ~GdiDisplay() override {
    if (window_ != nullptr) (void)DestroyWindow(window_);
  }

  // Makes the window; false with why set when it cannot be made.
  bool open(std::string& why) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof(kind);
    kind.lpfnWndProc = on_message;
    kind.hInstance = instance;
    kind.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    kind.hbrBackground = nullptr;  // every pixel is painted
    kind.lpszClassName = kClassName;
    if (RegisterClassExW(&kind) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      why = windows_error("cannot register the window class", GetLastError());
      return false;
    }
    // The largest whole scale at which the window fits the work area.
    RECT work{0, 0, kScreenWidth, kScreenHeight};
    (void)SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{0, 0, 0, 0};
    (void)AdjustWindowRectEx(&frame, kStyle, FALSE, 0);
    const int factor = whole_factor((work.right - work.left) - (frame.right - frame.left),
                                    (work.bottom - work.top) - (frame.bottom - frame.top));
    RECT size{0, 0, kScreenWidth * factor, kScreenHeight * factor};
    (void)AdjustWindowRectEx(&size, kStyle, FALSE, 0);
    const std::wstring title = program_name();
    window_ = CreateWindowExW(0, kClassName, title.c_str(), kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              size.right - size.left, size.bottom - size.top, nullptr, nullptr,
                              instance, this);
    if (window_ == nullptr) {
      why = windows_error("cannot open a window", GetLastError());
      return false;
    }
    (void)ShowWindow(window_, SW_SHOWNORMAL);
    pacer_.presented();
    return true;
  }

  [[nodiscard]] std::uint32_t drawing_interval() const override {
    return Pacer::drawing_interval();
  }

  void drawn() override {
    if (!pacer_.due()) return;
    pacer_.presented();
    present();
    (void)handle_messages();
  }

  [[nodiscard]] KeySource* key_source() override { return this; }

  // Until the first pump the wait is not answered: that pump paints the
  // picture whole.  Then the window's messages wake the wait.
  [[nodiscard]] int max_wait_ms() const override { return pacer_.max_wait_ms(-1); }

  bool pump() override {
    pacer_.pumped();
    present();
    return handle_messages();
  }

  bool close(std::string& /*why*/) override {
    present();
    (void)handle_messages();
    if (window_ != nullptr) (void)DestroyWindow(std::exchange(window_, nullptr));
    return true;
  }

 private:
  // Paints the screen as it stands now.
  void present() {
    if (window_ == nullptr) return;
    (void)InvalidateRect(window_, nullptr, FALSE);
    (void)UpdateWindow(window_);
  }

  // Handles every message waiting; true when a key or the window's closing
  // came among them (or before, while another call handled them).
  bool handle_messages() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      (void)DispatchMessageW(&message);
    }
    return std::exchange(key_, false);
  }

  void paint(HWND window) {
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    if (dc == nullptr) return;
    RECT client{};
    (void)GetClientRect(window, &client);
    const window::Rect target = window::place_screen(client.right, client.bottom);
    // Black around the picture, where the window is not of its shape.
    const auto black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const std::array<RECT, 4> borders = {
        RECT{0, 0, client.right, target.y},
        RECT{0, target.y + target.height, client.right, client.bottom},
        RECT{0, target.y, target.x, target.y + target.height},
        RECT{target.x + target.width, target.y, client.right, target.y + target.height}};
    for (const RECT& border : borders)
      if (border.right > border.left && border.bottom > border.top)
        (void)FillRect(dc, &border, black);
    if (target.width > 0 && target.height > 0) {
      (void)SetStretchBltMode(dc, COLORONCOLOR);
      (void)StretchDIBits(dc, target.x, target.y, target.width, target.height, 0, 0, kScreenWidth,
                          kScreenHeight, screen_.pixels,
                          reinterpret_cast<const BITMAPINFO*>(&bitmap_), DIB_RGB_COLORS, SRCCOPY);
    }
    (void)EndPaint(window, &paint);
  }

  static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      (void)SetWindowLongPtrW(window, GWLP_USERDATA,
                              reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<GdiDisplay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (message) {
      case WM_PAINT:
        self->paint(window);
        return 0;
      case WM_ERASEBKGND:
        return 1;  // painting covers every pixel
      case WM_KEYDOWN:
      case WM_SYSKEYDOWN:
        // Bit 30: the key was down already, a repeat.
        if (!is_modifier_key(static_cast<WORD>(wparam)) &&
            (static_cast<std::uint64_t>(lparam) & (1U << 30)) == 0)
          self->key_ = true;
        // Alt and F10 would otherwise open the window's menu.
        return 0;
      case WM_CLOSE:
        // Closing the window is as good as a key; the window goes at once.
        self->key_ = true;
        self->window_ = nullptr;
        (void)DestroyWindow(window);
        return 0;
      default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
  }

  Screen screen_;
  Bitmap bitmap_{};
  HWND window_ = nullptr;
  Pacer pacer_;
  bool key_ = false;
};

}  // namespace

std::unique_ptr<Display> open_gdi_display(std::string_view /*argument*/, const Screen& screen,
                                          std::string& why) {
  auto display = std::make_unique<GdiDisplay>(screen);
  if (!display->open(why)) return nullptr;
  return display;
}

}  // namespace crt16
