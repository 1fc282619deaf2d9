#!/usr/bin/env bash
# Fails when a file of one layer includes a header of a layer it may not use, or when a view
# imports the QML module of such a layer. The table below mirrors the links of the libraries in
# the folders' CMakeLists.txt (bottom to top):
#   platform <- backend;  platform <- store <- sync;  store <- lists <- shopping, home, lookup;
#   platform <- account;  everything <- app <- cli
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A uses=(
    [platform]=""
    [backend]="platform"
    [store]="platform"
    [sync]="platform store"
    [lists]="platform store"
    [shopping]="platform store lists"
    [home]="platform store lists"
    [lookup]="platform store lists"
    [account]="platform"
    [app]="platform backend store sync lists shopping home lookup account"
    [cli]="platform backend store sync lists shopping home lookup account app"
)
# The QML module of each layer that has views.
declare -A layerOfModule=(
    [Kestrova.Platform]=platform
    [Kestrova.Lists]=lists
    [Kestrova.Shopping]=shopping
    [Kestrova.Home]=home
    [Kestrova.Lookup]=lookup
    [Kestrova.Account]=account
    [Kestrova]=app
)

failures=0
complain() {
    echo "$1" >&2
    failures=$((failures + 1))
}

for layer in "${!uses[@]}"; do
    allowed=" $layer ${uses[$layer]} "
    # C++: #include "layer/..." and Q_MOC_INCLUDE("layer/...").
    while IFS=: read -r file line text; do
        target=$(sed -E 's/.*"([a-z]+)\/.*/\1/' <<<"$text")
        if [[ -n "${uses[$target]+set}" && "$allowed" != *" $target "* ]]; then
            complain "$file:$line: the $layer layer may not use the $target layer: $text"
        fi
    done < <(grep -rnE '^(#include|Q_MOC_INCLUDE\() *"[a-z]+/' "$layer" \
                 --include='*.h' --include='*.cpp' || true)
    # QML: import Kestrova or Kestrova.X.
    while IFS=: read -r file line text; do
        uri=$(awk '{print $2}' <<<"$text")
        target=${layerOfModule[$uri]:-}
        if [[ -z "$target" ]]; then
            complain "$file:$line: $uri is no view module of a layer"
        elif [[ "$allowed" != *" $target "* ]]; then
            complain "$file:$line: the $layer layer's views may not import $uri"
        fi
    done < <(grep -rnE '^import Kestrova(\.[A-Za-z]+)?\s*$' "$layer" --include='*.qml' || true)
done

if ((failures > 0)); then
    echo "check-layers: $failures include(s) or import(s) reach a layer they may not use" >&2
    exit 1
fi
echo "check-layers: every layer keeps to the layers below it"
