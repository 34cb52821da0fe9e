#!/usr/bin/env bash
# baselift-generate's command line: a bad N is a usage error (exit 2), and
# writing a desktop file never touches a file the user did not name (the
# mobile file it converts from lies under a name of its own, removed after).
set -u
generate=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

for n in abc -1 12x ""; do
    "$generate" mobile "$n" "$dir/x.bbpn" 2>/dev/null
    [ $? -eq 2 ] || fail "N='$n' is not a usage error"
done

echo "the user's own file" > "$dir/games.bbpn"
"$generate" desktop 10 "$dir/games.bbp" || fail "desktop 10 failed"
[ "$(cat "$dir/games.bbpn")" = "the user's own file" ] || fail "games.bbpn was changed or removed"
[ -s "$dir/games.bbp" ] || fail "games.bbp was not written"
[ "$(ls "$dir" | wc -l)" -eq 2 ] || fail "files left behind: $(ls "$dir")"
exit 0
