// The browser side of console/charset.h: the page's terminal widget decodes
// UTF-8 and nothing else, whatever the locale names.
#include "console/charset.h"

namespace crt16 {

std::string terminal_charset() { return "UTF-8"; }

// No other charset is ever asked for; like an unknown name, it gets UTF-8.
void Cp866Encoder::convert_to(const std::string& /*charset*/) { use_utf8(); }

}  // namespace crt16
