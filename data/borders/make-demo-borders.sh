#!/bin/sh
# Draws the demo borders' pictures into frames/ (run by hand when they change;
# the pictures are kept in the repository). Needs ImageMagick's convert.
set -eu
cd "$(dirname "$0")"
C=/usr/bin/convert
rm -rf frames
mkdir -p frames/Weiss frames/Gold frames/Oval frames/Vignette

# Weiss: white element border (coloured by the area), plain and "breit".
mk_elements() { # size suffix
  s=$1; x=$2
  $C -size ${s}x${s} xc:white -alpha set -region $((s/2))x$((s/2))+$((s/2))+$((s/2)) -alpha transparent frames/Weiss/lo$x.png
  $C -size ${s}x${s} xc:white -alpha set -region $((s/2))x$((s/2))+0+$((s/2)) -alpha transparent frames/Weiss/ro$x.png
  $C -size ${s}x${s} xc:white -alpha set -region $((s/2))x$((s/2))+$((s/2))+0 -alpha transparent frames/Weiss/lu$x.png
  $C -size ${s}x${s} xc:white -alpha set -region $((s/2))x$((s/2))+0+0 -alpha transparent frames/Weiss/ru$x.png
  $C -size 16x$((s/2)) xc:white -alpha set frames/Weiss/o$x.png
  $C -size 16x$((s/2)) xc:white -alpha set frames/Weiss/u$x.png
  $C -size $((s/2))x16 xc:white -alpha set frames/Weiss/l$x.png
  $C -size $((s/2))x16 xc:white -alpha set frames/Weiss/r$x.png
}
mk_elements 24 ""
mk_elements 60 "_breit"

# Gold: pre-rendered overlays, a golden frame around a transparent middle.
for wh in 2400x1800 1800x2400 2000x2000; do
  w=${wh%x*}; h=${wh#*x}
  $C -size $wh xc:none -fill '#c8a040' -draw "rectangle 0,0 $((w-1)),$((h-1))" \
     -fill '#e8d080' -draw "rectangle 40,40 $((w-41)),$((h-41))" \
     -alpha set -region $((w-200))x$((h-200))+100+100 -alpha transparent frames/Gold/overlay_$wh.png
done

# Oval: an image mask, opaque inside an ellipse.
for wh in 2400x1800 1800x2400; do
  w=${wh%x*}; h=${wh#*x}
  $C -size $wh xc:none -fill white -draw "ellipse $((w/2)),$((h/2)) $((w/2-20)),$((h/2-20)) 0,360" frames/Oval/mask_$wh.png
done

# Vignette: overlay and mask together, the overlay delivered as JPEG.
$C -size 2400x1800 radial-gradient:none-black -alpha set frames/Vignette/overlay_2400x1800.png
$C -size 2400x1800 xc:none -fill white -draw "roundrectangle 60,60 2339,1739 120,120" frames/Vignette/mask_2400x1800.png

# Previews for the border lists.
for b in Weiss:white Gold:'#c8a040' Oval:'#6090c0' Vignette:black; do
  $C -size 120x90 xc:'#a0a0a0' -fill none -stroke "${b#*:}" -strokewidth 10 -draw "rectangle 8,8 111,81" \
     frames/${b%%:*}/rahmen.png
done
