// A module file is checked before it is mapped: a damaged one is refused
// with a reason, and rootplot given a module cut short at any point, or a
// library beneath a module cut short, says one line and falls back, never
// ending by a signal.
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "displays/module/module_file.h"
#include "tests/support/process.h"

namespace crt16 {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Makes damaged copies of real module files and checks how they are turned down, first by the file
// check alone and then by a whole program run. A module is read into a string, changed or cut
// there, and written to a temporary directory that is removed when the test ends. The first test
// edits ELF header fields and compares the reason given by module_file_fits; the parameterized one
// runs rootplot once for each cut of each built module and looks at its exit status and output.
std::string read_file(const fs::path& path) {
  // A file that cannot be opened yields an empty string, so callers assert on the size before
  // using the result.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& path, std::string_view bytes) {
  // Truncation matters because the cases reuse one path with different lengths: a shorter file
  // must keep no tail of the one before.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "crt16-module-file-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs a writable buffer, and the
    // same string then holds the path.
    path_ = mkdtemp(pattern.data()) != nullptr ? pattern : "";
  }
  // The destructor deletes the directory, so a copy would remove it while the other object still
  // uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, which a destructor must
    // not do.
    fs::remove_all(path_, ignored);
  }
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Edits through this reference change the string's own bytes. The string must hold at least a
// whole header, and the reference is void once the string is resized.
ElfW(Ehdr) & header_of(std::string& file) { return *reinterpret_cast<ElfW(Ehdr)*>(file.data()); }

TEST(ModuleFile, RefusesWhatDlopenWouldMapPastTheFileOrMisread) {
  const std::string whole = read_file(CRT16_PROBE_MODULE);
  ASSERT_GT(whole.size(), sizeof(ElfW(Ehdr)));
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    const char* why;  // the start of the reason; nullptr: accepted
  };
  // Each damage breaks one property and leaves the rest intact, so the reason shows which check
  // caught it. Program headers placed at size - 8, for instance, leave 8 bytes where even one
  // header needs more.
  const std::vector<Case> cases = {
      {"whole", [](std::string&) {}, nullptr},
      {"empty", [](std::string& f) { f.clear(); }, "not an ELF file"},
      {"a header cut short", [](std::string& f) { f.resize(20); }, "not an ELF file"},
      {"not ELF", [](std::string& f) { f[1] = 'X'; }, "not an ELF file"},
      {"the other class",
       [](std::string& f) { f[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; },
       "built for another machine"},
      {"the other byte order",
       [](std::string& f) { f[EI_DATA] = f[EI_DATA] == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB; },
       "built for another machine"},
      {"another machine",
       [](std::string& f) {
         header_of(f).e_machine = static_cast<ElfW(Half)>(header_of(f).e_machine + 1);
       },
       "built for another machine"},
      {"a program", [](std::string& f) { header_of(f).e_type = ET_EXEC; }, "not a shared object"},
      {"program headers past the end", [](std::string& f) { header_of(f).e_phoff = f.size() - 8; },
       "cut short or damaged: its program headers"},
      {"program headers of another size", [](std::string& f) { header_of(f).e_phentsize = 1; },
       "cut short or damaged: its program headers"},
      {"a segment past the end",
       [](std::string& f) {
         auto* segments = reinterpret_cast<ElfW(Phdr)*>(f.data() + header_of(f).e_phoff);
         // Each loaded segment is given the whole file's length. One at offset 0 would still end
         // exactly at the file's end, but one at offset 0x1000 ends 0x1000 bytes past it.
         for (int i = 0; i < header_of(f).e_phnum; ++i)
           if (segments[i].p_type == PT_LOAD) segments[i].p_filesz = f.size();
       },
       "cut short or damaged: a loaded segment ends at byte "},
      {"a segment whose end wraps",
       [](std::string& f) {
         auto* segments = reinterpret_cast<ElfW(Phdr)*>(f.data() + header_of(f).e_phoff);
         // With all bits set the sum of offset and length wraps: in 64 bits, 0x1000 plus this
         // length is 0xfff, which would look well inside the file.
         for (int i = 0; i < header_of(f).e_phnum; ++i)
           if (segments[i].p_type == PT_LOAD) segments[i].p_filesz = ~ElfW(Xword){0};
       },
       "cut short or damaged: a loaded segment ends at byte "},
  };
  const TempDir dir;
  const fs::path path = dir.path() / "crt16-case.so";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = whole;
    c.damage(file);
    write_file(path, file);
    std::string why;
    if (c.why == nullptr) {
      EXPECT_TRUE(module_file_fits(path.string(), why)) << why;
    } else {
      EXPECT_FALSE(module_file_fits(path.string(), why));
      // rfind from position 0 matches only at the start. The segment reasons go on with a byte
      // number that depends on the build, so just the beginning is compared.
      EXPECT_EQ(why.rfind(c.why, 0), 0U) << why;
    }
  }
  std::string why;
  EXPECT_FALSE(module_file_fits((dir.path() / "missing.so").string(), why));
  EXPECT_EQ(why, "No such file or directory");
}

// Each module the build makes, cut at every 4 KiB, beside a copy of
// rootplot that is asked for that display.
class CutModule : public ::testing::TestWithParam<std::string> {};

