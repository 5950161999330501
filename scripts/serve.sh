#!/usr/bin/env bash
# Serves the browser build's site on 127.0.0.1, and says where to open it.
#   scripts/serve.sh SITE [PORT]
set -euo pipefail
site=${1:?usage: scripts/serve.sh SITE [PORT]}
port=${2:-8000}
[[ -f $site/index.html ]] || { echo "crt16: no site in $site: make web builds it" >&2; exit 2; }
echo "crt16: serving $site at http://127.0.0.1:$port/ (Ctrl-C stops)"
exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
