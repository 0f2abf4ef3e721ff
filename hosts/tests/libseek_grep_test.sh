#!/bin/sh
# libseek_grep_test.sh BUILD_DIR
# libseek search against GNU grep on the same sources: each entry of a
# library is also a file, and every case runs libseek's options and grep's
# (grep -P for libseek -E) and compares what they print and their exit
# status. libseek's lines carry the entry's context label, which grep has not:
# it is taken out before the comparison. grep -c prints the files that have
# no match with a count of 0, libseek leaves those entries out: those lines
# are taken out of grep's.
set -eu
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
libseek=$root/tools/libseek
export LIBSEEK_BUILD="$build"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
status=0
fail() { printf 'libseek_grep_test: %s\n' "$*" >&2; status=1; }

mkdir -p files/app.qxl
cat >files/app.qxl/w_orders <<'EOF'
forward
global type w_orders from w_sheet
end type
end forward

global type w_orders from w_sheet
end type
type variables
long il_total // the total of the orders
string is_title = "Totals amount"
end variables

forward prototypes
public function long of_total ()
end prototypes

public function long of_total ();long ll_sum
/* totals amount are kept
   in il_total */

ll_sum = il_total
return ll_sum
end function

event open;ll_sum = 0
end event
EOF
cat >files/app.qxl/u_totals <<'EOF'
global type u_totals from nonvisualobject
end type
type variables
long il_totalx
string is_name = "TOTAL"
end variables
EOF
cat >files/app.qxl/u_other <<'EOF'
global type u_other from nonvisualobject
end type
EOF
"$libseek" create app.qxl
for entry in w_orders u_totals u_other; do
    case $entry in w_*) extension=win ;; *) extension=uo ;; esac
    cp "files/app.qxl/$entry" "$entry.$extension"
    "$libseek" import app.qxl "$entry" "$entry.$extension"
done

# compare KIND LIBSEEK_ARGUMENTS GREP_ARGUMENTS
# KIND "lines": libseek -h, its label taken out; "names": LIBRARY:ENTRY
# against grep's app.qxl/ENTRY. The arguments are read by the shell.
cases=0
compare() {
    kind=$1 ours=$2 theirs=$3
    cases=$((cases + 1))
    eval "set -- $ours"
    if [ "$kind" = lines ]; then set -- -h "$@"; fi
    libseek_status=0
    "$libseek" search "$@" app.qxl >libseek.out 2>libseek.err || libseek_status=$?
    numbered=no
    for argument in "$@"; do
        case $argument in -n | -*n | --line-number) numbered=yes ;; esac
    done
    eval "set -- $theirs"
    if [ "$kind" = lines ]; then set -- -h "$@"; fi
    grep_status=0
    # The entries' files, in the order libseek lists the entries: by name.
    (cd files && grep "$@" app.qxl/u_other app.qxl/u_totals app.qxl/w_orders) >grep.out 2>grep.err || grep_status=$?
    if [ "$kind" = lines ]; then
        if [ $numbered = yes ]; then
            sed '/^--$/!s/^\([0-9]*[:-]\)[^:-]*[:-]/\1/' libseek.out >libseek.txt
        else
            sed '/^--$/!s/^[^:-]*[:-]//' libseek.out >libseek.txt
        fi
        cp grep.out grep.txt
    else
        cp libseek.out libseek.txt
        sed -e 's|^app\.qxl/|app.qxl:|' -e '/:0$/d' grep.out >grep.txt
    fi
    if ! cmp -s libseek.txt grep.txt; then
        fail "search $ours printed what grep $theirs did not:"
        diff grep.txt libseek.txt >&2 || true
    fi
    [ "$libseek_status" = "$grep_status" ] ||
        fail "search $ours exited $libseek_status, grep $theirs $grep_status"
    [ ! -s libseek.err ] || fail "search $ours said: $(cat libseek.err)"
}

