// The Windows build under wine: the array programs against the table of
// exact outputs the Linux tests use, and their ends; every key kind through
// the console (typed as input records by console_keys.exe); rootplot.exe's
// window on a private X server against the Linux PNG display's picture,
// and its failures.  Each test is skipped, saying why, where wine or the
// Windows build (make windows) is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "displays/core/screen.h"
#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"
#include "tests/support/array_cases.h"
#include "tests/support/process.h"
#include "tests/support/programs.h"
#include "tests/support/scripted_rand.h"
#include "tests/window/x_session.h"

namespace crt16 {
namespace {

using namespace std::chrono_literals;
using testing::Captured;
using testing::Input;

const std::string kWineRun = CRT16_SOURCE_DIR "/scripts/wine-run.sh";
// The Windows build's own prefix, where its build-time tools ran.
const std::string kPrefix = CRT16_WINDOWS_BUILD "/wine";
// The window's own prefix: wine's desktop process, started with a prefix's
// wineserver, keeps the X display it was started with, so the window test
// starts that server afresh on its own X server, which no other test shares.
const std::string kWindowPrefix = CRT16_WINDOWS_BUILD "/wine-window";
const std::string kPrograms = CRT16_WINDOWS_DIR;
const std::string kScripted = CRT16_WINDOWS_BUILD "/scripted";
const std::string kLinuxRootplot = CRT16_BIN_DIR "/rootplot";
const std::string kPrompt = "Нажмите любую клавишу";

bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

std::vector<std::string> under_wine(const std::string& program,
                                    const std::vector<std::string>& arguments = {},
                                    const std::string& prefix = kPrefix) {
  std::vector<std::string> argv = {kWineRun, prefix, program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

std::vector<std::string> env_with(const std::vector<std::string>& changes) {
  std::vector<std::string> all = {"LC_ALL=C.UTF-8", "WINEDEBUG=-all",
                                  "DISPLAY=", "WAYLAND_DISPLAY="};
  all.insert(all.end(), changes.begin(), changes.end());
  return testing::environment_with(all);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class UnderWine : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing::find_program("wine").empty())
      GTEST_SKIP() << "wine is not installed (scripts/deps.sh windows installs it)";
    if (!std::filesystem::exists(kPrograms + "/rootplot.exe") ||
        !std::filesystem::exists(kScripted + "/console_keys.exe"))
      GTEST_SKIP() << "no Windows build in " << kPrograms << " (make windows; it needs mingw-w64)";
  }
};

// The build-time tools ran under wine: the driver file and the code page
// table they made are the Linux build's (the table's first line names the
// tool's way of making it).
TEST_F(UnderWine, BuildToolsMadeTheLinuxBuildsFiles) {
  EXPECT_EQ(read_file(kPrograms + "/EGAVGA.BGI"), read_file(CRT16_BIN_DIR "/EGAVGA.BGI"));
  const auto without_first_line = [](const std::string& text) {
    return text.substr(std::min(text.size(), text.find('\n') + 1));
  };
  const std::string table = "/console/generated/cp866_utf8.inc";
  const std::string windows_table = read_file(CRT16_WINDOWS_BUILD + table);
  ASSERT_FALSE(windows_table.empty());
  EXPECT_EQ(without_first_line(windows_table),
            without_first_line(read_file(CRT16_LINUX_BUILD + table)));
}

TEST_F(UnderWine, ArrayProgramsPrintTheLinuxTableByteForByte) {
  int rows = 0;
  for (const testing::ArrayCase& row : testing::array_cases()) {
    SCOPED_TRACE(row.program + ": " + row.name);
    ++rows;
    const Captured run = testing::run_captured(
        under_wine(kScripted + "/" + row.program + "_scripted.exe"),
        env_with({"CRT16_TEST_RAND=" + testing::rand_script(row.draws, row.num)}));
    EXPECT_EQ(run.out, row.out);
    EXPECT_TRUE(exited_with(run.status, 0)) << run.status << " " << run.err;
  }
  EXPECT_GT(rows, 0);
}

// From a pipe one byte is the key; at the end of the input, or with
// nothing there, the wait ends at once.  Either way the program ends well,
// its output ending in the prompt with no line end of its own.
TEST_F(UnderWine, AKeyFromAPipeOrTheEndOfInputEndsEachProgramWithStatusZero) {
  struct Way {
    const char* name;
    Input input;
    std::string bytes;
  };
  const std::vector<Way> ways = {
      {"a key from a pipe", Input::kBytes, "q"},
      {"an arrow's bytes from a pipe", Input::kBytes, "\x1b[A"},
      {"an empty pipe", Input::kBytes, ""},
      {"/dev/null", Input::kDevNull, ""},
  };
  for (const std::string& program : testing::text_programs()) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(program) + ", " + way.name);
      const Captured run = testing::run_captured(under_wine(kPrograms + "/" + program + ".exe"),
                                                 env_with({}), way.input, way.bytes);
      EXPECT_TRUE(exited_with(run.status, 0)) << run.status << " " << run.err;
      EXPECT_TRUE(run.out.ends_with(kPrompt)) << run.out;
      EXPECT_EQ(run.out.find("\r\r"), std::string::npos) << "a doubled CR";
      EXPECT_EQ(run.err, "");
    }
  }
}

