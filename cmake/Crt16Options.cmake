# Warning flags shared by every target of the project.
add_library(crt16_warnings INTERFACE)
target_compile_options(crt16_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wold-style-cast -Wnon-virtual-dtor -Wformat=2
  $<$<BOOL:${CRT16_WERROR}>:-Werror>)

# The programs and build tools of the browser build are made differently
# (Crt16Web.cmake).
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/Crt16Web.cmake)
  return()
endif()
# And those of the Windows build (Crt16Windows.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Crt16Windows.cmake)
  return()
endif()

# crt16_build_tool(TARGET) makes TARGET a tool that runs during the build.
# Built for this machine, it needs nothing more.
function(crt16_build_tool target)
endfunction()

# The programs keep their texts in code page 866: the sources are UTF-8 and
# GCC re-encodes every literal at compile time.  Check once that this compiler
# can, so that a missing converter fails here with a clear message rather than
# as a puzzling error inside a program.
include(CheckCXXSourceCompiles)
if(NOT CRT16_FUZZ)
  set(CMAKE_REQUIRED_FLAGS "-fexec-charset=CP866")
  check_cxx_source_compiles([=[
  static_assert(static_cast<unsigned char>("Ж"[0]) == 0x86, "not code page 866");
  int main() { return 0; }
  ]=] CRT16_HAVE_CP866_LITERALS)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT CRT16_HAVE_CP866_LITERALS)
    message(FATAL_ERROR
      "The C++ compiler does not accept -fexec-charset=CP866, which the programs "
      "need to hold their texts in code page 866. Use GCC with iconv support "
      "(Debian's g++ has it).")
  endif()
endif()

# The programs do little, so loading and relocating the shared C++ runtime
# would be most of an array program's run; linking it in makes them start
# about as fast as a C program.  Off under the sanitizers, which want the
# shared runtime.
option(CRT16_STATIC_CXX_RUNTIME "Link the C++ runtime into the programs" ON)

# crt16_program(NAME SOURCE ...) builds one of the programs from its single
# source file, with code page 866 literals and the console's start-up step.
function(crt16_program name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fexec-charset=CP866)
  # The programs never read errno after a mathematical function: without
  # that duty std::sqrt is the processor's instruction, the math library is
  # not needed, and --as-needed leaves it out (loading and relocating it
  # took a tenth of what rootplot adds to a run).
  target_compile_options(${name} PRIVATE -fno-math-errno)
  if(CRT16_STATIC_CXX_RUNTIME)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  target_link_options(${name} PRIVATE -Wl,--gc-sections -Wl,--as-needed)
  target_link_libraries(${name} PRIVATE ${ARGN} crt16_console_start crt16_warnings)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# crt16_soname(VAR LIBRARY FALLBACK) sets VAR to the name a library is
# loaded by at run time, its soname (libNAME.so.MAJOR), read from the file
# the development link LIBRARY points to; FALLBACK where that file's name
# says nothing.  For the libraries opened with dlopen only when needed.
function(crt16_soname var library fallback)
  get_filename_component(file "${library}" REALPATH)
  get_filename_component(file "${file}" NAME)
  if(file MATCHES "^(lib[A-Za-z0-9_+-]*\\.so\\.[0-9]+)")
    set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
  else()
    set(${var} ${fallback} PARENT_SCOPE)
  endif()
endfunction()
