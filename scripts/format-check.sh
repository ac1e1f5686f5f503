#!/usr/bin/env bash
# Checks that the C++ files a change touches are formatted as .clang-format
# says. The change is what differs between BASE (default: the commit before
# HEAD) and the working tree; files it deletes are skipped.
#   scripts/format-check.sh [BASE]
# Prints the files that are not formatted and how clang-format would change
# them, and exits 1 then; 0 when all are formatted or none was touched.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
base="${1:-HEAD~1}"
cd "$root"
if ! git rev-parse --verify -q "$base^{commit}" >/dev/null; then
  echo "format check: there is no $base to compare with (a shallow clone?); skipped"
  exit 0
fi

files=()
while IFS= read -r file; do
  case "$file" in
    *.cpp | *.h) [ -f "$file" ] && files+=("$file") ;;
  esac
done < <(git diff --name-only "$base" --; git ls-files --others --exclude-standard)

if [ "${#files[@]}" -eq 0 ]; then
  echo "format check: no C++ file changed since $base"
  exit 0
fi
unformatted=0
for file in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "not formatted: $file"
    clang-format "$file" | diff -u "$file" - | head -n 40 || true
    unformatted=1
  fi
done
if [ "$unformatted" -eq 0 ]; then
  echo "format check: ${#files[@]} changed C++ files are formatted"
fi
exit "$unformatted"
