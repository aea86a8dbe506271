#!/usr/bin/env bash
# Runs the README's hot-update walkthrough as it is written there: the blocks marked
# "<!-- walkthrough: NAME -->" are taken from README.md and run in a scratch folder laid out like a
# clone with built tools (samples/ and build/release/tools/{packer,player}), except that the
# server's port 8000 becomes a free one. The server is the README's own command on 127.0.0.1; every
# wait is bounded.
#   HotUpdateWalkthrough.sh SOURCE_DIR PLAYER PACKER
set -euo pipefail
src=$(realpath "$1") player=$(realpath "$2") packer=$(realpath "$3")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvik-walkthrough.XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
  echo "walkthrough: $*" >&2
  for f in pack.log server.log play.log; do [ -f "$scratch/$f" ] && { echo "--- $f" >&2; cat "$scratch/$f" >&2; }; done
  exit 1
}

# The fenced block that follows the marker line of NAME.
block() {
  awk -v marker="<!-- walkthrough: $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }' "$src/README.md"
}

mkdir -p "$scratch/build/release/tools/player" "$scratch/build/release/tools/packer"
ln -s "$src/samples" "$scratch/samples"
ln -s "$player" "$scratch/build/release/tools/player/player"
ln -s "$packer" "$scratch/build/release/tools/packer/tolvik-packer"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
pack=$(block pack)
serve=$(block serve | sed "s/\b8000\b/$port/g")
play=$(block play | sed "s/\b8000\b/$port/g")
output=$(block output)
[ -n "$pack" ] && [ -n "$serve" ] && [ -n "$play" ] && [ -n "$output" ] || fail "README.md lacks a walkthrough block"

cd "$scratch"
bash -euo pipefail -c "$pack" >pack.log 2>&1 || fail "the packing steps failed"

# The server says it serves once it listens; its first line comes through a pipe, read with a bound.
mkfifo ready
PYTHONUNBUFFERED=1 bash -c "exec $serve" >ready 2>server.log &
server=$!
exec 3<ready
read -r -t 30 line <&3 || fail "the server did not start"
case $line in "Serving HTTP"*) ;; *) fail "the server said: $line" ;; esac

timeout 120 bash -euo pipefail -c "$play" >play.log 2>&1 || fail "the player failed"

while IFS= read -r expected; do
  grep -qxF -- "$expected" play.log || fail "the player did not print: $expected"
done <<<"$output"
if grep -qE '^\[(Error|Exception)\]' play.log; then fail "the player logged an error"; fi
echo "walkthrough: the hot update was downloaded, checked, unpacked and its scripts ran"
