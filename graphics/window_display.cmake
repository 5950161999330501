# The window display: the screen in a desktop window through SDL2.
#   crt16_display_window         its kind, linked into every program; no SDL
#   crt16_display_window_module  the display itself, crt16-window.so, loaded
#                                only when the window is chosen
# SDL2 and Xlib come from pkg-config (libsdl2-dev pulls in libx11-dev).
# Without them the build goes on with the other displays.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(SDL2 QUIET IMPORTED_TARGET sdl2)
  pkg_check_modules(X11 QUIET IMPORTED_TARGET x11)
endif()
if(NOT SDL2_FOUND OR NOT X11_FOUND)
  message(STATUS "crt16: SDL2 and Xlib (pkg-config sdl2, x11) not found, the window display is left out")
  return()
endif()
message(STATUS "crt16: the window display uses SDL2 ${SDL2_VERSION}")

crt16_display_module(window SOURCES window_module.cpp window_x11.cpp
  LIBS PkgConfig::SDL2 PkgConfig::X11)

# An object library rather than a static one: its object goes into the
# graphics library's own archive, beside open_module_display, which it
# calls; as an archive of its own it would come after the graphics library
# on the link line and leave that call unresolved.
add_library(crt16_display_window OBJECT window_display.cpp)
target_include_directories(crt16_display_window PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(crt16_display_window PRIVATE crt16_warnings)
# Whatever links the kind gets a module to load.
add_dependencies(crt16_display_window crt16_display_window_module)
crt16_display(window crt16_display_window)