TEST_P(CutModule, GivesOneLineAndTheFallbackNeverASignal) {
  const fs::path module = GetParam();
  // The display is asked for by its bare name: "crt16-probe.so" has the stem "crt16-probe", which
  // gives "probe".
  const std::string name = module.stem().string().substr(std::string("crt16-").size());
  const std::string whole = read_file(module);
  ASSERT_FALSE(whole.empty());
  const TempDir dir;
  fs::copy_file(fs::path(CRT16_BIN_DIR) / "rootplot", dir.path() / "rootplot");
  fs::copy_file(fs::path(CRT16_BIN_DIR) / "EGAVGA.BGI", dir.path() / "EGAVGA.BGI");
  const fs::path cut_path = dir.path() / module.filename();
  // No desktop answers, no terminal is there: an intact module fails to
  // open too, and says so in its one line.
  const auto env = testing::environment_with(
      {"CRT16_DISPLAY=" + name, "DISPLAY=:65000", "WAYLAND_DISPLAY=", "LC_ALL=C.UTF-8"});
  // The first cut is an empty file and the intact module is never tried: a file of 10000 bytes is
  // cut at 0, 4096 and 8192. Touching a mapped page that lies wholly past the end of its file
  // raises SIGBUS, which is the kind of ending looked for here.
  for (std::size_t cut = 0; cut < whole.size(); cut += 4096) {
    write_file(cut_path, std::string_view(whole).substr(0, cut));
    const auto run = testing::run_captured({(dir.path() / "rootplot").string()}, env);
    ASSERT_TRUE(WIFEXITED(run.status))
        << "cut at " << cut << ": ended by signal " << WTERMSIG(run.status) << "\n"
        << run.err;
    EXPECT_EQ(run.err.rfind("crt16: ", 0), 0U) << "cut at " << cut << ": " << run.err;
    // The first newline must be the last character, so there is exactly one line. Empty output
    // would pass this comparison, since both sides become npos; the prefix check before it catches
    // that case.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "cut at " << cut << ": " << run.err;
    EXPECT_NE(run.out.find("Graphics hardware not detected"), std::string::npos)
        << "cut at " << cut << ": " << run.out;
  }
}

// A library a window display needs, cut to 8 KiB and put first on
// LD_LIBRARY_PATH, as a broken copy there would be: the module's own file
// is whole, the damage is in what the dynamic loader finds for it.  On a
// terminal, with no display named, rootplot says one line naming the
// library, falls back to the terminal's picture, ends on a key with status
// 0 and leaves the terminal as it was.
TEST(CutLibrary, GivesOneLineNamingItAndTheNextDisplay) {
  struct Row {
    const char* library;
    const char* module;  // the display that loads it
    std::vector<std::string> env;
  };
  const std::vector<Row> rows = {
      {"libxcb.so.1", "x11", {"DISPLAY=:65000", "WAYLAND_DISPLAY="}},
      {"libwayland-client.so.0", "wayland", {"DISPLAY=", "WAYLAND_DISPLAY=crt16-nobody"}},
      {"libSDL2-2.0.so.0", "sdl", {"DISPLAY=", "WAYLAND_DISPLAY=crt16-nobody"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.library);
    if (!fs::exists(fs::path(CRT16_BIN_DIR) / ("crt16-" + std::string(row.module) + ".so"))) {
      continue;  // a build without that display
    }
    void* library = dlopen(row.library, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    link_map* map = nullptr;
    ASSERT_EQ(dlinfo(library, RTLD_DI_LINKMAP, &map), 0);
    const std::string whole = read_file(map->l_name);
    dlclose(library);
    ASSERT_GT(whole.size(), 8192U);
    const TempDir dir;
    write_file(dir.path() / row.library, std::string_view(whole).substr(0, 8192));
    std::vector<std::string> changes = {"LD_LIBRARY_PATH=" + dir.path().string(),
                                        "CRT16_DISPLAY=",
                                        "TERM=xterm-256color",
                                        "LC_ALL=C.UTF-8",
                                        "TMUX=",
                                        "STY=",
                                        "TERM_PROGRAM=",
                                        "KITTY_WINDOW_ID="};
    changes.insert(changes.end(), row.env.begin(), row.env.end());
    testing::PtyProcess p({std::string(CRT16_BIN_DIR) + "/rootplot"},
                          testing::environment_with(changes), 31, 80);
    const termios before = p.initial_settings();
    ASSERT_TRUE(p.wait_for("\x1b[?1049h")) << "no terminal display: " << p.output();
    p.drain(300ms);
    p.type("x");
    const int status = p.wait();
    if (status == -1) kill(p.pid(), SIGKILL);
    ASSERT_NE(status, -1) << "no end on the key";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << ": " << p.output();
    p.drain(50ms);
    const std::string& out = p.output();
    const std::string line = "crt16: " + std::string(row.module) + ": cannot load ";
    ASSERT_NE(out.find(line), std::string::npos) << "no line: " << out;
    ASSERT_EQ(out.find(line), out.rfind("crt16: ")) << "not one line: " << out;
    const std::string said = out.substr(out.find(line), out.find('\n', out.find(line)));
    EXPECT_NE(said.find((dir.path() / row.library).string() + ", which it needs, is cut short"),
              std::string::npos)
        << said;
    EXPECT_TRUE(testing::same_settings(before, p.settings()));
  }
}

std::vector<std::string> built_modules() { return {CRT16_MODULES}; }

INSTANTIATE_TEST_SUITE_P(Built, CutModule, ::testing::ValuesIn(built_modules()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = fs::path(param.param).stem().string();
                           // Test names may hold only letters, digits and underscores, so
                           // "crt16-probe" becomes "crt16_probe".
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });
// In a build without modules the list is empty and the suite has no instances, which the framework
// would otherwise report as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CutModule);

}  // namespace
}  // namespace crt16
