#!/usr/bin/env bash
# Every C++ source and header of src/, tests/ and bench/ is as clang-format leaves it (with the
# project's .clang-format), so that a change's diff holds what it changes and nothing of layout.
set -uo pipefail
top="$1"
cd "$top" || exit 1
format=$(command -v clang-format-14 || command -v clang-format) ||
    { echo "FAIL: clang-format is not installed (scripts/ensure-deps installs it)"; exit 1; }
status=0
while IFS= read -r source; do
    if ! "$format" --style=file "$source" | cmp -s - "$source"; then
        echo "FAIL: $source is not formatted; run: $format -i $source"
        status=1
    fi
done < <(find src tests bench \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
exit $status
