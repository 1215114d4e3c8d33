#!/usr/bin/env bash
# Builds the Debian package from a build of the programs alone (no tests,
# no benchmarks) in build-package/ (or $TALLYSCOPE_PACKAGE_BUILD_DIR), and
# runs lintian on it when lintian is installed. Prints the package's path.
#   scripts/package.sh            then: sudo apt-get install ./build-package/tallyscope_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLYSCOPE_PACKAGE_BUILD_DIR:-$root/build-package}
TALLYSCOPE_BUILD_DIR=$build "$root/scripts/build.sh" -DBUILD_TESTING=OFF \
  -DTALLYSCOPE_BUILD_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
command -v dpkg-shlibdeps >/dev/null || { echo "package.sh: dpkg-shlibdeps is missing (dpkg-dev)" >&2; exit 1; }
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls -t "$build"/tallyscope_*.deb | head -n 1)
if command -v lintian >/dev/null; then
  lintian --pedantic "$package" || true
fi
echo "$package"
