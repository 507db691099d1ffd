# Bitmaps whose header asks more of the filter, and the state an image leaves behind, on a
# 200 x 200 point page at 72 units per inch (one unit is one point, the host's Y axis pointing
# down). Every DIB is 2 x 2 pixels stretched over a square of 60 points:
#   x 20-80,   y 20-80    32 bits, BI_BITFIELDS with the masks of plain 32-bit rows (red
#                         0x00FF0000, green 0x0000FF00, blue 0x000000FF): red, white over green,
#                         blue
#   x 120-180, y 20-80    the same colours with the masks the other way round (red 0x000000FF,
#                         blue 0x00FF0000)
#   x 20-80,   y 120-180  a 1-bit DIB (entry 0 black, entry 1 white) drawn with SRCPAINT over a
#                         yellow square in a block that names a transparent colour: an OR leaves
#                         the yellow under the black pixels (top left, bottom right) and paints
#                         the white ones white
#   x 120-180, y 110-190  a hatch after that image: black stripes 4 points high every 16 points
#                         on white, as without the image
#   x 90-110,  y 90-110   two DIBs the filter refuses (nothing drawn, paper shows): an 8-bit DIB
#                         of 48 bytes whose colour count, 0x4001, is more than 8 bits can index
#                         (its first entry is red), and a run-length encoded one
opts = new descriptor
opts.PutAttribute "Pages" i4:1

masked = hex:28000000_02000000_02000000_0100_2000_03000000_10000000_00000000_00000000_00000000_00000000_0000ff00_00ff0000_ff000000_00ff0000_ff000000_0000ff00_ffffff00
swapped = hex:28000000_02000000_02000000_0100_2000_03000000_10000000_00000000_00000000_00000000_00000000_ff000000_00ff0000_0000ff00_00ff0000_0000ff00_ff000000_ffffff00
mono = hex:28000000_02000000_02000000_0100_0100_00000000_08000000_00000000_00000000_02000000_00000000_00000000_ffffff00_80000000_40000000
too_many = hex:28000000_01000000_01000000_0100_0800_00000000_04000000_00000000_00000000_01400000_00000000_0000ff00_00000000
encoded = hex:28000000_02000000_02000000_0100_0800_01000000_08000000_00000000_00000000_01000000_00000000_0000ff00_02000000_02000000_00010000

see_through = new descriptor native
see_through.PutAttribute "TransparentColor" i4:0x00FFFFFF

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:199
      page.PutAttribute "MediaMaxY" r8:199
      page.PutAttribute "LpiX" r8:72
      bits = page.CreateObject KV_VECTOR_BLOCK empty null
        bits.AppendDib 20 20 80 80 * masked 0x00CC0020
        bits.AppendDib 120 20 180 80 * swapped 0x00CC0020
        bits.AppendDib 90 90 110 110 * too_many 0x00CC0020 => E_INVALIDARG
        bits.AppendDib 90 90 110 110 * encoded 0x00CC0020 => E_INVALIDARG
        bits.EndObject
      ored = page.CreateObject KV_VECTOR_BLOCK empty see_through
        ored.AppendDrawColor1 255 220 0
        ored.AppendFillColor1 255 220 0
        ored.AppendRectangle 20 120 80 180 true
        ored.AppendDib 20 120 80 180 * mono 0x00EE0086
        ored.EndObject
      hatch = page.CreateObject KV_VECTOR_BLOCK empty null
        hatch.DefineFillPattern 0 16 16 * hex:0000_0000_0000_0000_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff
        hatch.AppendDrawColor1 255 255 255
        hatch.AppendFillStyle 3 0
        hatch.AppendRectangle 120 110 180 190 true
        hatch.EndObject
filter.CloseDocument
