#!/usr/bin/env bash
# Checks that the Debian package and the Windows zip are reproducible: builds
# both from two fresh clones of one commit, in directories of different names
# and at different times, with a different umask, time zone and locale (and,
# when run as root, as another user), and compares the results byte for byte. SOURCE_DATE_EPOCH is left unset, so
# both builds take it from the commit.
#
# Usage: scripts/check-reproducible.sh [COMMIT]     (default: HEAD)
# Exits non-zero when a package differs, after showing where: with diffoscope
# when it is installed, else with the differing bytes and the two listings.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh reproducible package windows-package
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
maintainer=${MAINTAINER:-Reproducibility Check <reproducible@example.org>}
repo=$PWD
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset SOURCE_DATE_EPOCH

# build DIR UMASK TZ LOCALE [USER]: a clone of the commit in DIR, its .deb
# and zip, built by USER when given.
build() {
  local dir=$1 as=()
  echo "== building $commit in $dir${5:+ as $5}"
  git clone -q --no-checkout "$repo" "$dir"
  if [ -n "${5:-}" ]; then
    chown -R "$5" "$dir"
    as=(runuser -u "$5" --)
  fi
  (
    umask "$2"
    export TZ=$3 LC_ALL=$4
    cd "$dir"
    "${as[@]}" git checkout -q "$commit"
    "${as[@]}" make package MAINTAINER="$maintainer"
    "${as[@]}" make package-windows
  ) >"$dir.log" 2>&1 || { tail -n 30 "$dir.log"; echo "build in $dir failed" >&2; exit 1; }
}

build "$work/a" 022 UTC C
# Every file time of the second build is at least two seconds later.
sleep 2
# Run as root, the second build is made by another user, who could not
# install anything: the first build installed all it needs.
other_user=
if [ "$(id -u)" -eq 0 ] && command -v runuser >/dev/null && id nobody >/dev/null 2>&1; then
  other_user=nobody
  chmod 755 "$work"
fi
build "$work/second-clone" 002 Asia/Tokyo C.UTF-8 $other_user

# The listing of a package, for the report of a difference.
listing() {
  case $1 in
    *.deb) dpkg-deb -c "$1" && dpkg-deb -I "$1" ;;
    *) cmake -E tar tvf "$1" ;;
  esac
}

status=0
for pattern in 'build/d88extract_*.deb' 'build-win64/d88extract-*-win64.zip'; do
  first=$(compgen -G "$work/a/$pattern")
  second=$(compgen -G "$work/second-clone/$pattern")
  name=$(basename "$first")
  if cmp -s "$first" "$second"; then
    echo "reproducible: $name  sha256 $(sha256sum <"$first" | cut -d' ' -f1)"
    continue
  fi
  status=1
  echo "NOT REPRODUCIBLE: $name"
  sha256sum "$first" "$second"
  if command -v diffoscope >/dev/null; then
    diffoscope "$first" "$second" || true
  else
    echo "-- first differing bytes (offset, octal values; install diffoscope for more):"
    cmp -l "$first" "$second" | head -n 20 || true
    echo "-- listings, first build against second:"
    diff -u <(listing "$first" 2>&1) <(listing "$second" 2>&1) || true
  fi
done
exit $status
