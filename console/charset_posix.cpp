// The terminal's character set from the locale, and conversion through
// iconv: the Linux side of console/charset.h.
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/environment.h"
#include "console/charset.h"
#include "console/text_converter.h"

namespace crt16 {
namespace {

constexpr const char* kSourceCharset = "CP866";

bool is_plain_ascii_codeset(std::string_view codeset) {
  return codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII" ||
         codeset.empty();
}

// The locale name that decides LC_CTYPE, as setlocale would find it.
std::string_view ctype_locale_name() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = environment_value(variable); value != nullptr) return value;
  }
  return {};
}

// True for a locale name whose codeset is UTF-8 ("ru_RU.UTF-8", "C.utf8").
bool names_utf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  // Lowered by hand: the names are ASCII, and the C library's tolower
  // reads a table on a page of its that nothing else here reads (64 KiB
  // more resident memory, by the kernel's fault-around).
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c != '-' && c != '_')
      codeset += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return codeset == "utf8";
}

}  // namespace

std::string terminal_charset() {
  // The usual answers without loading a locale: loading one costs more than
  // the rest of an array program's run.  Both give what the locale itself
  // would say (a UTF-8 locale that is not installed falls back to UTF-8 too).
  const std::string_view name = ctype_locale_name();
  if (name.empty() || name == "C" || name == "POSIX" || names_utf8(name)) return "UTF-8";
  // A locale object of our own: the process's global locale stays as the
  // program left it.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return "UTF-8";
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  if (is_plain_ascii_codeset(codeset)) return "UTF-8";
  return codeset;
}

void Cp866Encoder::convert_to(const std::string& charset) {
  const TextConverter wanted(charset.c_str(), kSourceCharset);
  const TextConverter utf8("UTF-8", kSourceCharset);
  const TextConverter& converter = wanted.ready() ? wanted : utf8;
  for (std::size_t i = 0; i < high_.size(); ++i) {
    Code& code = high_[i];
    code.bytes[0] = '?';
    code.length = 1;
    const std::optional<std::string> out =
        converter.convert(std::string(1, static_cast<char>(0x80 + i)), code.bytes.size());
    if (!out || out->empty()) continue;
    out->copy(code.bytes.data(), out->size());
    code.length = static_cast<unsigned char>(out->size());
  }
}

}  // namespace crt16
