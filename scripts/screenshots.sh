#!/usr/bin/env bash
# Takes the README's screenshots: the family in xterm under Xvfb, on the demo
# data, with TERM=xterm (8 colours) and TERM=xterm-256color.
#   scripts/screenshots.sh [BIN_DIR] [OUT_DIR]
# Needs xvfb, xterm, xdotool, x11-apps (xwd) and netpbm.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=$(cd "${1:-build/bin}" && pwd)
out=${2:-docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
sleep 1
export DISPLAY=$display

"$bin/mkdemo" "$work/demo" >/dev/null
# A quote line no stock is known by: INFEED asks which stock it belongs to.
printf 'ZZTOP       12/15/26     49.29     47.82     48.81     199500\r\n' >"$work/demo/unknown.txt"

# shot NAME TERM KEYS...: starts the menu in an xterm, types the keys (one
# xdotool word each, a pause after each) and saves the window as NAME.png.
shot() {
    local name=$1 term=$2
    shift 2
    xterm -geometry 80x25+0+0 -fa 'DejaVu Sans Mono' -fs 11 -tn "$term" -bg black -fg grey \
        -e sh -c "cd '$work/demo' && exec '$bin/vxmain'" &
    local xt=$!
    sleep 2
    for k in "$@"; do
        case $k in
        type:*) xdotool type --delay 50 "${k#type:}" ;;
        *) xdotool key "$k" ;;
        esac
        sleep 0.7
    done
    local win
    win=$(xdotool search --pid "$xt" | tail -1)
    xwd -silent -id "$win" | xwdtopnm 2>/dev/null | pnmquant 64 2>/dev/null | pnmtopng -compression 9 >"$out/$name.png"
    kill "$xt" 2>/dev/null || true
    wait "$xt" 2>/dev/null || true
}

shot lister-8-colours xterm L Return
shot lister-pc-colours xterm-256color L Return
shot lister-sent-pc-colours xterm-256color L Return Return
shot infeed-list-8-colours xterm I type:unknown.txt Return
shot infeed-list-pc-colours xterm-256color I type:unknown.txt Return
shot amender-error-8-colours xterm A Return Return Return Right Right Return Return type:10 Return type:12 Return
shot folio-confirm-8-colours xterm F a Down Return type:12/01/26 type:10 Return type:5 Return type:1 Return
