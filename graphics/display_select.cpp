// The kinds of display this build has, and the choice among them that
// CRT16_DISPLAY makes.
#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error_line.h"
#include "displays/registry.h"
#include "graphics/display_choice.h"

namespace crt16 {

namespace {

// The built-in kinds first (displays/registry.cpp), then those added.  Made
// on the first use; should it run out of memory, the next use tries again.
std::vector<DisplayKind>& kinds() {
  static std::vector<DisplayKind> all(builtin_displays().begin(), builtin_displays().end());
  return all;
}

std::string accepted_values() {
  std::string list;
  std::vector<std::string_view> families;
  for (const DisplayKind& kind : kinds()) {
    if (!kind.family.empty() &&
        std::find(families.begin(), families.end(), kind.family) == families.end()) {
      families.push_back(kind.family);
      list += kind.family;
      list += ", ";
    }
    list += kind.name;
    if (!kind.argument.empty()) {
      list += ':';
      list += kind.argument;
    }
    list += ", ";
  }
  return list + "none";
}

// Starts one kind.  A kind that throws has failed to start, with what() as
// its reason, except for running out of memory, which is the caller's;
// damage is set when it threw DisplayDamaged.
std::unique_ptr<Display> open_kind(const DisplayKind& kind, std::string_view argument,
                                   const Screen& screen, std::string& why,
                                   std::string* damage = nullptr) {
  try {
    return kind.open(argument, screen, why);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const DisplayDamaged& error) {
    why = error.what();
    if (damage != nullptr) *damage = error.damage();
  } catch (const std::exception& error) {
    why = error.what();
  } catch (...) {
    why = "the display failed to start";
  }
  return nullptr;
}

// Opens the first kind, from the lowest rank up, among those wanted; the
// message is the first failure's, or with every_failure each failure's,
// each reason once after the names of the kinds that gave it ("wayland,
// x11, sdl: no desktop display reachable (...)").
// A kind that failed only after keeping the program waiting for its
// deadline (a display server that never answered) has its line written to
// standard error at once instead: the person saw the pause and is owed its
// reason even when a later kind starts, and a kind that then takes over the
// terminal would hide a line written after it.  So has a kind whose
// installation is damaged (DisplayDamaged).  A later kind that would
// reach the same server (DisplayKind::server) is passed over: it would keep
// the program waiting as long, for a second line that says the same.  Once
// such a line is out, the failures of kinds that had no server named
// (usable_unasked says no) are left out of the message too: the line says
// what went wrong.
template <typename Wanted>
DisplayChoice open_first(Wanted wanted, const Screen& screen, bool every_failure) {
  DisplayChoice choice;
  std::vector<const DisplayKind*> candidates;
  for (const DisplayKind& kind : kinds())
    if (wanted(kind)) candidates.push_back(&kind);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const DisplayKind* a, const DisplayKind* b) { return a->rank < b->rank; });
  std::vector<std::string> stalled;  // the servers that kept a kind waiting
  std::vector<std::string> damages;  // the damage said (DisplayDamaged)
  struct Failure {
    const DisplayKind* kind;
    std::string why;
  };
  std::vector<Failure> failures;  // those that failed at once
  for (const DisplayKind* kind : candidates) {
    const std::string server = kind->server != nullptr ? kind->server() : std::string();
    if (!server.empty() && std::find(stalled.begin(), stalled.end(), server) != stalled.end())
      continue;
    std::string why;
    std::string damage;
    const auto began = std::chrono::steady_clock::now();
    choice.display = open_kind(*kind, {}, screen, why, &damage);
    if (choice.display) {
      choice.name = kind->name;
      return choice;
    }
    if (!damage.empty()) {
      if (std::find(damages.begin(), damages.end(), damage) == damages.end())
        write_error_line({kind->name, ": ", why});
      damages.push_back(std::move(damage));
      continue;
    }
    if (std::chrono::steady_clock::now() - began >= kOpenDeadline) {
      write_error_line({kind->name, ": ", why});
      if (!server.empty()) stalled.push_back(server);
      continue;
    }
    failures.push_back({kind, std::move(why)});
  }
  struct Said {
    std::string names;  // of the kinds that gave the reason
    std::string_view why;
  };
  std::vector<Said> said;
  for (const Failure& failure : failures) {
    const DisplayKind& kind = *failure.kind;
    if (!stalled.empty() && kind.usable_unasked != nullptr && !kind.usable_unasked()) continue;
    if (!every_failure && !said.empty()) break;
    const auto same = std::find_if(said.begin(), said.end(),
                                   [&](const Said& each) { return each.why == failure.why; });
    if (same != said.end()) {
      same->names += ", " + std::string(kind.name);
    } else {
      said.push_back({std::string(kind.name), failure.why});
    }
  }
  for (const Said& each : said) {
    if (!choice.message.empty()) choice.message += "; ";
    choice.message += each.names + ": " + std::string(each.why);
  }
  return choice;
}

