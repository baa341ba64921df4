#!/bin/sh
# usage: check_names.sh CXX HEADER...
# Fails when a public header uses a name that <windows.h> and its companions define as a generic A/W
# macro (SendMessage -> SendMessageW): a member of that name would be SendMessageW in a Unicode and
# SendMessageA in an ANSI translation unit, and an inline call would take the ANSI function there.
set -eu
cxx="$1"
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/all.cpp" <<'EOS'
#define UNICODE
#define _UNICODE
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>
#include <setupapi.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <comutil.h>
EOS
"$cxx" -std=c++17 -E -dM "$work/all.cpp" |
    sed -n -e 's/^#define \([A-Za-z_][A-Za-z0-9_]*\) \1W$/\1/p' \
        -e 's/^#define \([A-Za-z_][A-Za-z0-9_]*\) __MINGW_NAME_U\{0,1\}AW\(_EXT\)\{0,1\}(\1[,)].*/\1/p' |
    sort -u > "$work/generic"
if [ "$(wc -l < "$work/generic")" -lt 1000 ]; then
    echo "only $(wc -l < "$work/generic") generic names found: the list of Win32 macros is wrong" >&2
    exit 1
fi

status=0
for header in "$@"; do
    # Comments go with the compiler's help, texts and characters with sed.
    "$cxx" -std=c++17 -x c++ -fpreprocessed -dD -E -P "$header" 2>/dev/null |
        sed -e 's/"\([^"\\]\|\\.\)*"//g' -e "s/'\([^'\\\\]\|\\\\.\)*'//g" |
        grep -o '[A-Za-z_][A-Za-z0-9_]*' | sort -u > "$work/names"
    found=$(comm -12 "$work/generic" "$work/names" | tr '\n' ' ')
    if [ -n "$found" ]; then
        echo "$header uses generic Win32 names: $found" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "no generic Win32 names in $# public headers"
exit $status
