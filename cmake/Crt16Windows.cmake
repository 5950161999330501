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
