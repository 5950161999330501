// How the terminal display picks its way of drawing from an environment.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "displays/terminal/terminal_choice.h"

namespace crt16::terminal {
namespace {

struct EnvRow {
  std::vector<std::string> env;
  Choice want;
  bool needs_database = false;  // known only from chafa's terminal database
};

std::string describe(const std::vector<std::string>& env) {
  std::string s;
  for (const auto& e : env) s += e + " ";
  return s;
}

constexpr Choice kAsk = {Protocol::kTextArt, Colours::kDirect, Blocks::kQuadrants, true};
constexpr Choice kArt256 = {Protocol::kTextArt, Colours::k256, Blocks::kQuadrants, false};

const std::vector<EnvRow> kEnvironments = {
    {{"TERM=xterm-kitty"}, {Protocol::kKitty, Colours::kDirect, Blocks::kQuadrants, false}},
    // Sixel terminals by name, with or without the database.
    {{"TERM=foot"}, {Protocol::kSixel, Colours::k256, Blocks::kQuadrants, false}},
    {{"TERM=mlterm"}, {Protocol::kSixel, Colours::k256, Blocks::kQuadrants, false}},
    {{"TERM=xterm-256color", "TERM_PROGRAM=WezTerm"},
     {Protocol::kSixel, Colours::k256, Blocks::kQuadrants, false}},
    {{"TERM=xterm-256color", "TERM_PROGRAM=iTerm.app"},
     {Protocol::kIterm2, Colours::kDirect, Blocks::kQuadrants, false}},
    // Nothing known: ask whether it draws sixel (xterm -ti vt340 is one).
    {{"TERM=xterm", "COLORTERM=truecolor"}, kAsk},
    {{"TERM=xterm-256color", "COLORTERM=24bit"}, kAsk},
    // xterm by its own variable: 24-bit colour from patch 331, and asked.
    {{"TERM=xterm", "XTERM_VERSION=XTerm(379)"}, kAsk},
    {{"TERM=xterm", "XTERM_VERSION=XTerm(330)"},
     {Protocol::kTextArt, Colours::k256, Blocks::kQuadrants, true}},
    // Multiplexers: text art and no query, whatever TERM says.
    {{"TERM=tmux-256color", "TMUX=/tmp/tmux-0/default,1,0"}, kArt256},
    {{"TERM=screen", "STY=1.pts-0.host"}, kArt256},
    {{"TERM=screen-256color"}, kArt256},
    // GNU screen drops 24-bit colour, whatever COLORTERM it inherited.
    {{"TERM=screen-256color", "STY=1.pts-0.host", "COLORTERM=truecolor"}, kArt256},
    {{"TERM=screen", "COLORTERM=truecolor"}, kArt256},
    {{"TERM=xterm-kitty", "TMUX=/tmp/tmux-0/default,1,0"},
     {Protocol::kTextArt, Colours::kDirect, Blocks::kQuadrants, false}},
    {{"TERM=tmux-256color", "TMUX=/tmp/t,1,0", "COLORTERM=truecolor"},
     {Protocol::kTextArt, Colours::kDirect, Blocks::kQuadrants, false}},
    // The Linux console: half blocks, which its fonts have; no query.
    {{"TERM=linux"}, {Protocol::kTextArt, Colours::k256, Blocks::kHalves, false}},
};

void PrintTo(const EnvRow& row, std::ostream* os) { *os << describe(row.env); }

class Choose : public ::testing::TestWithParam<EnvRow> {};

TEST_P(Choose, FromTheEnvironment) {
  const EnvRow& row = GetParam();
  if (row.needs_database && CRT16_TERMINAL_DATABASE == 0)
    GTEST_SKIP() << "known only from chafa's terminal database, which this build lacks";
  {
    std::vector<std::string> env = row.env;
    std::vector<char*> envp;
    envp.reserve(env.size() + 1);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    Choice want = row.want;
    // Without the database, 24-bit colour is known from COLORTERM, and from
    // the name of a terminal known by it, alone.
    if (CRT16_TERMINAL_DATABASE == 0 && environment_value(envp.data(), "COLORTERM") == nullptr &&
        !known_by_name(named_facts(envp.data())))
      want.colours = Colours::k256;
    EXPECT_EQ(choose(read_terminal_facts(envp.data())), want);
  }
}

INSTANTIATE_TEST_SUITE_P(Environments, Choose, ::testing::ValuesIn(kEnvironments),
                         [](const ::testing::TestParamInfo<EnvRow>& param) {
                           std::string name;
                           for (const char c : describe(param.param.env))
                             name += std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                           return std::to_string(param.index) + "_" + name;
                         });

TEST(EnvironmentValue, FindsTheWholeNameOnly) {
  std::vector<std::string> env = {"TERMINAL=x", "TERM=foot", "TMUX="};
  std::vector<char*> envp;
  envp.reserve(env.size() + 1);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  EXPECT_STREQ(environment_value(envp.data(), "TERM"), "foot");
  EXPECT_STREQ(environment_value(envp.data(), "TMUX"), "");
  EXPECT_EQ(environment_value(envp.data(), "TERMI"), nullptr);
  EXPECT_EQ(environment_value(nullptr, "TERM"), nullptr);
}

}  // namespace
}  // namespace crt16::terminal
