#!/usr/bin/env bash
# Crash safety of local saves: kills kestrova-cli with SIGKILL at random moments while it saves a
# large profile, and checks after every kill that each of the ten files is whole — its content
# before the run or after it, never a mix or a cut — and that the next start loads the profile.
#
#   tests/soak/kill-during-save.sh [RUNS] [CLI]     (defaults: 300, build/bin/kestrova-cli)
#
# Each run first carries the same command out on a copy of the profile, uninterrupted, to learn
# the files' new content and how long a run takes; the kill then comes at a random moment of the
# second half of that time (where the save happens) or a little after.
set -euo pipefail
runs="${1:-300}"
cli="${2:-build/bin/kestrova-cli}"
cli="$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")"
files=(oldShoppingList.csv shoppingList.csv fridgeItems.csv stores.csv shoppingSections.csv
  fridgeSections.csv shopping_suggestions.csv shopping_section_mapping.csv
  shopping_image_mapping.csv shopping_image_sync_mapping.csv)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
profile="$work/profile"
reference="$work/reference"
docs="$profile/Documents"
mkdir -p "$docs"

# A large profile: thousands of rows, lines and mapping entries.
awk 'BEGIN {
  for (i = 0; i < 3000; i++) printf "\nItem %d;Store %d;Section %d;%d g", i, i % 40, i % 17, i
}' >"$docs/shoppingList.csv"
awk 'BEGIN { for (i = 0; i < 30; i++) printf "\nOld %d;Store %d;Section 1;", i, i }' \
  >"$docs/oldShoppingList.csv"
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "\nFood %d;%d;Shelf %d", i, i, i % 4 }' \
  >"$docs/fridgeItems.csv"
awk 'BEGIN { for (i = 0; i < 40; i++) printf "Store %d\n", i }' >"$docs/stores.csv"
awk 'BEGIN { printf "[none]\n"; for (i = 0; i < 17; i++) printf "Section %d\n", i }' \
  >"$docs/shoppingSections.csv"
printf '[none]\nShelf 0\nShelf 1\nShelf 2\nShelf 3\n' >"$docs/fridgeSections.csv"
awk 'BEGIN { for (i = 0; i < 3000; i++) printf "Suggestion %d\n", i }' \
  >"$docs/shopping_suggestions.csv"
for mapping in shopping_section_mapping shopping_image_mapping shopping_image_sync_mapping; do
  awk -v m="$mapping" 'BEGIN { for (i = 0; i < 3000; i++) printf "\nitem %d;%s %d", i, m, i }' \
    >"$docs/$mapping.csv"
done

now_ms() { date +%s%3N; }
same() { cmp -s "$1" "$2"; }

killed_inside=0 # runs where the kill left some files new and some old
killed=0
finished=0
for ((run = 1; run <= runs; run++)); do
  case $((run % 3)) in
  0) command=(add "Bread $run" --quantity "$run") ;;
  1) command=(home-add "Cheese $run") ;;
  2) command=(add "Milk $run" --section "Section 3") ;;
  esac

  # The files' content after an uninterrupted run of the same command.
  rm -rf "$reference"
  cp -a "$profile" "$reference"
  start=$(now_ms)
  "$cli" --profile-dir "$reference" "${command[@]}" >/dev/null
  duration=$(($(now_ms) - start))

  mkdir -p "$work/before"
  for f in "${files[@]}"; do cp -a "$docs/$f" "$work/before/$f"; done

  delay=$((duration / 2 + RANDOM % (duration * 3 / 5 + 1)))
  "$cli" --profile-dir "$profile" "${command[@]}" >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v ms="$delay" 'BEGIN { printf "%.3f", ms / 1000 }')"
  if kill -KILL "$pid" 2>/dev/null; then
    killed=$((killed + 1))
  else
    finished=$((finished + 1))
  fi
  wait "$pid" 2>/dev/null || true

  # Among the files the command changes: how many hold the new content, how many the old.
  old=0
  new=0
  for f in "${files[@]}"; do
    if same "$docs/$f" "$reference/Documents/$f"; then
      same "$work/before/$f" "$reference/Documents/$f" || new=$((new + 1))
    elif same "$docs/$f" "$work/before/$f"; then
      old=$((old + 1))
    else
      echo "run $run: $f is neither its old nor its new content (killed after ${delay} ms)" >&2
      exit 1
    fi
  done
  if [ "$old" -gt 0 ] && [ "$new" -gt 0 ]; then
    killed_inside=$((killed_inside + 1))
  fi
  # The next start loads what is there.
  if ! "$cli" --profile-dir "$profile" dump >"$work/dump.json"; then
    echo "run $run: the profile does not load after the kill" >&2
    exit 1
  fi
done

leftovers=$(find "$docs" -type f | grep -v -c -E '/[a-zA-Z_]+\.csv$' || true)
echo "kill-during-save: $runs runs, $killed killed ($killed_inside inside the save with files" \
  "partly written), $finished finished before the kill; every file whole after each, and the" \
  "profile loaded each time; $leftovers stray files in the documents folder"
