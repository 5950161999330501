# Warning flags shared by every target of the project, C (the benchmarks'
# baselines) as C++.
add_library(crt16_warnings INTERFACE)
target_compile_options(crt16_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wformat=2
  $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast -Wnon-virtual-dtor>
  $<$<BOOL:${CRT16_WERROR}>:-Werror>)

# The programs keep their texts in code page 866: the sources are UTF-8 and
# GCC (the native one and mingw-w64's alike) re-encodes every literal at
# compile time.  Check once that this compiler can, so that a missing
# converter fails here with a clear message rather than as a puzzling error
# inside a program.  clang cannot: the browser build converts the sources
# instead (Crt16Web.cmake), and a fuzz build has no programs.
if(NOT EMSCRIPTEN AND NOT CRT16_FUZZ)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_FLAGS "-fexec-charset=CP866")
  check_cxx_source_compiles([=[
  static_assert(static_cast<unsigned char>("Ж"[0]) == 0x86, "not code page 866");
  int main() { return 0; }
  ]=] CRT16_HAVE_CP866_LITERALS)
  unset(CMAKE_REQUIRED_FLAGS)
  if(NOT CRT16_HAVE_CP866_LITERALS)
    message(FATAL_ERROR
      "The C++ compiler (${CMAKE_CXX_COMPILER}) does not accept -fexec-charset=CP866, "
      "which the programs need to hold their texts in code page 866. Use GCC with "
      "iconv support (Debian's g++ and g++-mingw-w64 have it).")
  endif()
endif()

# What differs in the browser build (Crt16Web.cmake) and the Windows build
# (Crt16Windows.cmake): each defines crt16_build_tool(TARGET), which makes
# TARGET a tool that runs during the build.
if(EMSCRIPTEN)
  include(${CMAKE_CURRENT_LIST_DIR}/Crt16Web.cmake)
elseif(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/Crt16Windows.cmake)
else()
  # Built for this machine, a build tool needs nothing more.
  function(crt16_build_tool target)
  endfunction()

  # The programs do little, so loading and relocating the shared C++ runtime
  # would be most of an array program's run; linking it in makes them start
  # about as fast as a C program.  Off under the sanitizers, which want the
  # shared runtime.
  option(CRT16_STATIC_CXX_RUNTIME "Link the C++ runtime into the programs" ON)
  # Packed relative relocations need a linker that makes them (binutils
  # 2.38) and a C library that applies them (glibc 2.36).
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" CRT16_PACK_RELATIVE_RELOCS)
  # The hot code's placement (scripts/hot-text.py) is a script inserted
  # into the linker's own, which GNU ld and lld take and gold does not.
  set(CRT16_HOT_TEXT_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/hot-text.ld)
  check_linker_flag(CXX "-Wl,-T,${CRT16_HOT_TEXT_SCRIPT}" CRT16_HOT_TEXT)
endif()

# crt16_program(NAME SOURCE [SUMMARY TEXT] LIBRARY...) builds one of the
# programs (CRT16_PROGRAMS) from its single source file, with code page 866
# literals and the console's start-up step:
#   on Linux   bin/NAME, installed, and SOURCE installed as NAME.cpp
#              in CRT16_EXAMPLES_DIR;
#   on Windows NAME.exe with everything linked in (the C++ runtime and the
#              thread library too), so that it needs no DLL beyond Windows'
#              own and runs unzipped from anywhere;
#   in a browser  NAME.js and NAME.wasm in the site (crt16_web_program).
# A program that links the graphics layer is marked CRT16_GRAPHICS; the
# others are the text programs (crt16_text_programs).  SUMMARY, what the
# program does in a line, is its CRT16_SUMMARY (the page's menu shows it).
function(crt16_program name source)
  cmake_parse_arguments(PARSE_ARGV 2 ARG "" "SUMMARY" "")
  set(libraries ${ARG_UNPARSED_ARGUMENTS})
  if(EMSCRIPTEN)
    crt16_web_program(${name} ${source} DIRECTORY ${CRT16_WEB_DIR} LIBS ${libraries})
  elseif(WIN32)
    add_executable(${name} ${source})
    target_compile_options(${name} PRIVATE -fexec-charset=CP866)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections
                        $<$<NOT:$<CONFIG:Debug>>:-s>)
    # The start-up step first: the libraries it brings in then come before
    # the program's own, which the Windows linker, resolving archives in
    # order, needs (the console core before the generator it calls).
    target_link_libraries(${name} PRIVATE crt16_console_start ${libraries} crt16_warnings)
    crt16_source_dated(${name})
  else()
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
    # Relative relocations packed (DT_RELR): the loader reads a few hundred
    # bytes of bitmaps instead of 24 bytes for each of some 700 pointers,
    # which is fewer pages of the program touched and less work before main.
    if(CRT16_PACK_RELATIVE_RELOCS)
      target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
    # The code the programs run in their usual runs, together at the start
    # of their code (scripts/hot-text.py): the kernel maps code 64 KiB at a
    # time around each page touched, so code spread out is resident whole.
    if(CRT16_HOT_TEXT)
      target_link_options(${name} PRIVATE -Wl,-T,${CRT16_HOT_TEXT_SCRIPT})
      set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${CRT16_HOT_TEXT_SCRIPT})
    endif()
    target_link_libraries(${name} PRIVATE ${libraries} crt16_console_start crt16_warnings)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    install(FILES ${source} DESTINATION ${CRT16_EXAMPLES_DIR} RENAME ${name}.cpp)
  endif()
  if("crt16::graphics" IN_LIST libraries)
    set_target_properties(${name} PROPERTIES CRT16_GRAPHICS ON)
  else()
    set_target_properties(${name} PROPERTIES CRT16_GRAPHICS OFF)
  endif()
  set_target_properties(${name} PROPERTIES CRT16_SUMMARY "${ARG_SUMMARY}")
endfunction()

# crt16_text_programs(VAR) sets VAR to the programs of CRT16_PROGRAMS that
# do not draw (CRT16_GRAPHICS off): those that write text alone, which the
# tests run with a generator of their own.
function(crt16_text_programs var)
  set(text "")
  foreach(program IN LISTS CRT16_PROGRAMS)
    get_target_property(graphics ${program} CRT16_GRAPHICS)
    if(NOT graphics)
      list(APPEND text ${program})
    endif()
  endforeach()
  set(${var} ${text} PARENT_SCOPE)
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
