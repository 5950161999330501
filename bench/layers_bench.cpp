// The layers' costs, each beside the least the same work can cost.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/charset.h"
#include "console/text_output.h"
#include "displays/core/screen.h"
#include "displays/png/png_encode.h"
#include "graphics/driver_file.h"
#include "graphics/graphics.h"
#ifdef CRT16_BENCH_TERMINAL
#include "displays/terminal/terminal_encode.h"
#endif

namespace crt16 {
namespace {

// Graphics on the PNG display, writing nowhere; started once for the run.
bool start_graphics() {
  static const bool started = [] {
    setenv("CRT16_DISPLAY", "png:/dev/null", 1);
    std::int16_t driver = 9;
    std::int16_t mode = 2;
    initgraph(&driver, &mode, "");
    return graphresult() == 0;
  }();
  return started;
}

// The plotter's 10000 points, computed as it computes them.
struct Point {
  std::int16_t x;
  std::int16_t y;
};
const std::vector<Point>& curve() {
  static const std::vector<Point> points = [] {
    std::vector<Point> result;
    for (float arg = 0.0f; arg < 10.0f; arg = 0.001f + arg) {
      result.push_back(
          {static_cast<std::int16_t>(64.0f * arg + 10),
           static_cast<std::int16_t>(240 - 64.0f * std::sqrt(static_cast<double>(arg)))});
    }
    return result;
  }();
  return points;
}

void draw_scene() {
  setbkcolor(1);
  cleardevice();
  outtextxy(50, 50, "Graphics for function: y=sqrt(x) 0<x<10");
  line(0, 240, 640, 240);
  line(10, 0, 10, 480);
  for (float arg = 0.0f; arg < 10.0f; arg = 0.001f + arg) {
    putpixel(static_cast<std::int16_t>(64.0f * arg + 10),
             static_cast<std::int16_t>(240 - 64.0f * std::sqrt(static_cast<double>(arg))), 14);
  }
}

void BM_MemsetFramebuffer(benchmark::State& state) {
  std::vector<std::uint8_t> screen(kScreenPixels);
  for (auto _ : state) {
    std::memset(screen.data(), 1, screen.size());
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemsetFramebuffer);

// The scene's drawing calls, with the points' arithmetic done beforehand:
// what the graphics layer costs.
void BM_Scene(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  const auto& points = curve();
  for (auto _ : state) {
    setbkcolor(1);
    cleardevice();
    outtextxy(50, 50, "Graphics for function: y=sqrt(x) 0<x<10");
    line(0, 240, 640, 240);
    line(10, 0, 10, 480);
    for (const Point& p : points) putpixel(p.x, p.y, 14);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scene);

// The same with the plotter's float and square-root arithmetic in the loop,
// as the program runs it.
void BM_SceneWithArithmetic(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  for (auto _ : state) {
    draw_scene();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SceneWithArithmetic);

void BM_Putpixel10000(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  const auto& points = curve();
  for (auto _ : state) {
    for (const Point& p : points) putpixel(p.x, p.y, 14);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}
BENCHMARK(BM_Putpixel10000);

void BM_LineAxes(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  for (auto _ : state) {
    line(0, 240, 640, 240);
    line(10, 0, 10, 480);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineAxes);

void BM_LineDiagonal(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  for (auto _ : state) {
    line(-100, -50, 700, 530);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineDiagonal);

void BM_OuttextxyCaption(benchmark::State& state) {
  if (!start_graphics()) return state.SkipWithError("graphics did not start");
  for (auto _ : state) {
    outtextxy(50, 50, "Graphics for function: y=sqrt(x) 0<x<10");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OuttextxyCaption);

Screen scene_screen() {
  start_graphics();
  draw_scene();
  // The palette the layer itself loaded: the build's driver file's.
  static const Palette palette = [] {
    DriverData data;
    (void)load_driver_file(CRT16_DRIVER_FILE, data);
    return data.palette;
  }();
  return {framebuffer(), &palette};
}

void BM_EncodePng(benchmark::State& state) {
  const Screen screen = scene_screen();
  for (auto _ : state) benchmark::DoNotOptimize(encode_png(screen));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

#ifdef CRT16_BENCH_TERMINAL
// One whole terminal frame of each kind, for a terminal that holds the
// screen at one image pixel per screen pixel, and for an 80x24 text terminal.
void BM_TerminalFrame(benchmark::State& state, terminal::Protocol protocol) {
  const Screen screen = scene_screen();
  const terminal::Geometry big{.cols = 100, .rows = 40, .cell_width = 8, .cell_height = 16};
  const terminal::Geometry text{};
  const terminal::Geometry& geometry = protocol == terminal::Protocol::kTextArt ? text : big;
  const terminal::Style style{protocol, terminal::Colours::kDirect,
                              terminal::characters_for("UTF-8", terminal::Blocks::kQuadrants)};
  for (auto _ : state) {
    benchmark::DoNotOptimize(terminal::encode_frame(style, screen, geometry));
  }
}
BENCHMARK_CAPTURE(BM_TerminalFrame, kitty, terminal::Protocol::kKitty)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFrame, sixel, terminal::Protocol::kSixel)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TerminalFrame, text_art, terminal::Protocol::kTextArt)
    ->Unit(benchmark::kMillisecond);
#endif

// An array program's text, formatted and converted as printf does it.
void BM_PrintfWithCharset(benchmark::State& state) {
  std::FILE* null = std::fopen("/dev/null", "w");
  TextOutput out(fileno(null), Cp866Encoder("UTF-8"), true);
  // "Исходный массив:" in code page 866.
  const char* heading = "\x88\xe1\xe5\xae\xa4\xad\xeb\xa9 \xac\xa0\xe1\xe1\xa8\xa2:\n";
  std::array<char, 64> buffer{};
  for (auto _ : state) {
    out.write(heading);
    for (int i = 0; i < 30; ++i) {
      const int n = std::snprintf(buffer.data(), buffer.size(), "%i ", i % 10);
      out.write({buffer.data(), static_cast<std::size_t>(n)});
    }
    out.write("\n");
    out.flush();
  }
  std::fclose(null);
}
BENCHMARK(BM_PrintfWithCharset);

}  // namespace
}  // namespace crt16

BENCHMARK_MAIN();
