#!/usr/bin/env bash
# Sourced by the scripts that run in stages. `stage NAME COMMAND…` runs COMMAND, prints how long
# it took and returns its status; when KESTROVA_STAGE_TIMES names a file, "NAME SECONDS" (and
# "failed" after a failure) is appended to it too, so a run that calls several scripts can sum
# them up at its end.
stage() {
  local name="$1"
  shift
  local start end seconds status=0
  start=$(date +%s.%N)
  "$@" || status=$?
  end=$(date +%s.%N)
  seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.0f", e - s }')
  echo "stage $name: ${seconds} s$([ $status -eq 0 ] || echo ", failed")"
  if [ -n "${KESTROVA_STAGE_TIMES:-}" ]; then
    echo "$name $seconds$([ $status -eq 0 ] || echo " failed")" >>"$KESTROVA_STAGE_TIMES"
  fi
  return $status
}
