#!/usr/bin/env bash
# Takes the README's pictures of the chart menu from the real program under a
# virtual display: the menu, compare mode, the power curves, and a measured
# curve with its fit and the result window, in Japanese and in English. Needs
# the build (scripts/build.sh; another build's program as SOLARCELL_PROGRAM)
# and the packages xvfb, xdotool and scrot.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

program=${SOLARCELL_PROGRAM:-build/app/solarcell}
out=docs
# The window opens at its designed place; without a window manager the
# client area starts there.
left=54 top=152 width=870 height=481

# Settings of the script's own: the language the user chose stays out, and
# the English pictures get theirs.
config=$(mktemp -d)
export XDG_CONFIG_HOME=$config
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$config"' EXIT
xdotool search --sync --pid "$pid" >/dev/null
sleep 1

at() { echo $((left + $1)) $((top + $2)); }
shot() { scrot -o -a "$left,$top,$width,$height" "$out/$1"; }
field() { # field number 1…7, text
  xdotool mousemove $(at 52 $((58 + 64 * ($1 - 1)))) click 1 key ctrl+a type -- "$2"
}
start() { xdotool mousemove $(at 432 452) click 1; sleep 1; }
# Opens the chart menu and picks item n (1…6) with the keyboard.
menu() {
  xdotool mousemove $(at 450 200) click 3
  sleep 0.5
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  sleep 0.5
}

menu 2 # 実行ごとに別の曲線
for rs in 10 30 100; do
  field 5 "$rs"
  start
done
shot compare-runs.png

xdotool mousemove $(at 450 200) click 3
sleep 0.5
xdotool key Down Down Down
sleep 0.3
shot chart-menu.png
xdotool key Escape
sleep 0.3

menu 1 # グラフを消去
menu 3 # 出力電力を表示
for rs in 10 100; do
  field 5 "$rs"
  start
done
shot power-curve.png

# A measured curve and its fit, in a fresh window: the result window opens
# beside it. Disabled items are skipped by the arrow keys: without a run or a
# measured curve 「測定データを開く...」 is the sixth stop, 「フィット」 then the eighth.
fit_shot() { # language (ja, en), picture
  kill $pid
  wait $pid 2>/dev/null || true
  mkdir -p "$config/solarcell"
  printf '[General]\nlanguage=%s\n' "$1" >"$config/solarcell/solarcell.conf"
  "$program" &
  pid=$!
  xdotool search --sync --pid "$pid" >/dev/null
  sleep 1
  field 2 1
  menu 6 # 測定データを開く...
  sleep 2
  xdotool type --delay 5 "$PWD/docs/example-iv.csv"
  xdotool key Return
  sleep 1
  menu 8 # フィット, then FitOK in the hold dialog
  xdotool key Return
  sleep 1.5
  scrot -o -a 48,146,1570,566 "$out/$2"
}
fit_shot ja fit-window.png
fit_shot en fit-window-en.png

# The batch table: eight files of two substrates (the example's points
# scaled a little for each cell) opened at once, grouped by the substrate's
# letter, one row chosen: its curve and fit on the chart. The result window
# that comes up with it is closed for the picture.
batch=$config/batch
mkdir -p "$batch"
names=()
for cell in A-1:1.000:1.000 A-2:0.995:1.010 A-3:1.004:0.985 A-4:0.990:1.020 \
            B-1:0.960:0.930 B-2:0.970:0.950 B-3:0.955:0.920 B-4:0.965:0.945; do
  IFS=: read -r name v i <<<"$cell"
  awk -F, -v v="$v" -v i="$i" 'NR<=3 {print; next} {printf "%.3f,%.4f\n", $1*v, $2*i}' \
    docs/example-iv.csv >"$batch/$name.csv"
  names+=("\"$name.csv\"")
done
kill $pid
wait $pid 2>/dev/null || true
printf '[General]\nlanguage=ja\n' >"$config/solarcell/solarcell.conf"
"$program" &
pid=$!
xdotool search --sync --pid "$pid" >/dev/null
sleep 1
field 2 1
menu 6 # 測定データを開く...: the folder, then its files
sleep 2
xdotool type --delay 5 "$batch/"
xdotool key Return
sleep 0.5
xdotool type --delay 5 "${names[*]}"
xdotool key Return
sleep 4
xdotool key Tab
xdotool type --delay 5 '^([AB])-'
xdotool key shift+Tab Down
sleep 1.5
result=$(xdotool search --sync --name '^フィットの結果$' | head -1)
xdotool windowfocus --sync "$result" key Escape
sleep 0.5
xdotool windowfocus --sync "$(xdotool search --name '^複数の曲線のフィット$' | head -1)"
sleep 0.5
scrot -o -a 48,146,1852,630 "$out/batch-window.png"
