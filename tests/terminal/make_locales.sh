#!/bin/sh
# Makes the locales the terminal tests run rootplot in, with localedef, in
# DIR (for LOCPATH=DIR), so the tests need no locale installed on the
# machine.  Where localedef or the locale sources are missing, DIR/unavailable
# says so and the tests that need the locales are skipped.
#   tests/terminal/make_locales.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
rm -f "$dir/unavailable"
if ! command -v localedef >/dev/null 2>&1; then
  echo "localedef is not installed (Debian package libc-bin)" >"$dir/unavailable"
  exit 0
fi
if [ ! -e /usr/share/i18n/locales/ru_RU ]; then
  echo "the locale sources are not installed (Debian package locales)" >"$dir/unavailable"
  exit 0
fi
for charset in UTF-8 KOI8-R CP1251 ISO-8859-5 IBM866; do
  locale=$dir/ru_RU.$charset
  [ -e "$locale/LC_CTYPE" ] && continue
  # -c: written even with the warnings some charsets give; checked below.
  localedef -c -i ru_RU -f "$charset" "$locale" >/dev/null 2>&1 || true
  if [ ! -e "$locale/LC_CTYPE" ]; then
    echo "localedef could not make ru_RU.$charset in $dir" >&2
    exit 1
  fi
done
