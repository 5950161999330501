// The PNG display with rootplot and a program that ends in graphics: the
// status when the picture cannot be written, the old file kept when a run
// is killed, the file replaced whole and no link followed, the program's
// own standard output written in place, the permissions and the group of
// the file, and the screen written however the program ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/graphics/graphics_testing.h"
#include "tests/graphics/png_read.h"
#include "tests/graphics/rootplot_sandbox.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

using testing::env_with;
using testing::exited_with;
using testing::kCurrentDir;
using testing::kProgramDir;
using testing::pixel;
using testing::Sandbox;
using testing::TempDir;
using testing::valid_driver;

// The status of a run whose picture could not be written is 1, with the
// reason on standard error, however the program ends: rootplot returning
// from main after restorecrtmode, a program that ends in graphics by
// returning or by exit.  A failing status the program chose is kept.
TEST(PngDisplay, AFailedWriteEndsTheRunWithStatus1) {
  const TempDir dir;
  std::filesystem::copy_file(CRT16_BIN_DIR "/EGAVGA.BGI", dir / "EGAVGA.BGI");
  const std::string screen = dir / "screen.png";
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  // A file larger than the limit fails with EFBIG, as on a full disk, once
  // SIGXFSZ is ignored (which the child inherits).
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &saved), 0);
  struct Case {
    const char* name;
    std::vector<std::string> argv;
    std::string display;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"rootplot on a full device",
       {CRT16_BIN_DIR "/rootplot"},
       "png:/dev/full",
       1,
       "crt16: png: cannot write /dev/full: No space left on device\n"},
      {"rootplot on a full disk",
       {"/usr/bin/prlimit", "--fsize=100", CRT16_BIN_DIR "/rootplot"},
       "png:" + screen,
       1,
       "crt16: png: cannot write " + screen + ": File too large\n"},
      {"returning 0 in graphics",
       {CRT16_ENDS_IN_GRAPHICS, "return", "0"},
       "png:/dev/full",
       1,
       "crt16: png: cannot write /dev/full: No space left on device\n"},
      {"exit(0) in graphics",
       {CRT16_ENDS_IN_GRAPHICS, "exit", "0"},
       "png:/dev/full",
       1,
       "crt16: png: cannot write /dev/full: No space left on device\n"},
      {"returning 3 in graphics",
       {CRT16_ENDS_IN_GRAPHICS, "return", "3"},
       "png:/dev/full",
       3,
       "crt16: png: cannot write /dev/full: No space left on device\n"},
      {"exit(3) in graphics, on a full disk",
       {"/usr/bin/prlimit", "--fsize=100", CRT16_ENDS_IN_GRAPHICS, "exit", "3"},
       "png:" + screen,
       3,
       "crt16: png: cannot write " + screen + ": File too large\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::write_bytes(screen, old);
    const testing::Captured run =
        testing::run_captured(c.argv, env_with({"CRT16_DISPLAY=" + c.display}),
                              testing::Input::kDevNull, {}, dir.path().string());
    EXPECT_TRUE(exited_with(run.status, c.status)) << "wait status " << run.status;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(testing::read_bytes(screen), old) << "the old file is kept";
    EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"EGAVGA.BGI", "screen.png"}))
        << "no file left besides";
  }
  ASSERT_EQ(sigaction(SIGXFSZ, &saved, nullptr), 0);
}

// rootplot on a terminal, killed while it waits for its key: the file that
// was there is as it was, and no other file is left beside it.
TEST(PngDisplay, ARunKilledWhileItWaitsLeavesTheOldFileAsItWas) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal_number));
    const Sandbox sandbox;
    sandbox.put(kProgramDir, valid_driver());
    std::filesystem::create_directory(sandbox.path("out"));
    const std::string screen = sandbox.path("out/screen.png");
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    testing::write_bytes(screen, old);
    testing::PtyProcess run({sandbox.program()}, sandbox.env("png:" + screen));
    // getch puts the terminal in raw mode while it waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((run.settings().c_lflag & ICANON) != 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(run.settings().c_lflag & ICANON, 0U) << "rootplot never waited for a key";
    ASSERT_EQ(kill(run.pid(), signal_number), 0);
    const int status = run.wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(testing::read_bytes(screen), old);
    EXPECT_EQ(testing::names_in(sandbox.path("out")), std::vector<std::string>{"screen.png"});
  }
}

