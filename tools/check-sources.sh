#!/bin/sh
# Checks the tracked sources as they are, before anything is built: every C
# and C++ file is as clang-format (the root .clang-format) would write it, and
# every shell script passes shellcheck down to its "info" findings (quoting,
# A && B || C, ls parsed as a list of names). Its "style" findings are
# matters of taste and are not held against a script. A finding that is no
# fault is silenced where it stands, with its reason:
#   # shellcheck disable=SC2086 # a list of package names, split on purpose
# Run from anywhere in a checkout; exits 1 with the findings when any.
set -eu
cd "$(dirname "$0")/.."
for tool in clang-format shellcheck; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "check-sources: no $tool on the PATH (tools/install-deps.sh installs it)" >&2
        exit 1
    }
done
status=0

git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.h' '*.hpp' | xargs -0 -r clang-format --dry-run --Werror || {
    echo "check-sources: the files above are not as clang-format writes them (clang-format -i FILE)" >&2
    status=1
}

# Shell scripts: the .sh files, and the tracked files that begin with a
# shell's #! line (tools/libseek, .ci/run, ...).
scripts=$(mktemp)
trap 'rm -f "$scripts"' EXIT
git ls-files | while IFS= read -r file; do
    case $file in
    *.sh) printf '%s\n' "$file" ;;
    *)
        if [ -f "$file" ] && head -n 1 "$file" | grep -Eq '^#! ?(/usr)?/bin/(env )?(ba|da)?sh( |$)'; then
            printf '%s\n' "$file"
        fi
        ;;
    esac
done >"$scripts"
if [ ! -s "$scripts" ]; then
    echo "check-sources: found no shell script to check" >&2
    status=1
fi
tr '\n' '\0' <"$scripts" | xargs -0 -r shellcheck --severity=info || {
    echo "check-sources: shellcheck's findings above" >&2
    status=1
}
exit $status
