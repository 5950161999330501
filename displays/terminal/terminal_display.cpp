// The terminal display: draws the screen inside the terminal the program
// runs in, as an image where the terminal shows images (kitty graphics,
// sixel, iTerm2) and as text-cell art elsewhere.  Linked into the programs:
// it needs no library but the C library's (chafa is opened only for a
// terminal its name leaves unknown), and loading it as a module took a
// third of the time it adds to a run.  It changes the terminal through
// the console layer, as the console does: the restore registry, the key
// settings, the key wait's input.
//
// Its life: open switches to the alternate screen and hides the cursor,
// with the way back registered in the program's restore registry so that it
// is undone on every way out; asks the terminal's device attributes when the
// environment does not tell whether it draws images (and, in the same
// write, whether it keeps 24-bit colours, for text art); and watches
// SIGWINCH.
// The picture is drawn on the key source's first pump, once the program
// waits with the screen complete, and again after every resize and every
// continue after a stop.  With standard input not a terminal nobody can
// type a key here, so that first pump also ends the wait.  close puts the
// terminal back.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_status.h"
#include "base/io.h"
#include "base/key_source.h"
#include "base/unique_fd.h"
#include "console/charset.h"
#include "console/console.h"
#include "console/restore.h"
#include "console/terminal_mode.h"
#include "console/terminal_reader.h"
#include "console/wait_clock.h"
#include "displays/core/display.h"
#include "displays/terminal/terminal_answer.h"
#include "displays/terminal/terminal_choice.h"
#include "displays/terminal/terminal_display.h"
#include "displays/terminal/terminal_encode.h"

namespace crt16::terminal {
namespace {

constexpr int kIn = kStandardInput;
constexpr int kOut = kStandardOutput;

constexpr std::string_view kEnter = "\x1b[?1049h\x1b[?25l";
// The way back: default colours, the screen cleared with the cursor at its
// top, cursor shown, normal screen.  The clear is for terminals where the alternate screen is not
// there or is ignored (GNU screen with its default settings): the picture
// was drawn on the normal screen, and the shell comes back on a
// clean one.  Elsewhere it clears the alternate screen, which is then left.
// Written by the restore registry, also from a signal handler, so it is one
// fixed string.
constexpr std::string_view kLeave = "\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?1049l";
// Ends an image's string (ST) cut short by a signal while it was written;
// registered for the length of that write only, as an ST outside a string
// closes nothing (and kitty logs it as an error).
constexpr std::string_view kEndString = "\x1b\\";

// Where the SIGWINCH handler writes: the write end of the display's
// self-pipe, or -1.
std::atomic<int> g_wake_fd{-1};

void on_resize(int) {
  const int saved_errno = errno;
  const int fd = g_wake_fd.load();
  // A full pipe already holds a wake-up, so a failed write loses nothing.
  if (fd >= 0) (void)!write(fd, "r", 1);
  errno = saved_errno;
}

// Whether standard input is the terminal standard output writes to, so the
// answer to a query comes back there.
bool input_is_output_terminal() {
  struct stat in {};
  struct stat out {};
  return isatty(kIn) == 1 && file_status(kIn, in) == 0 && file_status(kOut, out) == 0 &&
         S_ISCHR(in.st_mode) && in.st_rdev == out.st_rdev;
}

// Moves fd above the standard descriptors: started with one of them
// closed, the program would otherwise get it here, and the console would
// read the resize pipe as its input.  Empty when it cannot be moved.
UniqueFd above_standard(UniqueFd fd) {
  if (fd.get() > kStandardError) return fd;
  return UniqueFd(fcntl(fd.get(), F_DUPFD_CLOEXEC, kStandardError + 1));
}

class TerminalDisplay final : public Display, public KeySource {
 public:
  TerminalDisplay(const Screen& screen, Choice choice) : screen_(screen), choice_(choice) {}
  ~TerminalDisplay() override { give_back(); }

