# The version is set once, in project() of the top CMakeLists.txt; its date is
# the date of its section in CHANGELOG.md ("## [1.1.0] - 2027-01-04"), which
# the manual pages, the Windows README and the page show beside it.  A
# version without its section stops the configure, so that the two cannot
# drift apart.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md crt16_release_heading
     REGEX "^## \\[${PROJECT_VERSION}\\] - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
if(NOT crt16_release_heading)
  message(FATAL_ERROR
    "CHANGELOG.md has no section for version ${PROJECT_VERSION} (a line \"## [${PROJECT_VERSION}] - YYYY-MM-DD\"): "
    "add it, or set the version in CMakeLists.txt's project() to the newest release there")
endif()
string(REGEX REPLACE "^.* - " "" CRT16_RELEASE_DATE "${crt16_release_heading}")
unset(crt16_release_heading)
