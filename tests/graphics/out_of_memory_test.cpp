// Running out of memory inside the graphics layer, made to happen at each
// of its allocations in turn: this program's operator new fails from the
// nth call on while armed, as it does once memory is gone.  Wherever it
// happens, no exception leaves the layer: initgraph gives kNoDriverMemory
// and leaves graphics not installed, restorecrtmode gives kIo, keeps the old
// file and makes the run end with status 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics_testing.h"
#include "png_read.h"

namespace {

std::atomic<long> fail_from{0};  // the call that fails first; 0 while not armed
std::atomic<long> calls{0};      // calls while armed

void* try_allocate(std::size_t size) noexcept {
  if (fail_from.load() != 0 && calls.fetch_add(1) + 1 >= fail_from.load()) return nullptr;
  return std::malloc(size == 0 ? 1 : size);
}

// Calls from the nth on fail.
void arm(long n) {
  calls.store(0);
  fail_from.store(n);
}

// Stops failing; the number of calls made while armed.
long disarm() {
  fail_from.store(0);
  return calls.load();
}

}  // namespace

void* operator new(std::size_t size) {
  if (void* p = try_allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = try_allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return try_allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
  return try_allocate(size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*unused*/) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t /*unused*/) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t& /*unused*/) noexcept { std::free(p); }

namespace crt16 {
namespace {

using testing::TempDir;

const std::vector<std::uint8_t> kOld = {'o', 'l', 'd'};

void start() {
  std::int16_t driver = kVga;
  std::int16_t mode = kVgaHigh;
  initgraph(&driver, &mode, CRT16_DRIVER_DIR);
}

TEST(OutOfMemory, InitgraphGivesNotEnoughMemoryWhereverItRunsOut) {
  const TempDir dir;
  const testing::ScopedEnv display("CRT16_DISPLAY", ("png:" + (dir / "screen.png")).c_str());
  long failures = 0;
  for (long n = 1; n < 100000; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " and later fail");
    arm(n);
    start();
    const std::int16_t code = graphresult();
    const long made = disarm();
    if (made < n) {
      EXPECT_EQ(code, graph_error::kOk) << "no allocation failed";
      break;
    }
    ++failures;
    EXPECT_EQ(code, graph_error::kNoDriverMemory);
    putpixel(0, 0, 1);
    EXPECT_EQ(graphresult(), graph_error::kNotInstalled) << "graphics are not installed";
    EXPECT_EQ(testing::names_in(dir.path()), std::vector<std::string>{}) << "no file is made";
  }
  EXPECT_GT(failures, 5) << "initgraph allocates in several places";
  RecordProperty("failing_allocations", static_cast<int>(failures));
  restorecrtmode();
  EXPECT_EQ(graphresult(), graph_error::kOk);
  EXPECT_TRUE(testing::read_png_file(dir / "screen.png").ok) << "the last start was whole";
}

// In a child process, because a failed close marks the run failed for good.
TEST(OutOfMemory, RestorecrtmodeKeepsTheOldFileWhereverItRunsOut) {
  const TempDir dir;
  const std::string screen = dir / "screen.png";
  const testing::ScopedEnv display("CRT16_DISPLAY", ("png:" + screen).c_str());
  testing::write_bytes(screen, kOld);
  const testing::ChildRun run = testing::run_in_child(
      [&] {
        std::string problems;
        long failures = 0;
        for (long n = 1; n < 100000; ++n) {
          const std::string at = "allocation " + std::to_string(n) + ": ";
          start();
          if (graphresult() != graph_error::kOk) return problems + at + "initgraph failed";
          arm(n);
          restorecrtmode();
          const std::int16_t code = graphresult();
          const long made = disarm();
          if (made < n) {
            if (code != graph_error::kOk) problems += at + "restorecrtmode failed without cause\n";
            if (!testing::read_png_file(screen).ok) problems += at + "no picture at the end\n";
            break;
          }
          ++failures;
          if (code != graph_error::kIo) problems += at + "code " + std::to_string(code) + "\n";
          if (testing::read_bytes(screen) != kOld) problems += at + "the old file is gone\n";
          if (testing::names_in(dir.path()) != std::vector<std::string>{"screen.png"})
            problems += at + "a file is left besides\n";
        }
        if (failures < 2) problems += "restorecrtmode allocates in several places\n";
        return problems + std::to_string(failures) + " failures";
      },
      testing::ChildEnd::kExit);
  EXPECT_TRUE(run.report.ends_with(" failures") && run.report.find('\n') == std::string::npos)
      << run.report;
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1)
      << "a run whose picture was lost ends with status 1, not 0: " << run.status;
  // One line for each failure, the layer's.
  std::size_t lines = 0;
  for (std::size_t at = 0; at < run.err.size(); at = run.err.find('\n', at) + 1) {
    EXPECT_EQ(run.err.compare(at, 7, "crt16: "), 0) << run.err.substr(at);
    ++lines;
  }
  EXPECT_EQ(std::to_string(lines) + " failures", run.report);
  RecordProperty("failing_allocations", run.report);
}

}  // namespace
}  // namespace crt16
