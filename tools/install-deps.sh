#!/bin/sh
# Installs the Debian packages that building Tovamar needs ("build"),
# building it and running every test ("test"), or building its Debian
# package ("package": dpkg-dev, and file, which CPack's DEB generator runs),
# where they are missing, on
# Debian and its kin: as root, or through sudo. Elsewhere it says which
# packages to get and leaves the rest to the build.
set -eu
case "${1:-}" in
  build) packages="cmake make g++" ;;
  test) packages="cmake make g++ libgtest-dev python3 srecord mandoc e2fsprogs" ;;
  package) packages="cmake make g++ dpkg-dev file" ;;
  *) echo "usage: $0 build|test|package" >&2; exit 2 ;;
esac
if ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
  echo "$0: no apt-get here; install the equivalents of: $packages" >&2
  exit 0
fi
missing=""
for package in $packages; do
  dpkg -s "$package" >/dev/null 2>&1 || missing="$missing $package"
done
[ -n "$missing" ] || exit 0
if [ "$(id -u)" -eq 0 ]; then
  as_root=""
elif command -v sudo >/dev/null 2>&1; then
  as_root="sudo"
else
  echo "$0: these packages are missing, and installing them needs root:$missing" >&2
  exit 1
fi
echo "$0: installing$missing"
$as_root apt-get update
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
