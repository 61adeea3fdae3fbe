#!/usr/bin/env bash
# The Windows build of the Manager under Wine:
#  - "--snapshot" writes a PNG of the main component (600 x 560, the
#    window's background and the header's divider where they belong);
#  - "--background" against the local update server (127.0.0.1) fetches a
#    manifest signed with this build's test key and writes the notice into
#    the Wine prefix's machine-wide application-data folder.
#
#   manager_program.sh EMULATOR MANAGER.exe OUT_DIR WINEPREFIX [SIGNING_KEY.pem KID]
#
# EMULATOR: the toolchain's emulator command, its words joined by "|".
# Without a signing key (a build that trusts no key) "--background" must end
# at once and leave an existing notice alone.
set -euo pipefail
IFS='|' read -ra wine_run <<< "$1"
manager=$2 out=$3 prefix=$4 key=${5:-} kid=${6:-}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

winpath() { printf 'Z:%s' "${1//\//\\}"; }
rm -rf "$out" && mkdir -p "$out"

echo "--snapshot"
"${wine_run[@]}" "$manager" --snapshot "$(winpath "$out/snapshot.png")"
python3 "$here/png_pixels.py" "$out/snapshot.png" 600 560 \
  300,300=0a0d12 300,54=1f2833 26,22=121821

notice="$prefix/drive_c/ProgramData/Halvercoast/Korvale/update.json"
rm -f "$notice"
mkdir -p "$(dirname "$notice")"

echo "--background"
server_root="$out/server"
mkdir -p "$server_root/updates"
if [[ -n "$key" ]]; then
  python3 "$here/sign_manifest.py" "$key" "$kid" "$server_root/updates/manifest.json"
fi
python3 -u "$root/tests/manager/fixtures/update_server.py" "$server_root" > "$out/server.port" &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do [[ -s "$out/server.port" ]] && break; sleep 0.1; done
port=$(head -1 "$out/server.port")

if [[ -z "$key" ]]; then
  printf '{}' > "$notice"
  KORVALE_LICENSE_URL="http://localhost:$port" KORVALE_WINE_TIMEOUT=60 \
    "${wine_run[@]}" "$manager" --background
  [[ "$(cat "$notice")" == "{}" ]] || { echo "FAIL: a build without keys touched the notice"; exit 1; }
else
  KORVALE_LICENSE_URL="http://localhost:$port" KORVALE_WINE_TIMEOUT=120 \
    "${wine_run[@]}" "$manager" --background
  [[ -f "$notice" ]] || { echo "FAIL: no notice in $notice"; exit 1; }
  python3 - "$notice" <<'PY'
import json, sys
notice = json.load(open(sys.argv[1], encoding="utf-8"))
print("notice:", json.dumps(notice, sort_keys=True))
assert notice["available"] is True, notice
assert notice["version"] == "1.2.3", notice
assert notice["plugins"]["noise-suppression"] == "1.2.3", notice
PY
fi
echo "PASS"
