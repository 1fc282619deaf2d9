#!/usr/bin/env bash
# Fails when a file of one layer includes a header of a layer it may not use, or when a view
# imports the QML module of such a layer. The table below mirrors the links of the libraries in
# the folders' CMakeLists.txt (bottom to top):
#   platform <- backend;  platform <- store <- sync;  store <- lists <- shopping, home, lookup;
#   platform <- account, onboarding;  store, account <- sharing;  everything <- app <- cli
set -euo pipefail
cd "$(dirname "$0")/.."

uses='
platform:
backend: platform
store: platform
sync: platform store
lists: platform store
shopping: platform store lists
home: platform store lists
lookup: platform store lists
account: platform
onboarding: platform
sharing: platform store account
app: platform backend store sync lists shopping home lookup account onboarding sharing
cli: platform backend store sync lists shopping home lookup account onboarding sharing app
'
# The QML module of each layer that has views.
modules='
Kestrova.Platform: platform
Kestrova.Lists: lists
Kestrova.Shopping: shopping
Kestrova.Home: home
Kestrova.Lookup: lookup
Kestrova.Account: account
Kestrova.Onboarding: onboarding
Kestrova.Sharing: sharing
Kestrova: app
'
layers=$(awk -F: 'NF { print $1 }' <<<"$uses")

# Every include of a layer's header ("layer/..." or Q_MOC_INCLUDE) and every import of a view
# module, as "file:line:text", from the layers' own folders.
{
    grep -rnE '^(#include|Q_MOC_INCLUDE\() *"[a-z]+/' $layers --include='*.h' --include='*.cpp' || true
    grep -rnE '^import Kestrova(\.[A-Za-z]+)?\s*$' $layers --include='*.qml' || true
} | awk -v uses="$uses" -v modules="$modules" '
    BEGIN {
        n = split(uses, lines, "\n")
        for (i = 1; i <= n; ++i) {
            if (split(lines[i], parts, ":") < 2) continue
            known[parts[1]] = 1
            allowed[parts[1]] = " " parts[1] " " parts[2] " "
        }
        n = split(modules, lines, "\n")
        for (i = 1; i <= n; ++i) {
            if (split(lines[i], parts, ": ") < 2) continue
            layerOf[parts[1]] = parts[2]
        }
    }
    {
        split($0, where, ":")
        file = where[1]; line = where[2]
        text = substr($0, length(file) + length(line) + 3)
        split(file, path, "/")
        layer = path[1]
        if (text ~ /^import/) {
            uri = text; sub(/^import[ \t]+/, "", uri); sub(/[ \t]*$/, "", uri)
            if (!(uri in layerOf)) {
                print file ":" line ": " uri " is no view module of a layer"; bad++
            } else if (index(allowed[layer], " " layerOf[uri] " ") == 0) {
                print file ":" line ": the " layer " layer'"'"'s views may not import " uri; bad++
            }
        } else {
            target = text; sub(/^[^"]*"/, "", target); sub(/\/.*/, "", target)
            if ((target in known) && index(allowed[layer], " " target " ") == 0) {
                print file ":" line ": the " layer " layer may not use the " target " layer: " text
                bad++
            }
        }
    }
    END {
        if (bad > 0) {
            print "check-layers: " bad " include(s) or import(s) reach a layer they may not use"
            exit 1
        }
        print "check-layers: every layer keeps to the layers below it"
    }' >&2
