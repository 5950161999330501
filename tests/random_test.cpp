// random() scaled from every value rand() can give, through the scripted
// generator.
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "tests/support/scripted_rand.h"

namespace crt16 {
namespace {

TEST(Random, MapsAll32768ValuesOfRandEvenlyAndInRange) {
  struct Row {
    std::int16_t num;
    int fewest;  // floor(32768 / num)
  };
  for (const Row row : {Row{10, 3276}, Row{20, 1638}, Row{1, 32768}, Row{16, 2048}}) {
    SCOPED_TRACE(row.num);
    std::vector<int> all(32768);
    for (int r = 0; r < 32768; ++r) all[static_cast<std::size_t>(r)] = r;
    // Ascending draws, one for each random() call below, let the loop check order as well as
    // range.
    testing::script_rand(all);
    std::vector<int> counts(static_cast<std::size_t>(row.num));
    int previous = 0;
    for (int r = 0; r < 32768; ++r) {
      const int value = random(row.num);
      // ASSERT rather than EXPECT: value indexes counts below, so a result out of range has to end
      // the test first.
      ASSERT_GE(value, 0);
      ASSERT_LT(value, row.num);
      ASSERT_GE(value, previous);  // monotone in rand()
      previous = value;
      ++counts[static_cast<std::size_t>(value)];
    }
    int total = 0;
    for (const int count : counts) {
      // With num 10, 32768 / 10 is 3276.8, so eight results come up 3277 times and two 3276 times;
      // 16 divides evenly and gives 2048 each.
      EXPECT_GE(count, row.fewest);
      EXPECT_LE(count, row.fewest + 1);
      total += count;
    }
    EXPECT_EQ(total, 32768);
  }
}

TEST(Random, TruncatesTheProduct) {
  struct Row {
    int rand_value;
    std::int16_t num;
    int expected;
  };
  // Pairs on either side of a step: 3276 * 10 = 32760 is still below 32768 and gives 0, while 3277
  // * 10 = 32770 gives 1.
  const std::vector<Row> rows = {{0, 10, 0},      {3276, 10, 0},   {3277, 10, 1}, {32767, 10, 9},
                                 {16384, 20, 10}, {32767, 20, 19}, {1638, 20, 0}, {1639, 20, 1}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.rand_value);
    testing::script_rand({row.rand_value});
    EXPECT_EQ(random(row.num), row.expected);
  }
}

}  // namespace
}  // namespace crt16