// The DLLs a program's own process loaded under wine (WINEDEBUG=+loaddll),
// in lower case: a program that opens no window loads neither USER32 nor
// GDI32, nor the dozen libraries USER32 brings, which cost more than the
// rest of its start.
std::set<std::string> loaded_dlls(const std::string& exe, const std::vector<std::string>& env) {
  // The prefix and wine's services set up, as every run here has them.
  (void)testing::run_captured(under_wine(kPrograms + "/" + exe), env_with(env), Input::kDevNull);
  std::vector<std::string> changes = env;
  changes.push_back("WINEPREFIX=" + std::filesystem::absolute(kPrefix).string());
  changes.push_back("WINEDEBUG=+loaddll");
  const Captured run = testing::run_captured({testing::find_program("wine"), kPrograms + "/" + exe},
                                             env_with(changes), Input::kDevNull);
  // Each line starts with the thread's process id; the program's is the one
  // that loaded its .exe.
  std::string own;
  std::set<std::string> dlls;
  std::istringstream lines(run.err);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    const std::size_t loaded = line.find("Loaded L\"");
    if (colon == std::string::npos || loaded == std::string::npos) continue;
    std::string name = line.substr(loaded + 9, line.find('"', loaded + 9) - loaded - 9);
    name = name.substr(name.rfind('\\') + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (own.empty() && name == exe) own = line.substr(0, colon);
    if (!own.empty() && line.compare(0, colon, own) == 0) dlls.insert(name);
  }
  return dlls;
}

TEST_F(UnderWine, WithoutAWindowNoProgramLoadsUser32OrGdi32) {
  const std::string picture = kPrefix + "/../loaded-dlls.png";
  std::vector<std::pair<std::string, std::vector<std::string>>> runs;
  for (const std::string& program : testing::text_programs())
    runs.push_back({program + ".exe", {}});
  runs.push_back({"rootplot.exe", {"CRT16_DISPLAY=png:" + picture}});
  for (const auto& [exe, env] : runs) {
    SCOPED_TRACE(exe);
    const std::set<std::string> dlls = loaded_dlls(exe, env);
    ASSERT_TRUE(dlls.contains(exe)) << "wine's trace did not show the program";
    EXPECT_TRUE(dlls.contains("kernel32.dll"));
    EXPECT_FALSE(dlls.contains("user32.dll"));
    EXPECT_FALSE(dlls.contains("gdi32.dll"));
  }
  std::filesystem::remove(picture);
}

// Standard output that takes nothing: the line of the Linux program on
// standard error, and status 1 (from the last exit handler, as the text
// goes out at the end).
TEST_F(UnderWine, LostOutputIsSaidAsOnLinuxAndEndsWithStatusOne) {
  const Captured linux_run = testing::run_captured({CRT16_BIN_DIR "/arrayflip"}, env_with({}),
                                                   Input::kDevNull, {}, {}, testing::Output::kFull);
  ASSERT_TRUE(exited_with(linux_run.status, 1));
  ASSERT_NE(linux_run.err, "");
  for (const std::string& program : testing::text_programs()) {
    SCOPED_TRACE(program);
    const Captured run =
        testing::run_captured(under_wine(kPrograms + "/" + program + ".exe"), env_with({}),
                              Input::kDevNull, {}, {}, testing::Output::kFull);
    EXPECT_TRUE(exited_with(run.status, 1)) << run.status;
    EXPECT_EQ(run.err, linux_run.err);
  }
}

// The report console_keys.exe writes, as NAME=VALUE pairs.
std::map<std::string, std::string> report_of(const std::string& path) {
  std::map<std::string, std::string> fields;
  std::string text = read_file(path);
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(" \n", at);
    if (end == std::string::npos) end = text.size();
    const std::string pair = text.substr(at, end - at);
    if (const std::size_t equals = pair.find('='); equals != std::string::npos)
      fields[pair.substr(0, equals)] = pair.substr(equals + 1);
    at = end + 1;
  }
  return fields;
}

