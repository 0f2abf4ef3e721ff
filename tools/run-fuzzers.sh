#!/bin/sh
# run-fuzzers.sh BUILD_DIR SECONDS
# Runs every fuzz target built in BUILD_DIR (cmake --preset fuzz) for SECONDS
# over a copy of its seed corpus fuzz/corpus/<target>/, so the seeds in the
# repository stay as they are. Fails when any target finds a crash, a leak or
# a failed check; the input that did it is kept in BUILD_DIR/fuzz-findings/.
set -eu
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SECONDS" >&2
    exit 2
fi
build_dir=$1
seconds=$2
source_dir=$(cd "$(dirname "$0")/.." && pwd)
corpus_root="$source_dir/fuzz/corpus"
findings="$build_dir/fuzz-findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"

status=0
ran=0
for seeds in "$corpus_root"/*/; do
    target=$(basename "$seeds")
    fuzzer="$build_dir/fuzzers/${target}_fuzzer"
    if [ ! -x "$fuzzer" ]; then
        echo "missing fuzzer $fuzzer for corpus $seeds" >&2
        status=1
        continue
    fi
    mkdir -p "$work/$target"
    cp -R "$seeds". "$work/$target/"
    log="$work/$target.log"
    echo "== $target: ${seconds}s"
    if "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/${target}-" "$work/$target" >"$log" 2>&1; then
        grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
    else
        echo "$target FAILED; last lines of its log:" >&2
        tail -n 40 "$log" >&2
        status=1
    fi
    ran=$((ran + 1))
done
if [ "$ran" -eq 0 ]; then
    echo "no corpora under $corpus_root" >&2
    exit 1
fi
exit $status
