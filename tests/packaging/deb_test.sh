#!/usr/bin/env bash
# Builds the Debian package from a finished build into a temporary folder and checks it unpacked
# (scripts/check-package; lintian is left to scripts/package, being slow).
# Usage: tests/packaging/deb_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "${1:?usage: deb_test.sh BUILD_DIR}")
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >/dev/null 2>&1 || { echo "cpack failed" >&2; exit 1; }
"$(dirname "$0")/../../scripts/check-package" "$out"/jivelantern_*.deb
