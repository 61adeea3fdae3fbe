#!/usr/bin/env bash
# Builds the plug-in readers' libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) into <build folder> and runs each for
# <seconds> (default 20) from the seeds in this folder (scripts/fuzz-run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/fuzz-run" "$here" "${1:?usage: run_fuzzers.sh <build folder> [seconds]}" "${2:-20}" 20000 \
  state:xml.dict preset:xml.dict settings:xml.dict notice:json.dict
