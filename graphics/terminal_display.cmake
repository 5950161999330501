# The terminal display: draws the screen inside the terminal.
#   crt16_terminal_encode     the pictures and the choice of protocol, pure
#                             (libpng only), for the module, tests and
#                             measurements
#   crt16_terminal_facts      what the environment says about the terminal
#                             (with chafa, when found)
#   crt16-terminal.so         the display itself, loaded when chosen
#   crt16_display_terminal    its kind, linked into the graphics library
#                             (objects rather than an archive of its own, so
#                             they sit in the graphics library's archive
#                             beside open_module_display, which they call)
#
# chafa (its terminal database) is used where the build finds it.  Without
# it the display still draws kitty, sixel, iTerm2 and text art, but knows
# the terminal only from TERM, TERM_PROGRAM, COLORTERM and the
# device-attributes answer.
option(CRT16_CHAFA "Use chafa's terminal database in the terminal display" ON)
set(terminal_facts terminal_facts_plain.cpp)
set(terminal_libs "")
set(CHAFA_FOUND OFF)
if(CRT16_CHAFA)
  find_package(PkgConfig)
  if(PkgConfig_FOUND)
    pkg_check_modules(CHAFA IMPORTED_TARGET chafa)
  endif()
  if(CHAFA_FOUND)
    set(terminal_facts terminal_facts_chafa.cpp)
    set(terminal_libs PkgConfig::CHAFA)
    message(STATUS "crt16 terminal display: kitty, sixel, iTerm2, text art; "
                   "terminals known from chafa ${CHAFA_VERSION}'s database and the device attributes")
  else()
    message(STATUS "crt16 terminal display: chafa not found (libchafa-dev, libglib2.0-dev); "
                   "left out: its terminal database (foot, mlterm, WezTerm, Konsole are then known "
                   "only by the device attributes)")
  endif()
else()
  message(STATUS "crt16 terminal display: CRT16_CHAFA=OFF; left out: chafa's terminal database")
endif()

add_library(crt16_terminal_encode STATIC
  terminal_choice.cpp terminal_frame.cpp terminal_images.cpp terminal_scale.cpp
  terminal_text_art.cpp)
target_include_directories(crt16_terminal_encode PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(crt16_terminal_encode PUBLIC crt16_png_encode PRIVATE crt16_warnings)

add_library(crt16_terminal_facts STATIC ${terminal_facts})
target_include_directories(crt16_terminal_facts PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(crt16_terminal_facts PUBLIC crt16_terminal_encode ${terminal_libs}
  PRIVATE crt16_warnings)
set_property(GLOBAL PROPERTY crt16_terminal_database ${CHAFA_FOUND})

crt16_display_module(terminal SOURCES terminal_module.cpp LIBS crt16_terminal_facts)

add_library(crt16_display_terminal OBJECT terminal_display.cpp)
target_include_directories(crt16_display_terminal PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(crt16_display_terminal PRIVATE crt16_warnings)
# Whatever links the kind (the programs) gets the module built beside it.
add_dependencies(crt16_display_terminal crt16_display_terminal_module)
crt16_display(terminal crt16_display_terminal)
