#!/bin/sh
# Prints the README's recipe for extracting a whole collection: the first sh
# block of its section "Extracting a whole collection". The test and the
# benchmark run the recipe from here, so they always run what the README
# shows. Fails when the block is not there.
#
# Usage: scripts/collection-recipe.sh [README.md]
set -eu
readme=${1:-"$(dirname "$0")/../README.md"}
awk '/^## Extracting a whole collection/ { section = 1; next }
     section && /^## / { exit }
     section && /^```sh$/ { block = 1; next }
     block && /^```$/ { found = 1; exit }
     block { print }
     END { if (!found) { print "no sh block in the README'"'"'s collection section" > "/dev/stderr"; exit 1 } }' "$readme"
