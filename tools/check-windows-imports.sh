#!/usr/bin/env bash
# Checks that a folder of a Windows program carries every DLL that its
# programs and DLLs import: each imported DLL must lie in the folder itself
# (where Windows looks first, beside the program) or be one that every
# Windows 10 and 11 has in System32. Fails naming each DLL that is neither.
#   check-windows-imports.sh <folder>
set -euo pipefail
folder=$1
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}

# Windows' own DLLs that Qt and the MinGW runtime import, and the API sets
# (api-ms-win-*), which Windows resolves itself.
system_dlls=" advapi32 authz comdlg32 d3d9 d3d11 d3d12 dwmapi dwrite dxgi gdi32 imm32 kernel32 mpr
msvcrt netapi32 ole32 oleaut32 opengl32 setupapi shcore shell32 shlwapi user32 userenv uxtheme
version winmm ws2_32 wtsapi32 "

shipped=" "
while IFS= read -r -d '' dll; do
    name=$(basename "$dll")
    shipped+="${name,,} "
done < <(find "$folder" -maxdepth 1 -iname '*.dll' -print0)

missing=0
while IFS= read -r -d '' binary; do
    imports=$("$objdump" -p "$binary" | awk '/DLL Name:/ { print $3 }')
    [ -n "$imports" ] || { echo "check-windows-imports: $binary imports nothing: not a Windows binary?" >&2; missing=1; }
    for dll in $imports; do
        lower=${dll,,}
        case $lower in
        api-ms-win-*) continue ;;
        esac
        if [[ $shipped != *" $lower "* && $system_dlls != *[[:space:]]${lower%.dll}[[:space:]]* ]]; then
            echo "check-windows-imports: ${binary#"$folder"/} imports $dll, which is neither beside the program nor a Windows DLL" >&2
            missing=1
        fi
    done
done < <(find "$folder" \( -iname '*.exe' -o -iname '*.dll' \) -print0)
exit "$missing"
