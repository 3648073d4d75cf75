#!/usr/bin/env bash
# Renders the page icon (pages/public/scorinda.svg, the one source of the artwork) into the
# 32 x 32 window icon as raw RGBA bytes (straight alpha, rows top to bottom): icons/scorinda-32.rgba,
# and the same pixels as icons/scorinda-32.png for the installed icon theme.
# Needs gdk-pixbuf's SVG loader (librsvg, comes with GTK) and ImageMagick; run it after changing the art.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
svg="$here/../pages/public/scorinda.svg"
convert_bin="$(command -v convert-im6.q16 || command -v convert)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

gdk-pixbuf-thumbnailer -s 32 "$svg" "$work/icon.png"
"$convert_bin" "$work/icon.png" -depth 8 "RGBA:$work/icon.rgba"
size="$(stat -c %s "$work/icon.rgba")"
if [ "$size" -ne 4096 ]; then
  echo "make-icon: expected 4096 bytes of 32 x 32 RGBA, got $size" >&2
  exit 1
fi
mv "$work/icon.rgba" "$here/scorinda-32.rgba"
"$convert_bin" -size 32x32 -depth 8 "RGBA:$here/scorinda-32.rgba" "PNG32:$here/scorinda-32.png"
