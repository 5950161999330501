// When a display that shows the screen while the program draws presents a
// frame: the same rule for the window displays and the page's canvas.
//
// The layer calls the display's drawn() every kDrawingInterval drawing
// calls; drawn() asks due(), which reads the clock, and presents only when
// a frame period has passed since the last frame, so drawing pays a clock
// read per kDrawingInterval calls and at most one frame per period.  The
// period is the screen's refresh period when the display learns it, else
// 60 Hz.  getch's first wait is 0, so that its first pump() presents at
// once and the picture is complete while the program waits.  Once the
// display has ended (its window closed, its server gone), nothing is due
// any more.
//
// The clock is a parameter so that a test can script it; displays use
// Pacer, on the steady clock.
#pragma once

#include <chrono>
#include <cstdint>

namespace crt16 {

// Drawing calls between two looks at the clock.  A clock read costs about
// 30 ns and a putpixel 2 ns, so a look every 2048 calls adds under 1% to
// pixel drawing; the slowest call, clearing the screen, takes about 6 us, so
// even 2048 of those in a row come to less than a refresh period.
inline constexpr std::uint32_t kDrawingInterval = 2048;

// The refresh rate when the screen does not tell.
inline constexpr double kDefaultRefreshHz = 60.0;

template <typename Clock>
class BasicPacer {
 public:
  using Duration = typename Clock::duration;
  using TimePoint = typename Clock::time_point;

  // What the display's drawing_interval() returns.
  [[nodiscard]] static constexpr std::uint32_t drawing_interval() { return kDrawingInterval; }

  // Whether drawn() should present now: the display has not ended and the
  // frame is due.
  [[nodiscard]] bool due() const { return !ended_ && Clock::now() >= next_frame_; }

  // A frame was presented (or, when the display opens, its first picture is
  // on its way): the next is due a period from now.
  void presented() { next_frame_ = Clock::now() + period_; }

  // The frame stays due but is looked at again only after delay, not at
  // every drawn() (while a server still reads the last frame).
  void look_again_after(Duration delay) { next_frame_ = Clock::now() + delay; }

  // The refresh rate the screen reports, in Hz; a rate outside 1..1000 is
  // taken as not told, and the period stays as it was.  Applies from the
  // next presented().
  void set_refresh_rate(double hz) {
    if (hz >= 1 && hz <= 1000)
      period_ = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / hz));
  }

  [[nodiscard]] Duration period() const { return period_; }

  // The key source's max_wait_ms(): 0 until the first pump(), then later
  // (in milliseconds, -1 for no limit).
  [[nodiscard]] int max_wait_ms(int later) const { return pumped_ ? later : 0; }

  // Called at the start of every pump().
  void pumped() { pumped_ = true; }

  // The window was closed or destroyed, or its server went away: nothing is
  // due from now on.
  void end() { ended_ = true; }
  [[nodiscard]] bool ended() const { return ended_; }

 private:
  Duration period_ =
      std::chrono::duration_cast<Duration>(std::chrono::duration<double>(1.0 / kDefaultRefreshHz));
  TimePoint next_frame_{};  // the first call of due() finds a frame due
  bool pumped_ = false;
  bool ended_ = false;
};

using Pacer = BasicPacer<std::chrono::steady_clock>;

}  // namespace crt16
