#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release
# Register the internet library as an installer would, so that the very first game already
# reaches the top list (the game itself registers it only for the next start).
(cd build/release/bin && ./regsvr /s Telvanet3.so) || echo "could not register Telvanet3.so; the game will try at its start"
exec ./build/release/bin/Zarvelune3 "$@"
