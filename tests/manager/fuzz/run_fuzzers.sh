#!/usr/bin/env bash
# Builds the manager's libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) into <build folder> and runs each for
# <seconds> (default 60) from the seeds in this folder (scripts/fuzz-run).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/fuzz-run" "$here" "${1:?usage: run_fuzzers.sh <build folder> [seconds]}" "${2:-60}" 70000 \
  json envelope
