#!/usr/bin/env bash
# Every QML module the app loads (as qml_import_check lists them) comes from a Debian package that
# scripts/install-deps.sh installs, so a module installed by hand on one machine is still caught.
# Usage: check-qml-packages.sh QML_IMPORT_CHECK INSTALL_SCRIPT
set -euo pipefail
check="$1"
script="$2"
if ! command -v dpkg >/dev/null; then
  echo "no dpkg: not a Debian system"
  exit 77
fi
listing=$("$check" --list) || { echo "qml_import_check failed: a module is missing"; exit 1; }
status=0
while IFS=$'\t' read -r module folder; do
  [ "$folder" = builtin ] && continue
  package=$(dpkg -S "$folder/qmldir" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  if [ -z "$package" ]; then
    echo "$module: $folder/qmldir belongs to no package"
    status=1
  elif ! grep -Eq "(^|[[:space:]])${package}([[:space:]]|$)" "$script"; then
    echo "$module comes from $package, which $(basename "$script") does not install"
    status=1
  else
    echo "$module: $package"
  fi
done <<< "$listing"
exit $status
