#!/bin/sh
# Prints the README's recipe for extracting a whole collection: the first sh
# block of its section "Extracting a whole collection".
#
# Usage: scripts/collection-recipe.sh [README.md]
set -eu
exec sh "$(dirname "$0")/readme-recipe.sh" "Extracting a whole collection" "$@"