compare lines "total" "total"
compare lines "-i TOTAL" "-i TOTAL"
compare lines "--ignore-case TOTAL" "-i TOTAL"
compare lines "-w total" "-w total"
compare lines "--word-regexp -i total" "-w -i total"
compare lines "-x 'end type'" "-x 'end type'"
compare lines "--line-regexp -i 'END TYPE'" "-x -i 'END TYPE'"
compare lines "-v total" "-v total"
compare lines "--invert-match -n total" "-v -n total"
compare lines "-o total" "-o total"
compare lines "--only-matching -n -i total" "-o -n -i total"
compare lines "-o -C 1 ll_sum" "-o -C 1 ll_sum"
compare lines "-o -n -A 0 -i 'TOTAL'" "-o -n -A 0 -i TOTAL"
compare lines "-F 'll_sum = '" "-F 'll_sum = '"
compare lines "--fixed-strings '(.)'" "-F '(.)'"
compare lines "-e il_total -e is_title" "-e il_total -e is_title"
compare lines "--regexp=il_total --regexp is_title" "-e il_total -e is_title"
compare lines "-n total" "-n total"
compare lines "-m 1 total" "-m 1 total"
compare lines "--max-count=2 -n total" "-m 2 -n total"
compare lines "-m 0 total" "-m 0 total"
compare lines "-n -A 0 total" "-n -A 0 total"
compare lines "-C 0 ll_sum" "-C 0 ll_sum"
compare lines "-B 0 'end type'" "-B 0 'end type'"
compare lines "-n -C 1 ll_sum" "-n -C 1 ll_sum"
compare lines "--after-context=1 --before-context 2 'end type'" "-A 1 -B 2 'end type'"
compare lines "--context=2 -n -m 1 total" "-C 2 -n -m 1 total"
compare lines "-v -n -C 1 'e'" "-v -n -C 1 'e'"
# Regular expressions, empty matches included, as grep -P reads them.
compare lines "-E 'l[ls]_[a-z]+ ='" "-P 'l[ls]_[a-z]+ ='"
compare lines "-E -n '^\$'" "-P -n '^\$'"
compare lines "-E -c 'x*'" "-P -c 'x*'"
compare lines "-E '(?=total)'" "-P '(?=total)'"
compare lines "-E -w 'total|totals'" "-P -w 'total|totals'"
compare lines "--extended-regexp --word-regexp -i 'TOTALS?'" "-P -w -i 'TOTALS?'"
compare lines "-E -x 'end (type|function)'" "-P -x 'end (type|function)'"
compare lines "-E -o -n 'l[ls]_\\w+'" "-P -o -n 'l[ls]_\\w+'"
compare lines "-E -o 'x*'" "-P -o 'x*'"
compare lines "-E -v -n '^\$'" "-P -v -n '^\$'"
compare lines "--perl-regexp -n -A 0 '^end'" "-P -n -A 0 '^end'"
compare lines "-q total" "-q total"
compare lines "--quiet nowhere" "-q nowhere"
compare lines "--silent total" "--silent total"
compare names "-l total" "-l total"
compare names "--files-with-matches -i 'TOTAL'" "-l -i TOTAL"
compare names "-L total" "-L total"
compare names "--files-without-match -w total" "-L -w total"
compare names "-L end" "-L end"
compare names "-c total" "-c total"
compare names "--count -v total" "-c -v total"
compare names "-c -m 1 total" "-c -m 1 total"
compare names "-c -o total" "-c -o total"
compare names "-l -E '^\$'" "-l -P '^\$'"
echo "$cases cases compared with grep"

# -H is the default; -s leaves out the message of a library that is not
# there, with grep's status.
"$libseek" search total app.qxl >default.out
"$libseek" search -H total app.qxl >with-names.out
cmp -s default.out with-names.out || fail "search -H printed other lines than search"
head -1 default.out | grep -q '^app\.qxl:u_totals:' || fail "search printed no LIBRARY:ENTRY prefix: $(head -1 default.out)"
quiet_status=0
"$libseek" search -s total nowhere.qxl >quiet.out 2>quiet.err || quiet_status=$?
grep_status=0
grep -s total files/nowhere >/dev/null 2>grep.err || grep_status=$?
[ "$quiet_status" = "$grep_status" ] || fail "search -s exited $quiet_status, grep -s $grep_status"
[ ! -s quiet.err ] || fail "search -s said: $(cat quiet.err)"
loud_status=0
"$libseek" search total nowhere.qxl 2>loud.err || loud_status=$?
if [ "$loud_status" != 2 ] || [ ! -s loud.err ]; then
    fail "search on a missing library exited $loud_status, said: $(cat loud.err)"
fi
exit $status
