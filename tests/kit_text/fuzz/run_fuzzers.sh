#!/usr/bin/env bash
# Builds the plug-in readers' libFuzzer targets with clang (AddressSanitizer
# and UndefinedBehaviorSanitizer) into <build folder> and runs each for
# <seconds> (default 20) from the seeds in this folder (scripts/fuzz-run),
# on inputs up to each reader's own limit: a state's 64 KiB of text behind
# its 8-byte header, 1 MiB presets, the 64 KiB settings file, the 16 KiB
# update notice.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exec "$here/../../../scripts/fuzz-run" "$here" "${1:?usage: run_fuzzers.sh <build folder> [seconds]}" "${2:-20}" 65536 \
  state:xml.dict@65544 preset:xml.dict@1048576 settings:xml.dict@65536 notice:json.dict@16384