// Why no kind can be used unasked: each kind's reason, once, from the
// lowest rank up.
std::string none_usable() {
  std::vector<const DisplayKind*> ranked;
  for (const DisplayKind& kind : kinds()) ranked.push_back(&kind);
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const DisplayKind* a, const DisplayKind* b) { return a->rank < b->rank; });
  std::vector<std::string_view> reasons;
  for (const DisplayKind* each : ranked) {
    const DisplayKind& kind = *each;
    if (kind.usable_unasked == nullptr || kind.unusable_why.empty()) continue;
    if (std::find(reasons.begin(), reasons.end(), kind.unusable_why) == reasons.end())
      reasons.push_back(kind.unusable_why);
  }
  std::string message = "no display can show the screen here";
  for (std::size_t i = 0; i < reasons.size(); ++i) {
    message += i == 0 ? ": " : i + 1 == reasons.size() ? ", and " : ", ";
    message += reasons[i];
  }
  return message;
}

}  // namespace

void register_display(const DisplayKind& kind) { kinds().push_back(kind); }

std::span<const DisplayKind> display_kinds() { return kinds(); }

DisplayChoice choose_display(const char* value, const Screen& screen) {
  DisplayChoice choice;
  const std::string_view wanted = value == nullptr ? std::string_view() : value;

  if (wanted.empty()) {
    // Not named: the kinds that can show the screen here unasked, best
    // first; the first that starts is the one.
    const auto usable = [](const DisplayKind& kind) {
      return kind.usable_unasked != nullptr && kind.usable_unasked();
    };
    if (std::none_of(kinds().begin(), kinds().end(), usable)) {
      choice.message = none_usable();
      return choice;
    }
    return open_first(usable, screen, /*every_failure=*/false);
  }
  if (wanted == "none") return choice;
  const auto& all = kinds();
  if (std::any_of(all.begin(), all.end(),
                  [&](const DisplayKind& kind) { return kind.family == wanted; })) {
    return open_first([&](const DisplayKind& kind) { return kind.family == wanted; }, screen,
                      /*every_failure=*/true);
  }

  const std::size_t colon = wanted.find(':');
  const std::string_view name = wanted.substr(0, colon);
  const std::string_view argument =
      colon == std::string_view::npos ? std::string_view() : wanted.substr(colon + 1);
  const auto kind = std::find_if(all.begin(), all.end(), [&](const DisplayKind& k) {
    // A kind that takes an argument is named with its colon ("png:FILE"),
    // one that takes none without.
    return k.name == name && k.argument.empty() == (colon == std::string_view::npos);
  });
  if (kind == all.end()) {
    choice.message = "CRT16_DISPLAY=" + std::string(wanted) +
                     " is not a display; use one of: " + accepted_values();
    return choice;
  }
  std::string why;
  choice.display = open_kind(*kind, argument, screen, why);
  choice.name = kind->name;
  // Named alone, a kind's failure is said with its name, as in a family.
  if (!choice.display) choice.message = std::string(kind->name) + ": " + why;
  return choice;
}

}  // namespace crt16
