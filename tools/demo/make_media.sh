#!/bin/sh
# Writes the demo's movies with ffmpeg into the given folder (demo/movies):
#
#   boat.mpg  what the hero sees when he looks at his boat, played full
#             screen: a 320x180 test card (colour bars) with an 880 Hz tone,
#             4 s (MPEG-1 video, MP2 mono sound at 44100 Hz)
#   shop.mpg  the street's shop window, looped: 80x56 stripes of colour
#             drifting across and down once a second, 2 s without sound
#
# Both are drawn by ffmpeg's own sources and encoders with the bit-exact
# flags, no metadata and one thread (the encoder cuts its work by the count
# of threads, which changes the bytes), so that the files are the same on
# every run and every machine.
#
#     sh tools/demo/make_media.sh demo/movies
set -eu

if [ $# -ne 1 ]; then
  echo "usage: make_media.sh OUTPUT_FOLDER" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
exact="-threads 1 -filter_threads 1 -fflags +bitexact -flags:v +bitexact -map_metadata -1 -f mpeg"

ffmpeg -v error -nostdin -y \
  -f lavfi -i "smptebars=size=320x180:rate=25:duration=4" \
  -f lavfi -i "sine=frequency=880:sample_rate=44100:duration=4" \
  -map 0:v -map 1:a -c:v mpeg1video -q:v 3 -c:a mp2 -b:a 64k -ac 1 -flags:a +bitexact \
  $exact "$out/boat.mpg"

# A whole number of periods in 2 s: the loop shows no seam.
ffmpeg -v error -nostdin -y \
  -f lavfi -i "color=c=black:size=80x56:rate=25:duration=2,format=rgb24,geq=r='128+100*sin(2*PI*(X/32-T))':g='128+100*sin(2*PI*(Y/24+T))':b='160+60*sin(2*PI*T)'" \
  -c:v mpeg1video -pix_fmt yuv420p -q:v 3 \
  $exact "$out/shop.mpg"