// Types keys into the console of a program run under wine on a terminal of
// its own (wine's console then drives that terminal); the report's fields.
std::map<std::string, std::string> type_into(const std::string& keys,
                                             const std::vector<std::string>& program,
                                             std::string* seen = nullptr) {
  const testing::TempDir dir;
  std::vector<std::string> arguments = {dir / "report", keys};
  arguments.insert(arguments.end(), program.begin(), program.end());
  testing::PtyProcess process(under_wine(kScripted + "/console_keys.exe", arguments), env_with({}));
  process.drain(0ms);
  const int status = process.wait(60s);
  process.drain(200ms);
  if (seen != nullptr) *seen = process.output();
  auto report = report_of(dir / "report");
  report["helper"] = std::to_string(status);
  return report;
}

// Each key kind of the Linux key table, as a console hands it over, ends
// the wait once (what follows stays for the next), with the first byte a
// terminal would send for it, and a console in code page 866 meanwhile;
// the console's code pages are given back at the end.
TEST_F(UnderWine, EveryKeyKindEndsTheConsoleWaitOnce) {
  struct Row {
    const char* key;
    int value;
  };
  const std::vector<Row> rows = {
      {"q", 'q'},        {"ctrl-c", 3},    {"ctrl-z", 0x1a},   {"ctrl-backslash", 0x1c},
      {"enter", '\r'},   {"escape", 0x1b}, {"up", 0x1b},       {"f1", 0x1b},
      {"ctrl-f5", 0x1b}, {"alt-x", 0x1b},  {"cyrillic", 0x86},  // Ж in code page 866
      {"shift,q", 'q'},                                         // a modifier alone is no key
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const testing::TempDir dir;
    auto report = type_into(row.key, {kScripted + "/key_report.exe", dir / "keys"});
    EXPECT_EQ(report["helper"], "0");
    EXPECT_EQ(report["status"], "0");
    EXPECT_EQ(report["left"], "1") << "the key after it was taken too, or nothing was read";
    EXPECT_EQ(report["code_pages"].substr(0, report["code_pages"].find('/')),
              report["code_pages"].substr(report["code_pages"].find('/') + 1))
        << "code pages not given back";
    EXPECT_EQ(read_file(dir / "keys"),
              "keys: " + std::to_string(row.value) + " code_pages=866,866\n");
  }
}

// A Ctrl-C event, as a signal to every process on the console (as kill
// would be on Linux), ends a program in the middle of its wait; the
// control handler gives the console back its code pages and its input
// mode, which the wait had made raw.
TEST_F(UnderWine, ACtrlCEventInTheWaitEndsTheProgramAndGivesTheConsoleBack) {
  const testing::TempDir dir;
  auto report = type_into("ctrl-c-event", {kScripted + "/key_report.exe", dir / "keys"});
  EXPECT_EQ(report["helper"], "0");
  EXPECT_FALSE(std::filesystem::exists(dir / "keys"))
      << "the wait returned: " << read_file(dir / "keys");
  EXPECT_EQ(report["left"], "1");
  const std::string pages = report["code_pages"];
  const std::string before = pages.substr(0, pages.find('/'));
  EXPECT_NE(before, "866,866") << "the console was in the programs' code page before";
  EXPECT_EQ(pages, before + "/" + before);
  // Line input, echo and Ctrl-C as a signal, as console_keys set it.
  EXPECT_EQ(report["input_mode"], "7");
}

// The programs themselves on the console: the screen cleared in the colours
// in force, their text on it, a modifier alone not the key, the next key
// ending them with status 0.
TEST_F(UnderWine, EachProgramOnTheConsoleEndsOnOneKeyNotOnAModifier) {
  for (const std::string& program : testing::text_programs()) {
    SCOPED_TRACE(program);
    std::string seen;
    auto report = type_into("shift,pause,q", {kPrograms + "/" + program + ".exe"}, &seen);
    EXPECT_EQ(report["running_after_pause"], "1") << "a modifier alone ended the wait";
    EXPECT_EQ(report["status"], "0");
    EXPECT_EQ(report["left"], "1");
    EXPECT_NE(seen.find(kPrompt), std::string::npos) << seen;
    EXPECT_NE(seen.find("Исходный массив:"), std::string::npos) << seen;
    EXPECT_EQ(report["odd_cells"], "0") << "the screen was not cleared in the colours in force";
  }
}

