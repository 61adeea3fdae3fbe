#!/usr/bin/env bash
# Builds the plug-in readers' libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) into <build folder> and runs each for
# <seconds> (default 20) from the seeds in this folder. Fails on any crash,
# hang, leak or sanitizer report; the finding is kept in <build folder>/artifacts.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: run_fuzzers.sh <build folder> [seconds]}
seconds=${2:-20}

"$here/../../../scripts/fuzz-build" "$here" "$out"

mkdir -p "$out/artifacts"
for name in state preset settings notice; do
  corpus="$out/corpus/$name"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$here/seeds/$name/"* "$corpus/"
  dict=xml.dict
  [[ $name == notice ]] && dict=json.dict
  echo "fuzz_$name: ${seconds} s"
  "$out/fuzz_$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=20000 -dict="$here/$dict" \
    -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" "$corpus" 2>"$out/$name.log" || {
      tail -n 60 "$out/$name.log"; echo "fuzz_$name found a failure"; exit 1; }
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|cov:" "$out/$name.log" | tail -n 3
done
echo "no findings"
