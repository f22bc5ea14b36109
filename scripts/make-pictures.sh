#!/usr/bin/env bash
# Draws the program's icon (PNGs and the Windows .ico) and its two placeholder pictures into
# src/app/resources/.
# Needs ImageMagick and the IPA gothic font; the outputs are committed, so a build never runs this.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/src/app/resources"
jp=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf
latin=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
mkdir -p "$out"

icon() { # size
    local s=$1 frame=$(( $1 / 16 + 1 ))
    convert -size "${s}x${s}" xc:'#ffffc0' \
        -fill none -stroke '#109030' -strokewidth "$frame" -draw "rectangle $((frame/2)),$((frame/2)) $((s-1-frame/2)),$((s-1-frame/2))" \
        -stroke none -font "$latin" -gravity north \
        -fill '#40a8f0' -pointsize "$(( s * 30 / 100 ))" -annotate "+0+$(( s * 12 / 100 ))" 'KALV' \
        -fill '#e02020' -pointsize "$(( s * 36 / 100 ))" -annotate "+0+$(( s * 50 / 100 ))" 'SST' \
        -depth 8 -define png:exclude-chunks=date,time "$out/icon-$s.png"
}
for s in 16 32 48 256; do icon "$s"; done

# The Windows icon: 16, 32 and 48 pixels each in 16 colours, 256 colours and true colour, and 256.
ico=()
for s in 48 32 16; do
    ico+=(\( "$out/icon-$s.png" +dither -colors 16 \) \( "$out/icon-$s.png" +dither -colors 256 \) "$out/icon-$s.png")
done
convert "${ico[@]}" "$out/icon-256.png" "$out/icon.ico"

placeholder() { # file, then one line per paragraph
    local file=$1; shift
    local args=() y=150
    for line in "$@"; do
        args+=(-annotate "+0+$y" "$line")
        y=$(( y + 80 ))
    done
    convert -size 801x601 xc:white -font "$jp" -pointsize 26 -fill black -gravity north "${args[@]}" \
        -define png:exclude-chunks=date,time "$out/$file"
}
placeholder firstimage.png '右側のリストから選んでください' '操作とかreadme.txtを読んでくだしあ＞＜///' \
    '画面右下の[Clap]とかで応援いただければ嬉しいです' 'ゲーム内での声かけも嬉しい＞＜'
placeholder noimage.png 'No Image...' 'Please change the setting or take a picture.' '画像がありません…' \
    '設定を変えるか、撮影をしてください。'
