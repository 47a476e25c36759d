#!/usr/bin/env bash
# Memory of the running program: its resident size with the sample database (36 assets, what
# Qt and the windows cost) and with N generated assets (default 1,000,000). The difference is
# what the large asset table costs. Run by hand after a release build:
#   bench/program/memory.sh [build dir] [N]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${1:-$root/build/release}"
n="${2:-1000000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

measure() {
  local dir="$1"
  cp "$build/bin/ledgerdesk" "$dir/"
  (cd "$dir" && LEDGERDESK_ENGINE_CONFIG="$work/none.cfg" QT_QPA_PLATFORM=offscreen \
    exec ./ledgerdesk >/dev/null 2>&1) &
  local pid=$!
  sleep 5
  awk '/VmHWM|RssAnon|RssFile/ {printf "%s %s kB  ", $1, $2} END {print ""}' "/proc/$pid/status"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

mkdir "$work/sample" "$work/large"
"$build/tools/dbftool/dbftool" sample "$work/sample" >/dev/null
"$build/tools/dbftool/dbftool" gen "$n" "$work/large" >/dev/null
echo "sample database:   $(measure "$work/sample")"
echo "$n assets: $(measure "$work/large")"
