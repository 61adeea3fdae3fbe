#!/usr/bin/env bash
# One plug-in of the Windows build under Wine, through the Windows build of
# our VST3 host: load it by its DLL path (the form JUCE's Windows VST3
# hosting takes), check its identity and latency, render the noisy speech
# example, and compare the output with the Linux build's when one is given.
#
#   plugin_smoke.sh EMULATOR HOST.exe PLUGIN_DLL INPUT.wav LATENCY OUT_DIR [LINUX_BUILD_DIR]
#
# EMULATOR: the toolchain's emulator command, its words joined by "|".
set -euo pipefail
IFS='|' read -ra wine_run <<< "$1"
host=$2 dll=$3 input=$4 latency=$5 out=$6 linux_build=${7:-}

winpath() { printf 'Z:%s' "${1//\//\\}"; }
mkdir -p "$out"
rm -f "$out"/*.wav

info=$("${wine_run[@]}" "$host" "$(winpath "$dll")" --info --render "$(winpath "$input")" "$(winpath "$out/windows.wav")" | tr -d '\r')
printf '%s\n' "$info" | grep -E '^(name|vendor|sample-rate|latency|rendered)'$'\t'
field() { printf '%s\n' "$info" | awk -F'\t' -v k="$1" '$1 == k { print $2; exit }'; }
[[ "$(field vendor)" == "Halvercoast" ]] || { echo "FAIL: vendor '$(field vendor)'"; exit 1; }
[[ "$(field latency)" == "$latency" ]] || { echo "FAIL: latency '$(field latency)', expected $latency"; exit 1; }

# The host also takes the bundle folder and finds the module inside it.
bundle=$(dirname "$(dirname "$(dirname "$dll")")")
by_bundle=$("${wine_run[@]}" "$host" "$(winpath "$bundle")" --info | tr -d '\r' | awk -F'\t' '$1 == "name" { print $2 }')
[[ "$by_bundle" == "$(field name)" ]] || { echo "FAIL: loading $bundle gave '$by_bundle'"; exit 1; }

reference=""
if [[ -n "$linux_build" ]]; then
  linux_host="$linux_build/tools/vst3host/korvale-vst3host"
  bundle_name=$(basename "$dll")
  linux_bundle=$(find "$linux_build/plugins" -type d -name "$bundle_name" -print -quit 2>/dev/null || true)
  if [[ -x "$linux_host" && -n "$linux_bundle" ]]; then
    "$linux_host" "$linux_bundle" --render "$input" "$out/linux.wav" >/dev/null
    reference="$out/linux.wav"
  else
    echo "FAIL: no Linux host or $bundle_name in $linux_build"
    exit 1
  fi
fi

python3 - "$input" "$out/windows.wav" "$reference" <<'PY'
import math, struct, sys

def samples(path):
    data = open(path, "rb").read()
    pos, fmt, body = 12, None, None
    while pos + 8 <= len(data):
        chunk, size = data[pos:pos + 4], struct.unpack("<I", data[pos + 4:pos + 8])[0]
        if chunk == b"fmt ":
            fmt = struct.unpack("<HHIIHH", data[pos + 8:pos + 24])
        elif chunk == b"data":
            body = data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)
    tag, channels, rate, _, _, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack("<%df" % (len(body) // 4), body)
    elif tag == 1 and bits == 16:
        values = [v / 32768.0 for v in struct.unpack("<%dh" % (len(body) // 2), body)]
    else:
        sys.exit("unexpected WAV format %r in %s" % (fmt, path))
    return channels, rate, values

source, windows, reference = sys.argv[1], sys.argv[2], sys.argv[3]
_, _, x = samples(source)
channels, rate, y = samples(windows)
if len(y) != len(x):
    sys.exit("FAIL: %d samples out for %d in" % (len(y), len(x)))
if not all(math.isfinite(v) for v in y):
    sys.exit("FAIL: output not finite")
peak = max(abs(v) for v in y)
if not 1e-3 < peak <= 4.0:
    sys.exit("FAIL: output peak %g" % peak)
print("windows output: %d samples, peak %.4f" % (len(y), peak))
if reference:
    _, _, r = samples(reference)
    if len(r) != len(y):
        sys.exit("FAIL: Linux output has %d samples, Windows %d" % (len(r), len(y)))
    worst = max(abs(a - b) for a, b in zip(y, r))
    print("largest difference from the Linux build: %.3g" % worst)
    if worst > 1e-5:
        sys.exit("FAIL: Windows and Linux outputs differ by %g" % worst)
PY
echo "PASS"
