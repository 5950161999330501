# Manual pages and the Debian package.
file(GLOB crt16_man1 ${PROJECT_SOURCE_DIR}/man/*.1)
file(GLOB crt16_man7 ${PROJECT_SOURCE_DIR}/man/*.7)
install(FILES ${crt16_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${crt16_man7} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME crt16)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Four small programs from the 16-colour text console days")
set(CPACK_PACKAGE_DESCRIPTION
  "extremaswap, arrayflip and signsplit fill an array with random numbers,\n\
transform it and print it; rootplot draws y = sqrt(x) on a 640x480,\n\
16-colour screen shown in a window, in the terminal, or written as a PNG.")
set(CPACK_PACKAGE_CONTACT "crt16 developers <crt16@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Depends: computed by dpkg-shlibdeps from what the programs and display
# modules link.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The paths compiled into the programs (the data and module directories)
# follow the install prefix, so the package keeps it: the "package" preset
# configures with /usr.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
include(CPack)
