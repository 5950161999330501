#!/bin/sh
# Runs a command with SOURCE_DATE_EPOCH set to the source's time
# (scripts/source-date-epoch.sh) when it is not set already: the Windows
# build links each program this way, so that mingw-w64's linker writes that
# time, not the clock's, as the program's PE time stamp.
#   scripts/with-source-date.sh COMMAND [ARGUMENT...]
SOURCE_DATE_EPOCH=$("$(dirname "$0")/source-date-epoch.sh") || exit 1
export SOURCE_DATE_EPOCH
exec "$@"
