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

# The same programs from the same source, wherever and whenever they are
# built: the time stamp mingw-w64's linker writes into each program (and so
# its checksum) is the source's time, scripts/source-date-epoch.sh, not the
# clock's.  That time is kept in a file, rewritten only when it moves, on
# which the programs' links and the zip depend.
set(CRT16_SOURCE_DATE_FILE ${PROJECT_BINARY_DIR}/source-date-epoch)
add_custom_target(crt16_source_date
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/source-date-epoch.sh ${CRT16_SOURCE_DATE_FILE}
  BYPRODUCTS ${CRT16_SOURCE_DATE_FILE}
  VERBATIM)

# crt16_source_dated(TARGET): TARGET is linked with the source's time.
function(crt16_source_dated target)
  add_dependencies(${target} crt16_source_date)
  set_target_properties(${target} PROPERTIES
    CXX_LINKER_LAUNCHER ${PROJECT_SOURCE_DIR}/scripts/with-source-date.sh
    LINK_DEPENDS ${CRT16_SOURCE_DATE_FILE})
endfunction()