  bool start(std::string& why) {
    // Undone on every way out and while the program is stopped; entered
    // again when it continues.
    restore_id_ = push_restore_bytes(kOut, kLeave, kEnter);
    if (restore_id_ < 0) {
      why = "cannot register how to put the terminal back";
      return false;
    }
    input_is_terminal_ = isatty(kIn) == 1;
    // In the background of the terminal the answer could not be read (and
    // setting the terminal for it would stop the program): no query.
    const bool ask = choice_.ask && input_is_output_terminal() && in_foreground(kIn);
    if (!(ask ? enter_and_ask() : write_all(kOut, kEnter))) {
      why = "cannot write to the terminal";
      give_back();
      return false;
    }

    std::array<int, 2> fds{};
    if (pipe2(fds.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
      why = "cannot make a pipe for resize signals";
      give_back();
      return false;
    }
    wake_read_ = above_standard(UniqueFd(fds[0]));
    wake_write_ = above_standard(UniqueFd(fds[1]));
    if (!wake_read_.valid() || !wake_write_.valid()) {
      why = "cannot make a pipe for resize signals";
      give_back();
      return false;
    }
    g_wake_fd.store(wake_write_.get());
    // Continued after a stop, the display draws again as after a resize.
    continue_id_ = push_continue_wake(wake_write_.get());
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    resize_handler_set_ = sigaction(SIGWINCH, &action, &old_resize_) == 0;
    return true;
  }

  KeySource* key_source() override { return this; }

  bool close(std::string& why) override {
    const bool written = give_back();
    if (!written) why = "cannot write to the terminal";
    return written;
  }

  // KeySource: the self-pipe, woken by a resize or a continue.  Its keys
  // are typed on standard input, which the console reads; with standard
  // input not a terminal there is nobody to type one, and once drawn the
  // wait ends.
  [[nodiscard]] int fd() const override { return wake_read_.get(); }
  [[nodiscard]] int max_wait_ms() const override { return shown_ ? -1 : 0; }
  bool pump() override {
    bool resized = false;
    std::array<char, 64> drained{};
    while (wake_read_.valid() && read(wake_read_.get(), drained.data(), drained.size()) > 0)
      resized = true;
    if (!shown_ || resized) present();
    return !input_is_terminal_;
  }

 private:
  // Enters the picture's screen, sends the queries in the same write, and
  // takes the terminal's answers, so they never reach getch or the shell.
  // The input is read with the key wait's settings for the time
  // (console/terminal_mode.h: the answer has no line end and must not be
  // echoed, and a key's bytes are those getch would read), put back through
  // the registry; where they cannot be set, the screen is entered and
  // nothing asked.  Keys typed before the answer are handed back to the
  // program's key wait; those typed after it are not read.  False when the
  // terminal could not be written.
  bool enter_and_ask() {
    // Not made again after a stop: the wait is short, and a continued one
    // reads on with the terminal as it is then.
    const ScopedRestore keys = set_input_mode(kIn, InputMode::kKeys, AfterStop::kLeftUndone);
    if (!keys.held()) return write_all(kOut, kEnter);
    static constexpr auto kEnterAndAsk = [] {
      std::array<char, kEnter.size() + kDirectColourQuery.size() + kAttributesQuery.size()> bytes{};
      auto at = std::copy(kEnter.begin(), kEnter.end(), bytes.begin());
      at = std::copy(kDirectColourQuery.begin(), kDirectColourQuery.end(), at);
      std::copy(kAttributesQuery.begin(), kAttributesQuery.end(), at);
      return bytes;
    }();
    if (!write_all(kOut, std::string_view(kEnterAndAsk.data(), kEnterAndAsk.size()))) return false;
    TerminalReader reader(kIn, system_wait_clock());
    const AttributesAnswer answer = wait_for_answer(reader);
    if (answer.sixel()) choice_.protocol = Protocol::kSixel;
    // Text art in 24-bit colour where the terminal said it keeps them,
    // the 256 colours where it said it does not; where it said nothing,
    // as the environment says.
    if (const std::optional<bool> direct = answer.direct_colour(); direct.has_value())
      choice_.colours = *direct ? Colours::kDirect : Colours::k256;
    try {
      unread_input(answer.typed());
    } catch (const std::bad_alloc&) {
      // No memory to keep them: the keys are lost, the display goes on.
    }
    return true;
  }

  void present() {
    winsize size{};
    if (ioctl(kOut, TIOCGWINSZ, &size) != 0) size = winsize{};
    const Geometry terminal =
        geometry_from_winsize(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel);
    style_.protocol = choice_.protocol;
    style_.colours = choice_.colours;
    // Text art speaks the terminal's charset, as the console does; its
    // characters are found when it is first drawn (a picture needs none).
    if (style_.protocol == Protocol::kTextArt && !characters_found_) {
      style_.characters = characters_for(terminal_charset(), choice_.blocks);
      characters_found_ = true;
    }
    const std::string frame = encode_frame(style_, screen_, terminal);
    const RestoreId string_open =
        style_.protocol == Protocol::kTextArt ? -1 : push_restore_bytes(kOut, kEndString);
    // A frame not written whole may have left its string open.
    if (write_all(kOut, frame)) {
      forget_restore(string_open);
    } else {
      pop_restore(string_open);
    }
    shown_ = true;
  }

  // Stops watching resizes and puts the terminal back; idempotent.  False
  // when the terminal could not be written.
  bool give_back() {
    if (resize_handler_set_) {
      (void)sigaction(SIGWINCH, &old_resize_, nullptr);
      resize_handler_set_ = false;
    }
    g_wake_fd.store(-1);
    if (continue_id_ >= 0) pop_restore(continue_id_);
    continue_id_ = -1;
    wake_read_.reset();
    wake_write_.reset();
    if (restore_id_ < 0) return true;
    bool written = true;
    if (choice_.protocol == Protocol::kKitty) written = write_all(kOut, kitty_delete_all());
    pop_restore(restore_id_);
    restore_id_ = -1;
    return written;
  }

  Screen screen_;
  Choice choice_;
  Style style_;
  bool characters_found_ = false;
  int restore_id_ = -1;
  int continue_id_ = -1;
  UniqueFd wake_read_;
  UniqueFd wake_write_;
  bool resize_handler_set_ = false;
  struct sigaction old_resize_ {};
  bool input_is_terminal_ = false;
  bool shown_ = false;
};

}  // namespace

std::unique_ptr<Display> open_terminal_display(std::string_view /*argument*/, const Screen& screen,
                                               std::string& why) {
  if (isatty(kOut) != 1) {
    why = "standard output is not a terminal";
    return nullptr;
  }
  const TerminalFacts facts = read_terminal_facts(environ);
  if (facts.term == "dumb") {
    why = "the terminal (TERM=dumb) cannot draw";
    return nullptr;
  }
  auto display = std::make_unique<TerminalDisplay>(screen, choose(facts));
  if (!display->start(why)) return nullptr;
  return display;
}

}  // namespace crt16::terminal
