#!/usr/bin/env bash
# Checks that each DLL exports exactly the names of its .def file, undecorated.
# Usage: scripts/check-exports.sh BUILD_DIR            (every DLL listed in BUILD_DIR/dll-exports.txt)
#        scripts/check-exports.sh --pair DLL DEF       (one DLL)
set -uo pipefail

objdump=i686-w64-mingw32-objdump

check_one() { # dll def
  local dll=$1 def=$2 want have
  [ -f "$dll" ] || { echo "check-exports: $dll missing"; return 1; }
  # .def lines after EXPORTS: "Name@N" for stdcall, "Name" for cdecl; ordinals and flags are ignored.
  want=$(sed -n '/^EXPORTS/,$p' "$def" | sed '1d; s/;.*//' | awk 'NF{print $1}' | sed 's/@[0-9]*$//' | sort)
  have=$($objdump -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d' |
         awk 'NF{print $NF}' | sort)
  if [ "$want" != "$have" ]; then
    echo "check-exports: $(basename "$dll") exports differ from $(basename "$def") (< wanted, > found):"
    diff <(echo "$want") <(echo "$have") | grep '^[<>]'
    return 1
  fi
  if echo "$have" | grep -q '@'; then
    echo "check-exports: $(basename "$dll") has decorated exports"; return 1
  fi
  echo "check-exports: $(basename "$dll"): $(echo "$have" | wc -l) exports ok"
}

if [ "${1:-}" = "--pair" ]; then
  check_one "$2" "$3"; exit $?
fi

list=${1:?build dir}/dll-exports.txt
[ -f "$list" ] || { echo "check-exports: $list missing"; exit 1; }
rc=0
while IFS='|' read -r dll def; do
  [ -n "$dll" ] || continue
  check_one "$dll" "$def" || rc=1
done <"$list"
exit $rc
