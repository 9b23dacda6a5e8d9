#!/usr/bin/env bash
# Draws the tool-bar and window icons of the stamp maker (ImageMagick). The
# results are committed; run this again only to change an icon.
set -euo pipefail
cd "$(dirname "$0")"
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc

draw() { # name.png, then drawing options on a 64 x 64 transparent square
    local out=$1
    shift
    convert -size 64x64 xc:none "$@" -resize 32x32 "$out"
}
ico() { # name: turns name.png into name.ico
    convert "$1.png" "$1.ico" && rm "$1.png"
}

red='#c8161d' blue='#2c6fbf' green='#2e9b3a' grey='#4a4a4a'

draw win.png -fill none -stroke "$red" -strokewidth 5 -draw 'circle 32,32 32,5' \
    -fill "$red" -stroke none -font "$font" -pointsize 32 -gravity center -annotate +0+0 '印'

draw open.png -fill '#e8b84a' -stroke '#9a7420' -strokewidth 2 \
    -draw 'polygon 6,14 24,14 29,20 58,20 58,52 6,52' \
    -fill '#f6d57e' -draw 'polygon 6,52 14,28 62,28 55,52'

draw exit.png -fill "$red" -stroke none -draw 'circle 32,32 32,6' \
    -stroke white -strokewidth 6 -draw 'line 22,22 42,42' -draw 'line 42,22 22,42'

draw save.png -fill "$blue" -stroke '#1d4a80' -strokewidth 2 \
    -draw 'polygon 8,8 50,8 56,14 56,56 8,56' \
    -fill white -stroke none -draw 'rectangle 16,8 46,24' \
    -fill '#dfe8f3' -draw 'rectangle 14,34 50,56' -fill "$blue" -draw 'rectangle 38,11 43,21'

lens() { # name.png, then the sign drawn in the lens
    local out=$1
    shift
    draw "$out" -fill '#e6f0fb' -stroke "$grey" -strokewidth 5 -draw 'circle 26,26 26,6' \
        -strokewidth 9 -draw 'line 41,41 56,56' -stroke "$blue" -strokewidth 5 "$@"
}
lens big.png -draw 'line 16,26 36,26' -draw 'line 26,16 26,36'
lens small.png -draw 'line 16,26 36,26'

draw leftright.png -stroke "$grey" -strokewidth 2 -draw 'line 32,6 32,58' \
    -stroke "$blue" -strokewidth 6 -draw 'line 14,32 50,32' -stroke none -fill "$blue" \
    -draw 'polygon 4,32 18,20 18,44' -draw 'polygon 60,32 46,20 46,44'
draw updown.png -stroke "$grey" -strokewidth 2 -draw 'line 6,32 58,32' \
    -stroke "$blue" -strokewidth 6 -draw 'line 32,14 32,50' -stroke none -fill "$blue" \
    -draw 'polygon 32,4 20,18 44,18' -draw 'polygon 32,60 20,46 44,46'

crop=(-fill none -stroke "$grey" -strokewidth 6 -draw 'polyline 16,4 16,48 60,48'
      -draw 'polyline 4,16 48,16 48,60')
draw cut.png "${crop[@]}"
draw cancelcut.png "${crop[@]}" -stroke "$red" -strokewidth 7 \
    -draw 'line 26,26 56,56' -draw 'line 56,26 26,56'
draw finish.png -fill none -stroke "$green" -strokewidth 10 -draw 'polyline 10,34 26,50 56,16'

draw left.png -fill none -stroke "$blue" -strokewidth 7 -draw 'arc 12,12 52,52 180,450' \
    -stroke none -fill "$blue" -draw 'polygon 2,30 22,30 12,44'
draw right.png -fill none -stroke "$blue" -strokewidth 7 -draw 'arc 12,12 52,52 90,360' \
    -stroke none -fill "$blue" -draw 'polygon 42,30 62,30 52,44'

for name in open big small leftright updown save cut cancelcut finish; do ico "$name"; done
