#include "graphics/codes.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace crt16 {

const char* graph_error_text(std::int16_t code) noexcept {
  switch (code) {
    case graph_error::kOk:
      return "No error";
    case graph_error::kNotInstalled:
      return "(BGI) graphics not installed";
    case graph_error::kNoHardware:
      return "Graphics hardware not detected";
    case graph_error::kDriverNotFound:
      return "Device driver file not found (EGAVGA.BGI)";
    case graph_error::kInvalidDriver:
      return "Invalid device driver file (EGAVGA.BGI)";
    case graph_error::kNoDriverMemory:
      return "Not enough memory to load driver";
    case graph_error::kNoScanMemory:
      return "Out of memory in scan fill";
    case graph_error::kNoFloodMemory:
      return "Out of memory in flood fill";
    // The layer loads no font files, so there is never a font file name to
    // put between the parentheses.
    case graph_error::kFontNotFound:
      return "Font file not found ()";
    case graph_error::kNoFontMemory:
      return "Not enough memory to load font";
    case graph_error::kInvalidMode:
      return "Invalid graphics mode for selected driver";
    case graph_error::kGeneral:
      return "Graphics error";
    case graph_error::kIo:
      return "Graphics I/O error";
    case graph_error::kInvalidFont:
      return "Invalid font file ()";
    case graph_error::kInvalidFontNumber:
      return "Invalid font number";
    case graph_error::kInvalidPrinterInit:
      return "Invalid Printer Initialize";
    case graph_error::kPrinterNotLinked:
      return "Printer Module Not Linked";
    case graph_error::kInvalidVersion:
      return "Invalid File Version Number";
    default:
      break;
  }
  // Each other code's text is made once and kept, so every pointer handed
  // out stays valid; there are at most 65536 of them.
  static std::mutex lock;
  static std::unordered_map<std::int16_t, std::string> others;
  try {
    const std::scoped_lock hold(lock);
    if (const auto known = others.find(code); known != others.end()) return known->second.c_str();
    std::string text = "Graphics error (" + std::to_string(static_cast<std::uint16_t>(code)) + ")";
    return others.emplace(code, std::move(text)).first->second.c_str();
  } catch (...) {
    // No memory for the text: the general one, without the number.
    return "Graphics error";
  }
}

}  // namespace crt16
