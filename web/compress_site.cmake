# Writes beside each file of the site its copies compressed with gzip
# (FILE.gz) and brotli (FILE.br), at their best, for a server to send in
# its place with Content-Encoding.  A copy is written again only when its
# file is newer, and a copy whose file is gone is removed.  Run with
# cmake -P:
#   -DSITE=DIR -DGZIP=gzip -DBROTLI=brotli
file(GLOB files RELATIVE ${SITE} ${SITE}/*)
foreach(file IN LISTS files)
  if(IS_DIRECTORY ${SITE}/${file})
    continue()
  endif()
  if(file MATCHES "^(.*)\\.(gz|br)$")
    if(NOT EXISTS ${SITE}/${CMAKE_MATCH_1})
      file(REMOVE ${SITE}/${file})
    endif()
    continue()
  endif()
  # -n: no name or time in the gzip header, so the same file gives the
  # same bytes.
  foreach(kind "gz;${GZIP};-9;-n;-c" "br;${BROTLI};-q;11;-c")
    list(POP_FRONT kind suffix)
    set(copy ${SITE}/${file}.${suffix})
    if(NOT ${SITE}/${file} IS_NEWER_THAN ${copy})
      continue()
    endif()
    execute_process(COMMAND ${kind} INPUT_FILE ${SITE}/${file} OUTPUT_FILE ${copy}.part
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      file(REMOVE ${copy}.part)
      message(FATAL_ERROR "${kind} could not compress ${SITE}/${file}: ${status}")
    endif()
    file(RENAME ${copy}.part ${copy})
  endforeach()
endforeach()
