#!/usr/bin/env bash
# Serves the browser build's site on 127.0.0.1, and says where to open it:
# each file as a static host serves it, its compressed copy (FILE.br,
# FILE.gz) in its place to a browser that takes one (scripts/serve.py).
#   scripts/serve.sh SITE [PORT]      (PORT 0: a free one)
set -euo pipefail
site=${1:?usage: scripts/serve.sh SITE [PORT]}
port=${2:-8000}
[[ -f $site/index.html ]] || { echo "crt16: no site in $site: make web builds it" >&2; exit 2; }
exec python3 "$(dirname "$0")/serve.py" "$site" "$port"
