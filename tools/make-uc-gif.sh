#!/usr/bin/env bash
# Draws pages/public/uc.gif: a 200 x 200 "under construction" picture in 4 frames (a road barrier
# whose stripes march along, a blinking lamp and a cone). Our own artwork; rerun after changing it.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../pages/public/uc.gif"
convert_bin="$(command -v convert-im6.q16 || command -v convert)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

frames=()
for frame in 0 1 2 3; do
  # Barrier board: yellow with black diagonal stripes shifted by a quarter period per frame.
  stripes=()
  for ((x = -40 + frame * 8; x < 200; x += 32)); do
    stripes+=(-draw "polygon $x,28 $((x + 16)),28 $((x + 36)),0 $((x + 20)),0")
  done
  "$convert_bin" -size 150x28 xc:'#facc15' -fill '#111827' "${stripes[@]}" "$work/board$frame.png"

  if ((frame % 2 == 0)); then lamp='#f97316'; glow='#fdba74'; else lamp='#7c2d12'; glow='none'; fi
  "$convert_bin" -size 200x200 xc:'#e0f2fe' \
    -fill '#a8a29e' -draw 'rectangle 0,170 199,199' \
    -fill '#57534e' -draw 'rectangle 0,168 199,171' \
    -fill '#374151' -draw 'rectangle 52,96 60,170' -draw 'rectangle 150,96 158,170' \
    "$work/board$frame.png" -geometry +30+82 -composite \
    -fill '#111827' -draw 'rectangle 100,64 110,82' \
    -fill "$glow" -draw 'circle 105,52 105,34' \
    -fill "$lamp" -draw 'circle 105,52 105,42' \
    -fill '#ea580c' -draw 'polygon 6,170 22,112 34,112 50,170' \
    -fill '#ffffff' -draw 'polygon 15,138 41,138 44,150 12,150' \
    -fill '#ea580c' -draw 'rectangle 2,166 54,172' \
    -fill '#ea580c' -draw 'polygon 160,170 172,128 180,128 192,170' \
    -fill '#ffffff' -draw 'polygon 167,148 185,148 187,156 165,156' \
    -fill '#ea580c' -draw 'rectangle 157,167 195,172' \
    "$work/frame$frame.gif"
  frames+=("$work/frame$frame.gif")
done

"$convert_bin" -delay 30 -loop 0 "${frames[@]}" -layers Optimize "$out"
"$convert_bin" "$out" -format '%W x %H\n' info: | uniq -c | sed 's/^ *\([0-9]*\) /uc.gif: \1 frames, /'