// The file is replaced whole: what was there, a regular file or a link, is
// gone, and a file a link pointed to is left alone.
TEST(PngDisplay, ReplacesWhatIsNamedAndFollowsNoLink) {
  struct Case {
    const char* name;
    void (*arrange)(const Sandbox&);
  };
  const Case cases[] = {
      {"nothing there", [](const Sandbox&) {}},
      {"a file there",
       [](const Sandbox& s) {
         testing::write_bytes(s.screen(), {'o', 'l', 'd'});
       }},
      {"a link to another file",
       [](const Sandbox& s) {
         testing::write_bytes(s.path("victim"), {'o', 'l', 'd'});
         std::filesystem::create_symlink(s.path("victim"), s.screen());
       }},
      {"a link to nothing",
       [](const Sandbox& s) { std::filesystem::create_symlink(s.path("victim"), s.screen()); }},
      {"a file with another hard link",
       [](const Sandbox& s) {
         testing::write_bytes(s.path("victim"), {'o', 'l', 'd'});
         std::filesystem::create_hard_link(s.path("victim"), s.screen());
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sandbox sandbox;
    sandbox.put(kCurrentDir, valid_driver());
    c.arrange(sandbox);
    const bool had_victim = std::filesystem::exists(sandbox.path("victim"));
    const testing::Captured run = sandbox.run();
    EXPECT_TRUE(exited_with(run.status, 0)) << run.status << run.out << run.err;
    EXPECT_FALSE(std::filesystem::is_symlink(sandbox.screen()));
    EXPECT_TRUE(testing::read_png_file(sandbox.screen()).ok);
    if (had_victim) {
      EXPECT_EQ(testing::read_bytes(sandbox.path("victim")),
                (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    } else {
      EXPECT_FALSE(std::filesystem::exists(sandbox.path("victim")));
    }
  }
}

// The program's own standard output, named through /proc or /dev/fd, is
// written as it is, where it stands: the name is not a file to replace.
// (Never /dev/stdout here: a fault would replace the system's link.)
TEST(PngDisplay, WritesItsOwnStandardOutputInPlace) {
  struct Case {
    const char* name;
    const char* display;
    const char* redirect;  // for sh, to the file "out"; "" for the test's pipe
    std::vector<std::uint8_t> before;
  };
  const Case cases[] = {
      {"a pipe, as /proc/self/fd/1", "png:/proc/self/fd/1", "", {}},
      {"a file, as /proc/self/fd/1", "png:/proc/self/fd/1", ">", {'o', 'l', 'd'}},
      {"a file appended to, as /dev/fd/1", "png:/dev/fd/1", ">>", {'o', 'l', 'd'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sandbox sandbox;
    sandbox.put(kCurrentDir, valid_driver());
    const std::string out = sandbox.path("out");
    testing::write_bytes(out, c.before);
    std::vector<std::string> argv = {sandbox.program()};
    if (*c.redirect != '\0')
      argv = {"/bin/sh", "-c", std::string("exec \"$0\" ") + c.redirect + " \"$1\"",
              sandbox.program(), out};
    const testing::Captured run = testing::run_captured(
        argv, sandbox.env(c.display), testing::Input::kDevNull, {}, sandbox.path("work"));
    EXPECT_TRUE(exited_with(run.status, 0)) << run.status << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::uint8_t> written(run.out.begin(), run.out.end());
    if (*c.redirect != '\0') written = testing::read_bytes(out);
    const std::string redirect = c.redirect;
    const std::size_t kept = redirect == ">>" ? c.before.size() : 0;
    ASSERT_GE(written.size(), kept);
    EXPECT_TRUE(std::equal(c.before.begin(), c.before.begin() + static_cast<std::ptrdiff_t>(kept),
                           written.begin()))
        << "what was there before, when appending";
    const testing::DecodedPng png = testing::decode_png(std::vector<std::uint8_t>(
        written.begin() + static_cast<std::ptrdiff_t>(kept), written.end()));
    EXPECT_TRUE(png.ok) << png.error;
    EXPECT_EQ(testing::names_in(sandbox.path("work")), std::vector<std::string>{"EGAVGA.BGI"});
  }
}

// A new file has the permissions of any file made new there: 0666 less the
// umask; a file that replaces another has the old one's permission bits,
// whatever the umask, so a private picture stays private.
TEST(PngDisplay, GivesTheFileThePermissionsOfANewFileOrOfTheOneItReplaces) {
  struct Case {
    const char* name;
    mode_t umask;
    std::optional<mode_t> before;  // the mode of a file there before
    mode_t after;
  };
  const Case cases[] = {
      {"new, umask 022", 022, {}, 0644},
      {"new, umask 027", 027, {}, 0640},
      {"new, umask 077", 077, {}, 0600},
      {"replacing a file of mode 0600, umask 022", 022, 0600, 0600},
      {"replacing a file of mode 0664, umask 077", 077, 0664, 0664},
      {"replacing a file of mode 0640, umask 022", 022, 0640, 0640},
      {"replacing a set-user-ID file of mode 04755", 022, 04755, 0755},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sandbox sandbox;
    sandbox.put(kCurrentDir, valid_driver());
    if (c.before) {
      testing::write_bytes(sandbox.screen(), {'o', 'l', 'd'});
      ASSERT_EQ(chmod(sandbox.screen().c_str(), *c.before), 0);
    }
    const mode_t saved = umask(c.umask);
    const testing::Captured run = sandbox.run();
    umask(saved);
    EXPECT_TRUE(exited_with(run.status, 0)) << run.status << run.out << run.err;
    struct stat st {};
    ASSERT_EQ(stat(sandbox.screen().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.after);
  }
}

// The file that replaces another has its group, where the owner may give
// it that group: one of the owner's groups, or any group for root.
TEST(PngDisplay, KeepsTheGroupOfTheFileItReplaces) {
  gid_t other = 0;
  if (geteuid() == 0) {
    other = getegid() + 4242;
    if (!testing::gid_mapped(other))
      GTEST_SKIP() << "root in a user namespace that maps no other group to give a file";
  } else {
    std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
    groups.resize(
        static_cast<std::size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
    for (const gid_t group : groups)
      if (group != getegid() && testing::gid_mapped(group)) other = group;
    if (other == 0) GTEST_SKIP() << "this user has no group but its own to give a file";
  }
  const Sandbox sandbox;
  sandbox.put(kCurrentDir, valid_driver());
  testing::write_bytes(sandbox.screen(), {'o', 'l', 'd'});
  ASSERT_EQ(chown(sandbox.screen().c_str(), static_cast<uid_t>(-1), other), 0);
  ASSERT_EQ(chmod(sandbox.screen().c_str(), 0640), 0);
  const testing::Captured run = sandbox.run();
  EXPECT_TRUE(exited_with(run.status, 0)) << run.status << run.out << run.err;
  struct stat st {};
  ASSERT_EQ(stat(sandbox.screen().c_str(), &st), 0);
  EXPECT_EQ(st.st_gid, other);
  EXPECT_EQ(st.st_mode & 07777, 0640U);
  EXPECT_TRUE(testing::read_png_file(sandbox.screen()).ok);
}

// A program that never calls restorecrtmode still gets its screen written,
// whether main returns or exit ends it.
TEST(PngDisplay, WritesTheScreenWhenTheProgramEndsInGraphics) {
  for (const char* how : {"return", "exit"}) {
    SCOPED_TRACE(how);
    const TempDir dir;
    const testing::Captured run = testing::run_captured(
        {CRT16_ENDS_IN_GRAPHICS, how}, env_with({"CRT16_DISPLAY=png:" + (dir / "screen.png")}),
        testing::Input::kDevNull, {}, CRT16_BIN_DIR);
    EXPECT_TRUE(exited_with(run.status, 3)) << run.out << run.err;
    const testing::DecodedPng png = testing::read_png_file(dir / "screen.png");
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(pixel(png.pixels, 1, 2), 14);
    EXPECT_EQ(pixel(png.pixels, 0, 0), 0);
  }
}

}  // namespace
}  // namespace crt16