// The screen as the Linux PNG display writes it at the end of a run.
struct Picture {
  std::vector<std::uint8_t> pixels;
  std::vector<Rgb> palette;
  std::string error;
};

Picture linux_png_picture() {
  Picture picture;
  const testing::TempDir dir;
  const Captured run = testing::run_captured(
      {kLinuxRootplot}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}));
  const testing::DecodedPng png = testing::read_png_file(dir / "screen.png");
  if (!exited_with(run.status, 0) || !png.ok || png.width != kScreenWidth ||
      png.height != kScreenHeight) {
    picture.error = "the Linux rootplot with the PNG display failed: " + run.err + png.error;
    return picture;
  }
  picture.pixels = png.pixels;
  picture.palette = png.palette;
  return picture;
}

// How many of the window's pixels are not the picture at the window's
// whole scale; the window's size when it is not one.
std::string difference(const testing::WindowImage& image, const Picture& picture) {
  if (!image.error.empty()) return image.error;
  const int factor = image.width / kScreenWidth;
  if (factor < 1 || image.width != kScreenWidth * factor || image.height != kScreenHeight * factor)
    return "the window is " + std::to_string(image.width) + "x" + std::to_string(image.height);
  int wrong = 0;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const auto index = picture.pixels[static_cast<std::size_t>(y / factor) * kScreenWidth +
                                        static_cast<std::size_t>(x / factor)];
      if (!(image.at(x, y) == picture.palette[index])) ++wrong;
    }
  return wrong == 0 ? "" : std::to_string(wrong) + " pixels differ";
}

// The window, on a private X server: the Linux PNG display's picture pixel
// for pixel at the largest whole scale that fits the desktop; then a key in
// it, or closing it, ends the program with status 0.
// Ends the wineserver of the window's prefix, and with it wine's desktop
// process there.
class WindowPrefixServer {
 public:
  WindowPrefixServer() { stop(); }
  WindowPrefixServer(const WindowPrefixServer&) = delete;
  WindowPrefixServer& operator=(const WindowPrefixServer&) = delete;
  ~WindowPrefixServer() { stop(); }

 private:
  static void stop() {
    if (!std::filesystem::exists(kWindowPrefix + "/system.reg")) return;
    (void)testing::run_captured({testing::find_program("wineserver"), "-k"},
                                testing::environment_with({"WINEPREFIX=" + kWindowPrefix}));
    (void)testing::run_captured({testing::find_program("wineserver"), "-w"},
                                testing::environment_with({"WINEPREFIX=" + kWindowPrefix}));
  }
};

