// The pacer on a scripted clock: the first frame at once, then at most one
// a period, the screen's rate taken only when it is sensible, getch's first
// wait 0, and nothing due once the display has ended.
#include "displays/core/pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace crt16 {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// A clock that stands still until the test moves it.
struct ScriptedClock {
  using duration = nanoseconds;
  using rep = duration::rep;
  using period = duration::period;
  using time_point = std::chrono::time_point<ScriptedClock>;
  static constexpr bool is_steady = true;
  static time_point now() { return at; }
  static inline time_point at{};
};

using TestPacer = BasicPacer<ScriptedClock>;

class PacerTest : public ::testing::Test {
 protected:
  void SetUp() override { ScriptedClock::at = ScriptedClock::time_point(std::chrono::hours(5)); }
  static void advance(nanoseconds by) { ScriptedClock::at += by; }
};

constexpr nanoseconds k60Hz{16'666'666};

TEST_F(PacerTest, FirstFrameAtOnceThenOneAPeriodAt60HzUnlessTold) {
  // The layer calls drawn() every 2048 drawing calls: the clock-read cost
  // stays under 1% of pixel drawing at that interval.
  EXPECT_EQ(TestPacer::drawing_interval(), 2048U);
  TestPacer pacer;
  EXPECT_EQ(pacer.period(), k60Hz);
  EXPECT_TRUE(pacer.due());
  pacer.presented();
  EXPECT_FALSE(pacer.due());
  advance(k60Hz - nanoseconds(1));
  EXPECT_FALSE(pacer.due());
  advance(nanoseconds(1));
  EXPECT_TRUE(pacer.due());
  // Late is still due, and the next period counts from the frame.
  advance(milliseconds(100));
  EXPECT_TRUE(pacer.due());
  pacer.presented();
  advance(k60Hz - nanoseconds(1));
  EXPECT_FALSE(pacer.due());
}

TEST_F(PacerTest, TakesTheScreensRateOnlyBetweenOneAndAThousandHertz) {
  struct Case {
    double hz;
    nanoseconds period;
  };
  const Case cases[] = {
      {75.0, nanoseconds(13'333'333)},
      {144.0, nanoseconds(6'944'444)},
      {1.0, std::chrono::seconds(1)},
      {1000.0, milliseconds(1)},
      {0.0, k60Hz},
      {0.5, k60Hz},
      {-60.0, k60Hz},
      {1000.5, k60Hz},
      {std::numeric_limits<double>::quiet_NaN(), k60Hz},
      {std::numeric_limits<double>::infinity(), k60Hz},
  };
  for (const Case& c : cases) {
    TestPacer pacer;
    pacer.set_refresh_rate(c.hz);
    EXPECT_EQ(pacer.period(), c.period) << c.hz << " Hz";
    pacer.presented();
    advance(c.period - nanoseconds(1));
    EXPECT_FALSE(pacer.due()) << c.hz << " Hz";
    advance(nanoseconds(1));
    EXPECT_TRUE(pacer.due()) << c.hz << " Hz";
  }
  // A rate not told keeps the one told before.
  TestPacer pacer;
  pacer.set_refresh_rate(50.0);
  pacer.set_refresh_rate(0.0);
  EXPECT_EQ(pacer.period(), milliseconds(20));
}

TEST_F(PacerTest, LooksAgainAfterADelayWithoutPresenting) {
  TestPacer pacer;
  pacer.presented();
  advance(k60Hz);
  ASSERT_TRUE(pacer.due());
  // The server still reads the last frame: held back for a millisecond.
  pacer.look_again_after(milliseconds(1));
  EXPECT_FALSE(pacer.due());
  advance(milliseconds(1));
  EXPECT_TRUE(pacer.due());
}

TEST_F(PacerTest, FirstWaitIsZeroUntilThePump) {
  TestPacer pacer;
  EXPECT_EQ(pacer.max_wait_ms(-1), 0);
  EXPECT_EQ(pacer.max_wait_ms(10), 0);
  // Time alone does not end it: only getch's pump does.
  advance(std::chrono::seconds(10));
  EXPECT_EQ(pacer.max_wait_ms(-1), 0);
  pacer.pumped();
  EXPECT_EQ(pacer.max_wait_ms(-1), -1);
  EXPECT_EQ(pacer.max_wait_ms(10), 10);
}

TEST_F(PacerTest, NothingIsDueOnceEnded) {
  TestPacer pacer;
  EXPECT_FALSE(pacer.ended());
  pacer.end();
  EXPECT_TRUE(pacer.ended());
  EXPECT_FALSE(pacer.due());
  advance(std::chrono::hours(1));
  EXPECT_FALSE(pacer.due());
  pacer.presented();
  pacer.look_again_after(nanoseconds(0));
  EXPECT_FALSE(pacer.due());
}

}  // namespace
}  // namespace crt16
