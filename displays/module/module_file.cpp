#include "displays/module/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "base/file_status.h"
#include "base/unique_fd.h"

namespace crt16 {
namespace {

namespace fs = std::filesystem;

// Reads exactly length bytes at offset; false on a short read or an error.
bool read_at(int fd, void* into, std::size_t length, off_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (length > 0) {
    const ssize_t n = pread(fd, bytes, length, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// The running program's own ELF header, mapped at the start of its first
// segment, as the object that holds this function finds it; nullptr when
// it cannot be found.
const ElfW(Ehdr) * own_header() {
  Dl_info info{};
  // dladdr takes the address of code; the cast is how C names it.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  if (dladdr(reinterpret_cast<void*>(&module_file_fits), &info) == 0 || info.dli_fbase == nullptr)
    return nullptr;
  const auto* header = static_cast<const ElfW(Ehdr)*>(info.dli_fbase);
  return std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 ? header : nullptr;
}

}  // namespace

namespace {

// An object file opened and its program headers read.
struct ObjectFile {
  UniqueFd fd;
  std::uint64_t size = 0;
  std::vector<ElfW(Phdr)> segments;
};

enum class Fit { kFits, kOtherMachine, kDamaged };

Fit read_object(const std::string& path, ObjectFile& object, std::string& why) {
  object.fd = UniqueFd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (object.fd.get() < 0 || file_status(object.fd.get(), status) != 0) {
    why = std::strerror(errno);
    return Fit::kDamaged;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  object.size = size;
  ElfW(Ehdr) header{};
  if (size < sizeof(header) || !read_at(object.fd.get(), &header, sizeof(header), 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "not an ELF file";
    return Fit::kDamaged;
  }
  const ElfW(Ehdr)* own = own_header();
  const unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (header.e_ident[EI_CLASS] != own_class ||
      (own != nullptr &&
       (header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine))) {
    why = "built for another machine (ELF class, byte order or machine differs from the program's)";
    return Fit::kOtherMachine;
  }
  if (header.e_type != ET_DYN) {
    why = "not a shared object";
    return Fit::kDamaged;
  }
  const std::uint64_t headers_end =
      std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phoff > size ||
      headers_end > size) {
    why = "cut short or damaged: its program headers do not lie within its " +
          std::to_string(size) + " bytes";
    return Fit::kDamaged;
  }
  object.segments.resize(header.e_phnum);
  if (!read_at(object.fd.get(), object.segments.data(), object.segments.size() * sizeof(ElfW(Phdr)),
               static_cast<off_t>(header.e_phoff))) {
    why = "cannot read its program headers";
    return Fit::kDamaged;
  }
  for (const ElfW(Phdr) & segment : object.segments) {
    if (segment.p_type != PT_LOAD) continue;
    // Compared so that no sum can wrap.
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
      why = "cut short or damaged: a loaded segment ends at byte " +
            std::to_string(std::uint64_t{segment.p_offset} + segment.p_filesz) +
            ", the file at byte " + std::to_string(size);
      return Fit::kDamaged;
    }
  }
  return Fit::kFits;
}

// What an object's dynamic section names: the libraries it needs and
// where it says to look for them.
struct Needs {
  std::vector<std::string> needed;
  std::string rpath;
  std::string runpath;
  bool has_runpath = false;
};

// Where an address of the object's image lies in its file, or nothing when
// no loaded segment holds it.
std::optional<std::uint64_t> file_offset(const ObjectFile& object, std::uint64_t address) {
  for (const ElfW(Phdr) & segment : object.segments) {
    if (segment.p_type == PT_LOAD && address >= segment.p_vaddr &&
        address - segment.p_vaddr < segment.p_filesz)
      return std::uint64_t{segment.p_offset} + (address - segment.p_vaddr);
  }
  return std::nullopt;
}

// Reads the dynamic section (its segments are known to lie in the file);
// an object whose section cannot be read names nothing.
Needs needs_of(const ObjectFile& object) {
  Needs needs;
  const auto dynamic = std::find_if(object.segments.begin(), object.segments.end(),
                                    [](const ElfW(Phdr) & s) { return s.p_type == PT_DYNAMIC; });
  if (dynamic == object.segments.end() || dynamic->p_offset > object.size ||
      dynamic->p_filesz > object.size - dynamic->p_offset)
    return needs;
  std::vector<ElfW(Dyn)> entries(dynamic->p_filesz / sizeof(ElfW(Dyn)));
  if (!read_at(object.fd.get(), entries.data(), entries.size() * sizeof(ElfW(Dyn)),
               static_cast<off_t>(dynamic->p_offset)))
    return needs;
  std::uint64_t strtab = 0;
  std::uint64_t strsz = 0;
  for (const ElfW(Dyn) & entry : entries) {
    if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strsz = entry.d_un.d_val;
  }
  const std::optional<std::uint64_t> at = file_offset(object, strtab);
  if (!at || *at > object.size || strsz > object.size - *at) return needs;
  std::string strings(strsz, '\0');
  if (!read_at(object.fd.get(), strings.data(), strings.size(), static_cast<off_t>(*at)))
    return needs;
  const auto text = [&](std::uint64_t offset) {
    return offset < strings.size() ? std::string(strings.c_str() + offset) : std::string();
  };
  for (const ElfW(Dyn) & entry : entries) {
    if (entry.d_tag == DT_NEEDED) needs.needed.push_back(text(entry.d_un.d_val));
    if (entry.d_tag == DT_RPATH) needs.rpath = text(entry.d_un.d_val);
    if (entry.d_tag == DT_RUNPATH) {
      needs.runpath = text(entry.d_un.d_val);
      needs.has_runpath = true;
    }
  }
  return needs;
}

// Appends the directories of a search list (separated by ':', or ';' in
// LD_LIBRARY_PATH), $ORIGIN being origin; an empty entry is the current
// directory, as the loader takes it.
void add_directories(std::string_view list, const std::string& origin,
                     std::vector<std::string>& directories) {
  std::size_t at = 0;
  while (at <= list.size()) {
    std::size_t end = list.find_first_of(":;", at);
    if (end == std::string_view::npos) end = list.size();
    std::string entry(list.substr(at, end - at));
    for (const std::string_view name : {"${ORIGIN}", "$ORIGIN"}) {
      for (std::size_t found; (found = entry.find(name)) != std::string::npos;)
        entry.replace(found, name.size(), origin);
    }
    directories.push_back(entry.empty() ? "." : entry);
    at = end + 1;
  }
}

// The names of the objects the process has loaded (their files' last
// parts), and the directory of its C library.
struct Loaded {
  std::vector<std::string> names;
  std::string libc_directory;
};

int note_loaded(dl_phdr_info* info, std::size_t /*size*/, void* data) {
  auto& loaded = *static_cast<Loaded*>(data);
  const std::string_view path = info->dlpi_name != nullptr ? info->dlpi_name : "";
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string_view::npos) return 0;
  const std::string_view name = path.substr(slash + 1);
  loaded.names.emplace_back(name);
  if (name.starts_with("libc.so.")) loaded.libc_directory = std::string(path.substr(0, slash));
  return 0;
}

// The system's library directories, in the loader's order.
std::vector<std::string> system_directories(const Loaded& loaded) {
  std::vector<std::string> directories;
  const auto add = [&](std::string directory) {
    if (!directory.empty() &&
        std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(std::move(directory));
  };
  add(loaded.libc_directory);
  if (loaded.libc_directory.starts_with("/lib/")) add("/usr" + loaded.libc_directory);
  add("/lib");
  add("/usr/lib");
  return directories;
}

}  // namespace

bool module_file_fits(const std::string& path, std::string& why) {
  ObjectFile object;
  return read_object(path, object, why) == Fit::kFits;
}

bool libraries_fit(const std::string& path, std::string& why) {
  Loaded loaded;
  dl_iterate_phdr(note_loaded, &loaded);
  const std::vector<std::string> system = system_directories(loaded);
  // The environment's search path, unless the program runs set-user-ID,
  // when the loader ignores it.
  const char* environment = getauxval(AT_SECURE) == 0 ? std::getenv("LD_LIBRARY_PATH") : nullptr;
  std::vector<std::string> seen = loaded.names;
  std::vector<std::string> pending = {path};
  while (!pending.empty()) {
    const std::string object_path = std::move(pending.back());
    pending.pop_back();
    ObjectFile object;
    std::string ignored;
    if (read_object(object_path, object, ignored) != Fit::kFits) continue;
    const Needs needs = needs_of(object);
    const std::string origin = fs::path(object_path).parent_path().string();
    std::vector<std::string> directories;
    if (!needs.has_runpath) add_directories(needs.rpath, origin, directories);
    if (environment != nullptr) add_directories(environment, origin, directories);
    if (needs.has_runpath) add_directories(needs.runpath, origin, directories);
    directories.insert(directories.end(), system.begin(), system.end());
    for (const std::string& name : needs.needed) {
      if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
      seen.push_back(name);
      std::vector<std::string> candidates;
      if (name.find('/') != std::string::npos) {
        candidates.push_back(name);
      } else {
        for (const std::string& directory : directories)
          candidates.push_back(directory + "/" + name);
      }
      for (const std::string& candidate : candidates) {
        if (access(candidate.c_str(), F_OK) != 0) continue;
        ObjectFile library;
        std::string damage;
        const Fit fit = read_object(candidate, library, damage);
        if (fit == Fit::kOtherMachine) continue;  // the loader looks further
        if (fit == Fit::kDamaged) {
          why = candidate + ", which it needs, is " + damage;
          return false;
        }
        pending.push_back(candidate);
        break;
      }
    }
  }
  return true;
}

}  // namespace crt16
