# Writes the site's service worker (sw.js) from its template: the list of
# the site's files and a version made from their contents, so that every
# build whose files differ has a worker of its own.  Run with cmake -P:
#   -DSITE=DIR -DTEMPLATE=sw.js.in -DOUTPUT=DIR/sw.js
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files sw.js)
# The compressed copies of the files are the same files to the browser.
list(FILTER files EXCLUDE REGEX "\\.(gz|br)$")
list(SORT files)
set(sums "")
set(quoted "")
foreach(file IN LISTS files)
  if(IS_DIRECTORY ${SITE}/${file})
    continue()
  endif()
  file(SHA256 ${SITE}/${file} sum)
  string(APPEND sums "${file} ${sum}\n")
  list(APPEND quoted "'${file}'")
endforeach()
string(SHA256 version "${sums}")
string(SUBSTRING ${version} 0 16 CRT16_SITE_VERSION)
list(JOIN quoted ", " CRT16_SITE_FILES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
