#!/usr/bin/env bash
# Makes a demo game install folder: ScreenShot/ with shots named as the game names them, and
# Data/Sound/BGM/ with a short generated tune under each music file name the tool knows.
# Usage: make-demo.sh FOLDER
set -euo pipefail
game="$1"
shots="$game/ScreenShot"
mkdir -p "$shots"

shot() { # name width height colour-from colour-to
    [ -f "$shots/$1" ] && return
    convert -size "$2x$3" "gradient:$4-$5" -font DejaVu-Sans -fill white -stroke black -strokewidth 2 -gravity center \
        -pointsize $(( $3 / 13 )) -annotate +0+0 "$1\n$2×$3" -quality 88 "$shots/$1"
}
shot kalvshot090625_032319.jpg 800 600 '#203060' '#90c0f0'
shot kalvshot090625_032544.jpg 1024 768 '#602020' '#f0c090'
shot kalvshot090626_211003.jpg 1920 1080 '#206020' '#c0f090'
shot kalvshot090627_080012.jpg 800 600 '#404040' '#e0e0e0'
shot kalvshot090628_123456.jpg 1024 768 '#502060' '#e090f0'
shot kalvshot090701_000001.jpg 1920 1080 '#205050' '#90f0e0'
shot kalvshot090702_175959.jpg 800 600 '#605020' '#f0e090'
shot kalvshot090703_094530.jpg 1024 768 '#203040' '#a0c0d0'
shot kalvshot090704_220145.jpg 1920 1080 '#402020' '#d0a0a0'
shot KALVSHOT090705_101010.JPG 800 600 '#304020' '#c0d0a0'
shot kalvshot090706_131313.jpg 1024 768 '#202060' '#a0a0f0'
shot a.jpg 800 600 '#000000' '#808080'
shot .hidden090707_141414.jpg 800 600 '#ff0000' '#ffffff'

bgm="$game/Data/Sound/BGM"
mkdir -p "$bgm"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tune() { # name root-note-in-semitones-from-A4: five plucked notes of a pentatonic phrase, 3 s
    [ -f "$bgm/$1" ] && return
    local chain=() step
    for step in 0 4 7 9 12; do
        chain+=(synth 0.6 pluck "%$(($2 + step))" fade 0 0.6 0.2 :)
    done
    sox -V1 -n -r 44100 -c 2 "$tmp/tune.wav" "${chain[@]:0:${#chain[@]}-1}"
    lame --quiet -q 7 -b 96 "$tmp/tune.wav" "$bgm/$1"
}
tune BGM_OstrelPort.mp3 -12
tune BGM_OstrelField2.mp3 -10
tune BGM_OstrelField.mp3 -9
tune BGM_Thornhall.mp3 -7
tune BGM_SilentReef.mp3 -5
tune BGM_QRT.mp3 -4
tune BGM_Title.mp3 -2
tune BGM_Miraz2.mp3 0
tune BGM_Miraz.mp3 2
tune BGM_MirazGrave.mp3 3
tune BGM_MirazPort.mp3 5
tune BGM_Goblin.mp3 7
tune BGM_Canyon.mp3 8
tune BGM_Belqua.mp3 10
tune BGM_MirazCastle.mp3 12
tune BGM_Corvenna.mp3 14
