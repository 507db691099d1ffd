#!/usr/bin/env bash
# kvdlg: a description compiles into the bytes of its DLGTEMPLATE; a faulty one is refused with
# its line, and leaves no output behind.
set -euo pipefail
kvdlg=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat > "$dir/ok.dlg" <<'DLG'
; a comment
DIALOG 1 2 30 40
STYLE WS_POPUP|0x8
CAPTION "A ""q"""
CONTROL 7 STATIC SS_RIGHT 3 4 5 6 "é"
DLG
"$kvdlg" "$dir/ok.dlg" "$dir/ok.bin"
# style, exstyle, 1 item, 1 2 30 40, no menu, no class, title 'A "q"'; the item on a 4-byte
# boundary: style (SS_RIGHT|WS_CHILD|WS_VISIBLE), exstyle, 3 4 5 6, id 7, class 0x82, "é", no data.
expected="08000080 00000000 0100 0100 0200 1e00 2800 0000 0000 41002000220071002200 0000 0000
02000050 00000000 0300 0400 0500 0600 0700 ffff 8200 e900 0000 0000"
got=$(od -An -v -tx1 "$dir/ok.bin" | tr -d ' \n')
want=$(echo "$expected" | tr -d ' \n')
if [ "$got" != "$want" ]; then
  echo "unexpected template bytes: $got" >&2
  exit 1
fi

fail() { # description, expected text of the message
  printf '%b' "$1" > "$dir/bad.dlg"
  if "$kvdlg" "$dir/bad.dlg" "$dir/bad.bin" 2> "$dir/err.txt"; then
    echo "accepted: $1" >&2
    exit 1
  fi
  if ! grep -q -- "$2" "$dir/err.txt"; then
    echo "for $1 expected '$2', got: $(cat "$dir/err.txt")" >&2
    exit 1
  fi
  if [ -e "$dir/bad.bin" ]; then
    echo "output left behind for: $1" >&2
    exit 1
  fi
}
fail 'STYLE WS_CHILD\n' 'line 1: DIALOG must come first'
fail 'DIALOG 0 0 10\n' 'line 1: wrong number of words for DIALOG'
fail 'DIALOG 0 0 10 10\nCONTROL 1 LISTBOX 0 0 0 1 1 ""\n' 'line 2: unknown control class: LISTBOX'
fail 'DIALOG 0 0 10 10\nSTYLE WS_NOSUCH\n' 'line 2: not a number in range: WS_NOSUCH'
fail 'DIALOG 0 0 10 10\nCAPTION "open\n' 'line 2: a text without its closing double quote'
fail 'DIALOG 0 0 10 10\nCAPTION "\xff"\n' 'line 2: a text that is not UTF-8'
fail 'DIALOG 0 0 99999 10\n' 'line 1: not a number in range: 99999'
fail '; only a comment\n' 'no DIALOG statement'
fail 'DIALOG 0 0 10 10\nMENU 1\n' 'line 2: unknown statement: MENU'
echo ok
