#!/usr/bin/env bash
# Runs a README's recipe for a whole collection exactly as that README shows
# it, on a folder of images with awkward names, and checks that every image
# got a directory of its own holding what d88extract writes for it alone.
#
# Usage: collection_recipe_test.sh D88EXTRACT MAKE_SAMPLE_DISK README.md
set -euo pipefail

tool=$1
make_sample_disk=$2
readme=$3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

sh "$(dirname "$0")/../scripts/collection-recipe.sh" "$readme" >"$tmp/recipe.sh"

# The recipe calls d88extract from PATH.
mkdir "$tmp/bin"
ln -s "$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")" "$tmp/bin/d88extract"
export PATH="$tmp/bin:$PATH"

# Two different images, so that output that lands in the wrong directory
# shows: the sample disk, and the same disk cut short in its fourth track,
# so that its two files that reach that far cannot be read.
"$make_sample_disk" "$tmp/whole.d88"
head -c 26000 "$tmp/whole.d88" >"$tmp/short.d88"

# What d88extract writes for each of them, run by hand.
for kind in whole short; do
  mkdir -p "$tmp/expected/$kind"
  (cd "$tmp/expected/$kind" && d88extract "../../$kind.d88" >log.txt 2>&1)
done
if diff -r "$tmp/expected/whole" "$tmp/expected/short" >/dev/null; then
  fail "the cut-short image extracts like the whole one"
fi

# Image name, the directory the recipe makes for it, and which image it is.
cases=(
  "disk one.d88|disk one|whole"
  "it's \"quoted\".d88|it's \"quoted\"|short"
  "-n.d88|-n|whole"
  $'two\nlines.d88|two\nlines|whole'
  $'tab\there $HOME *.D88|tab\there $HOME *|whole'
  "plain.d88|plain|short"
  ".d88|.d88.dir|short"
)

# Besides the images, a file that is no image, and an image whose directory
# cannot be made because a plain file has its name: the recipe names that
# image, backslash and all, goes on with the others and ends with xargs's
# status for a failed command.
mkdir "$tmp/images"
clash='clash \c'
: >"$tmp/images/notes.txt"
: >"$tmp/images/$clash"
cp "$tmp/whole.d88" "$tmp/images/$clash.d88"
expected_entries=("notes.txt" "$clash" "$clash.d88")
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' image dir kind < <(printf '%s\0' "$c") || true
  cp "$tmp/$kind.d88" "$tmp/images/$image"
  expected_entries+=("$image" "$dir")
done

status=0
(cd "$tmp/images" && sh "$tmp/recipe.sh") 2>"$tmp/stderr" || status=$?
[ "$status" -eq 123 ] || fail "the recipe ended with status $status, not 123"
if [ "$(grep '^failed: ' "$tmp/stderr")" != "failed: ./$clash.d88" ]; then
  cat "$tmp/stderr" >&2
  fail "the recipe does not name the clashing image alone as failed"
fi

# Nothing but the images, their directories and the other files: a name split
# at a blank or a newline would leave directories of its pieces.
if ! cmp -s <(printf '%s\0' "${expected_entries[@]}" | sort -z) \
  <(cd "$tmp/images" && find . -mindepth 1 -maxdepth 1 -printf '%P\0' | sort -z); then
  echo "entries in the folder:" >&2
  (cd "$tmp/images" && find . -mindepth 1 -maxdepth 1 -printf '  %P\n') >&2
  fail "the folder holds other entries than the images and one directory each"
fi

for c in "${cases[@]}"; do
  IFS='|' read -r -d '' image dir kind < <(printf '%s\0' "$c") || true
  diff -r "$tmp/expected/$kind" "$tmp/images/$dir" >&2 ||
    fail "the directory of '$image' differs from extracting it alone"
done
echo "${#cases[@]} images extracted, each into its own directory"
