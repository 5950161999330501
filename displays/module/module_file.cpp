#include "displays/module/module_file.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/unique_fd.h"

namespace crt16 {
namespace {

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

bool module_file_fits(const std::string& path, std::string& why) {
  const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (fd.get() < 0 || fstat(fd.get(), &status) != 0) {
    why = std::strerror(errno);
    return false;
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  ElfW(Ehdr) header{};
  if (size < sizeof(header) || !read_at(fd.get(), &header, sizeof(header), 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    why = "not an ELF file";
    return false;
  }
  const ElfW(Ehdr)* own = own_header();
  const unsigned char own_class = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  if (header.e_ident[EI_CLASS] != own_class ||
      (own != nullptr &&
       (header.e_ident[EI_DATA] != own->e_ident[EI_DATA] || header.e_machine != own->e_machine))) {
    why = "built for another machine (ELF class, byte order or machine differs from the program's)";
    return false;
  }
  if (header.e_type != ET_DYN) {
    why = "not a shared object";
    return false;
  }
  const std::uint64_t headers_end =
      std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phoff > size ||
      headers_end > size) {
    why = "cut short or damaged: its program headers do not lie within its " +
          std::to_string(size) + " bytes";
    return false;
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!read_at(fd.get(), segments.data(), segments.size() * sizeof(ElfW(Phdr)),
               static_cast<off_t>(header.e_phoff))) {
    why = "cannot read its program headers";
    return false;
  }
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    // Compared so that no sum can wrap.
    if (segment.p_offset > size || segment.p_filesz > size - segment.p_offset) {
      why = "cut short or damaged: a loaded segment ends at byte " +
            std::to_string(std::uint64_t{segment.p_offset} + segment.p_filesz) +
            ", the file at byte " + std::to_string(size);
      return false;
    }
  }
  return true;
}

}  // namespace crt16