TEST_F(UnderWine, RootplotsWindowShowsThePngPictureExactlyAndEndsOnAKeyOrClosing) {
  if (testing::find_program("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed";
  const Picture picture = linux_png_picture();
  ASSERT_EQ(picture.error, "");
  struct Desktop {
    int width;
    int height;
    int factor;  // the largest whole scale at which the window fits
  };
  // Wine's window frame needs a few pixels around the picture and a
  // caption above it: 1280x960 does not fit 1280x1024, it fits 1400x1100.
  for (const Desktop desktop : {Desktop{1280, 1024, 1}, Desktop{1400, 1100, 2}}) {
    SCOPED_TRACE(std::to_string(desktop.width) + "x" + std::to_string(desktop.height));
    testing::XServer server(desktop.width, desktop.height);
    ASSERT_TRUE(server.ok()) << server.error();
    const WindowPrefixServer fresh;
    for (const bool by_key : {true, false}) {
      SCOPED_TRACE(by_key ? "a key" : "closing the window");
      testing::PtyProcess process(under_wine(kPrograms + "/rootplot.exe", {}, kWindowPrefix),
                                  env_with({"DISPLAY=" + server.display()}));
      const unsigned long window = testing::wait_for_window(server.display(), "rootplot", 30000);
      ASSERT_NE(window, 0U) << "no window titled rootplot";
      std::string last;
      for (int attempt = 0; attempt < 100; ++attempt) {
        const testing::WindowImage image = testing::read_window(server.display(), window);
        last = image.error.empty() && image.width != kScreenWidth * desktop.factor
                   ? "the window is " + std::to_string(image.width) + " wide"
                   : difference(image, picture);
        if (last.empty()) break;
        std::this_thread::sleep_for(100ms);
      }
      EXPECT_EQ(last, "");
      EXPECT_EQ(process.wait(300ms), -1) << "ended before a key";
      if (by_key) {
        (void)testing::run_captured({testing::find_program("xdotool"), "windowfocus", "--sync",
                                     std::to_string(window), "key", "q"},
                                    testing::environment_with({"DISPLAY=" + server.display()}));
      } else {
        EXPECT_TRUE(testing::request_close(server.display(), window));
      }
      EXPECT_TRUE(exited_with(process.wait(20s), 0));
    }
  }
}

// The PNG display of the Windows build: the Linux file, byte for byte, and
// so the Linux picture, index for index; where no file can be written, the
// Linux program's words.
TEST_F(UnderWine, RootplotsPngIsTheLinuxFileAndItsFailuresReadAsOnLinux) {
  const Picture picture = linux_png_picture();
  ASSERT_EQ(picture.error, "");
  const testing::TempDir dir;
  const Captured run = testing::run_captured(under_wine(kPrograms + "/rootplot.exe"),
                                             env_with({"CRT16_DISPLAY=png:" + (dir / "w.png")}));
  EXPECT_TRUE(exited_with(run.status, 0)) << run.status << " " << run.err;
  const Captured linux_file =
      testing::run_captured({kLinuxRootplot}, env_with({"CRT16_DISPLAY=png:" + (dir / "l.png")}));
  EXPECT_TRUE(exited_with(linux_file.status, 0)) << linux_file.err;
  EXPECT_TRUE(testing::read_bytes(dir / "w.png") == testing::read_bytes(dir / "l.png"))
      << "the Windows file is not the Linux file";
  const testing::DecodedPng png = testing::read_png_file(dir / "w.png");
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.palette, picture.palette);
  EXPECT_TRUE(png.pixels == picture.pixels) << "the pixels differ from the Linux picture";

  for (const std::string& target : {dir.path().string(), dir / "missing/w.png"}) {
    SCOPED_TRACE(target);
    const Captured windows_run = testing::run_captured(under_wine(kPrograms + "/rootplot.exe"),
                                                       env_with({"CRT16_DISPLAY=png:" + target}));
    const Captured linux_run =
        testing::run_captured({kLinuxRootplot}, env_with({"CRT16_DISPLAY=png:" + target}));
    EXPECT_EQ(windows_run.err, linux_run.err);
    EXPECT_EQ(windows_run.out, linux_run.out);
    EXPECT_TRUE(exited_with(windows_run.status, 1)) << windows_run.status;
  }
}

// A picture that could not be written at the end (its folder went away
// while the program waited for its key) ends the run with status 1, the
// reason on standard error, though main returned 0: Windows has no
// on_exit, the last exit handler does it.
TEST_F(UnderWine, ALostPictureEndsTheRunWithStatusOne) {
  const testing::TempDir dir;
  std::filesystem::create_directory(dir / "gone");
  testing::PtyProcess process(under_wine(kPrograms + "/rootplot.exe"),
                              env_with({"CRT16_DISPLAY=png:" + (dir / "gone/w.png")}));
  // The program waits for its key with the display open once the console
  // is raw; the folder then goes.
  std::this_thread::sleep_for(3s);
  ASSERT_EQ(process.wait(0ms), -1) << process.output();
  std::filesystem::remove_all(dir / "gone");
  process.type("q");
  const int status = process.wait(20s);
  process.drain(200ms);
  EXPECT_TRUE(exited_with(status, 1)) << status;
  // Wine's console wraps the line at its 80 columns.
  EXPECT_NE(process.output().find("crt16: png: cannot write "), std::string::npos)
      << process.output();
}

// Without a driver file beside the program, and with one that is not a
// driver file: the failure text of Linux, status 1.
TEST_F(UnderWine, RootplotFailsAsOnLinuxWithoutADriverFileOrWithABadOne) {
  struct Row {
    const char* name;
    const char* driver;  // nullptr: none
    const char* text;
  };
  const std::vector<Row> rows = {
      {"no driver file", nullptr, "Device driver file not found (EGAVGA.BGI)"},
      {"a bad driver file", "not a driver file", "Invalid device driver file (EGAVGA.BGI)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const testing::TempDir dir;
    std::filesystem::copy_file(kPrograms + "/rootplot.exe", dir / "rootplot.exe");
    if (row.driver != nullptr) std::ofstream(dir / "EGAVGA.BGI", std::ios::binary) << row.driver;
    const Captured run =
        testing::run_captured(under_wine(dir / "rootplot.exe"), env_with({"CRT16_DISPLAY=none"}),
                              Input::kDevNull, {}, dir.path().string());
    EXPECT_EQ(run.out, "Ошибка: " + std::string(row.text) + "\r\n" + kPrompt + "\r\n");
    EXPECT_TRUE(exited_with(run.status, 1)) << run.status << " " << run.err;
  }
}

}  // namespace
}  // namespace crt16
