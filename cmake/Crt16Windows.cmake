# The Windows build: the programs as native Windows programs, cross-compiled
# with mingw-w64 from the same sources as on Linux (preset windows, toolchain
# cmake/windows-toolchain.cmake).  Included from Crt16Options.cmake.

# The build-time tools are Windows programs: they run under wine, in a
# prefix of this build's own.
set(CRT16_WINEPREFIX ${PROJECT_BINARY_DIR}/wine CACHE PATH "The wine prefix the build's tools run in")
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${CRT16_WINEPREFIX})

# windows.h without the rarely used parts (it then leaves out winsock),
# with the calls of Windows 7 and later, and no min/max macros.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)

# crt16_build_tool(TARGET): a tool that runs during the build, as every
# program here, statically linked so that wine needs no DLL beside it.
function(crt16_build_tool target)
  target_link_options(${target} PRIVATE -static)
endfunction()

# Unlike clang, mingw-w64's GCC re-encodes literals to code page 866 as the
# native GCC does.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_FLAGS "-fexec-charset=CP866")
check_cxx_source_compiles([=[
static_assert(static_cast<unsigned char>("Ж"[0]) == 0x86, "not code page 866");
int main() { return 0; }
]=] CRT16_HAVE_CP866_LITERALS)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT CRT16_HAVE_CP866_LITERALS)
  message(FATAL_ERROR "The mingw-w64 C++ compiler does not accept -fexec-charset=CP866.")
endif()

# crt16_program(NAME SOURCE ...) builds NAME.exe: code page 866 literals,
# the console's start-up step, and everything linked in (the C++ runtime
# and the thread library too), so that the program needs no DLL beyond
# Windows' own and runs unzipped from anywhere.
function(crt16_program name source)
  add_executable(${name} ${source})
  target_compile_options(${name} PRIVATE -fexec-charset=CP866)
  target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--gc-sections
                      $<$<NOT:$<CONFIG:Debug>>:-s>)
  # The start-up step first: the libraries it brings in then come before
  # the program's own, which the Windows linker, resolving archives in
  # order, needs (the console core before the generator it calls).
  target_link_libraries(${name} PRIVATE crt16_console_start ${ARGN} crt16_warnings)
endfunction()
