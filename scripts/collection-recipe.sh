#!/bin/sh
# Prints a README's recipe for extracting a whole collection: the sh block
# after its marker `<!-- recipe: collection -->`.
#
# Usage: scripts/collection-recipe.sh [README.md]
set -eu
exec sh "$(dirname "$0")/readme-recipe.sh" collection "$@"
