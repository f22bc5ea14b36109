#!/usr/bin/env bash
# Checks a Windows zip of the program against what it loads: every DLL that the program and its Qt
# plugins import, recursively, is in the zip or is one of Windows' own; the zip holds no DLL that
# nothing imports; nothing is left with debug sections or names a path of the build machine; the
# readme, the example settings file (CRLF) and the empty ScreenShot folder are there.
# Usage: check-windows-zip.sh ZIP
set -euo pipefail
zip_file=$1
objdump=x86_64-w64-mingw32-objdump
mingw_libs=/usr/x86_64-w64-mingw32/lib
root="$(cd "$(dirname "$0")/.." && pwd)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "$zip_file" -d "$work"
top=$(find "$work" -mindepth 1 -maxdepth 1)
if [ "$(wc -l <<<"$top")" -ne 1 ] || [ ! -d "$top" ]; then
    echo "check: the zip should hold one folder" >&2
    exit 1
fi
cd "$top"

faults=()
lower() { tr '[:upper:]' '[:lower:]'; }
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p' | lower; }

declare -A shipped=() reached=()
while IFS= read -r dll; do shipped[$(lower <<<"$dll")]=1; done < <(find . -maxdepth 1 -iname '*.dll' -printf '%f\n')
# What the program links, and the plugins Qt loads from their folders.
mapfile -t queue < <(find . -maxdepth 1 -iname '*.exe'; find . -mindepth 2 -iname '*.dll')
[ -f kalv-sst.exe ] || faults+=("kalv-sst.exe is missing")
while [ ${#queue[@]} -gt 0 ]; do
    file=${queue[0]}
    queue=("${queue[@]:1}")
    while IFS= read -r dll; do
        [ -z "${reached[$dll]:-}" ] || continue
        reached[$dll]=1
        if [ -n "${shipped[$dll]:-}" ]; then
            queue+=("$(find . -maxdepth 1 -iname "$dll" | head -n 1)")
        elif [[ "$dll" != api-ms-win-* ]] && [ ! -f "$mingw_libs/lib${dll%.dll}.a" ]; then
            faults+=("$dll, imported by ${file#./}, is neither in the zip nor one of Windows' own")
        fi
    done < <(imports "$file")
done
for dll in "${!shipped[@]}"; do
    [ -n "${reached[$dll]:-}" ] || faults+=("$dll is in the zip but nothing imports it")
done

while IFS= read -r file; do
    if "$objdump" -h "$file" | grep -q '\.debug_'; then faults+=("${file#./} is not stripped"); fi
    for path in "$root/" "${HOME%/}/" /usr/ /tmp/; do
        [ "$path" != / ] || continue
        if grep -qaF "$path" "$file"; then faults+=("${file#./} names the build machine's $path"); fi
    done
done < <(find . -iname '*.exe' -o -iname '*.dll')

[ -f readme.txt ] || faults+=("readme.txt is missing")
if [ ! -f kalv_sst.ini.example ] || grep -q $'[^\r]$' kalv_sst.ini.example; then
    faults+=("kalv_sst.ini.example is missing or has lines without CRLF")
fi
if [ ! -d ScreenShot ] || [ -n "$(ls -A ScreenShot)" ]; then faults+=("ScreenShot should be an empty folder"); fi

if [ ${#faults[@]} -gt 0 ]; then
    printf 'check: %s\n' "${faults[@]}" >&2
    exit 1
fi
echo "check: $(find . -type f | wc -l) files, ${#shipped[@]} DLLs beside the program, each imported; nothing else missing"
