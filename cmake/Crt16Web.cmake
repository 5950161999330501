# The browser build: the programs as WebAssembly for the page (web/), made
# with emscripten from the same sources as on Linux.  Included from
# Crt16Options.cmake when the toolchain is emscripten's (preset web).

# em++ runs node tools that need Debian's node modules (acorn).
if(NOT "$ENV{NODE_PATH}" MATCHES "/usr/share/nodejs")
  message(FATAL_ERROR
    "The browser build needs NODE_PATH=/usr/share/nodejs while it configures and "
    "builds, where em++ finds Debian's node modules; use `make web`, or the "
    "presets web and web-ci, which set it.")
endif()

# clang cannot re-encode literals to code page 866 as GCC does, so each
# program's source is converted to code page 866 with iconv at build time and
# compiled as it then stands: its literals are then the same bytes as on
# Linux, and its comments are of no concern to the compiler.
find_program(CRT16_ICONV iconv REQUIRED)

# Optimised across the layers at link time, which keeps each program's .js
# and .wasm well under 64 KiB with gzip (the preset gives -O2).
# Hidden visibility and whole-program vtables let link-time optimisation
# make a virtual call direct where the program holds one implementation:
# the web display is the only Display and the only KeySource, so drawn()
# and pump() are called directly.  Asyncify (console/CMakeLists.txt) can
# then take indirect calls as never sleeping, and instruments only the
# direct paths to the two sleeps, getch's and drawn()'s.
add_compile_options(-flto -fwhole-program-vtables -fvisibility=hidden)
add_link_options(-flto -fwhole-program-vtables)

# crt16_build_tool(TARGET) makes TARGET a tool that runs during the build:
# under node (CMake runs it through the toolchain's emulator), with the
# machine's own file system, its WebAssembly compiled before it starts
# (node 20's fetch cannot load a file path), and exceptions caught.
function(crt16_build_tool target)
  target_compile_options(${target} PRIVATE -fexceptions)
  target_link_options(${target} PRIVATE -fexceptions -sENVIRONMENT=node -sNODERAWFS=1
                      -sWASM_ASYNC_COMPILATION=0)
endfunction()

# crt16_web_program(TARGET SOURCE [NAME NAME] DIRECTORY DIR LIBS ...) builds
# DIR/NAME.js and DIR/NAME.wasm (NAME is TARGET unless given) from SOURCE: a
# factory, window.crt16_NAME, that starts a fresh instance of the program
# each time the page calls it (web/runs.js).  What the console and the
# display need at link time comes with their libraries.
function(crt16_web_program target source)
  cmake_parse_arguments(ARG "" "NAME;DIRECTORY" "LIBS" ${ARGN})
  if(NOT ARG_NAME)
    set(ARG_NAME ${target})
  endif()
  get_filename_component(source_path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  set(converted ${CMAKE_CURRENT_BINARY_DIR}/cp866/${target}.cpp)
  add_custom_command(OUTPUT ${converted}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/cp866
    COMMAND ${CRT16_ICONV} -f UTF-8 -t CP866 -o ${converted} ${source_path}
    DEPENDS ${source_path}
    COMMENT "Converting ${source} to code page 866"
    VERBATIM)
  add_executable(${target} ${converted})
  # The converted file keeps its includes relative to the tree.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  # Code page 866 bytes are not UTF-8, which is all clang would warn about.
  target_compile_options(${target} PRIVATE -Wno-invalid-source-encoding)
  target_link_options(${target} PRIVATE
    -sMODULARIZE=1 -sEXPORT_NAME=crt16_${ARG_NAME} -sENVIRONMENT=web
    # A small allocator: the programs allocate little.  -O3 at link time
    # lets binaryen and the JavaScript optimiser make both files smaller,
    # which the page loads and compiles sooner.
    -sMALLOC=emmalloc -O3
    # No file system: the page is the program's terminal (console/
    # console_web.js) and hands a program using graphics the site's driver
    # file itself (graphics/driver_file_web.pre.js), so the runtime starts
    # without making one.
    -sFILESYSTEM=0)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} crt16_warnings)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${ARG_NAME}
                        RUNTIME_OUTPUT_DIRECTORY ${ARG_DIRECTORY})
endfunction()
