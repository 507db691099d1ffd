# Bitmaps of vector blocks on a 200 x 200 point page at 72 units per inch (one unit is one point,
# the host's Y axis pointing down), each a packed DIB (BITMAPINFOHEADER, colour table, rows
# bottom-up padded to 4 bytes) of 2 x 2 pixels stretched over a yellow square of 60 points:
#   x 20-80,   y 20-80    24 bits, opaque: red, white over green, blue; the white hides the yellow
#   x 120-180, y 20-80    the same DIB in a block that names a transparent colour: the yellow
#                         shows where the DIB is white
#   x 20-80,   y 120-180  1 bit, transparent: black, white over white, black
#   x 120-180, y 120-180  8 bits with four colours, transparent: as the 24-bit one
opts = new descriptor
opts.PutAttribute "Pages" i4:1

rgb = hex:28000000_02000000_02000000_0100_1800_00000000_10000000_00000000_00000000_00000000_00000000_00ff00_ff0000_0000_0000ff_ffffff_0000
mono = hex:28000000_02000000_02000000_0100_0100_00000000_08000000_00000000_00000000_02000000_00000000_00000000_ffffff00_80000000_40000000
indexed = hex:28000000_02000000_02000000_0100_0800_00000000_08000000_00000000_00000000_04000000_00000000_0000ff00_ffffff00_00ff0000_ff000000_02030000_00010000

# The block descriptor that names a transparent colour (the back end makes white transparent).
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
      solid = page.CreateObject KV_VECTOR_BLOCK empty null
        solid.AppendDrawColor1 255 220 0
        solid.AppendFillColor1 255 220 0
        solid.AppendRectangle 20 20 80 80 true
        solid.AppendDib 20 20 80 80 * rgb 0x00CC0020
        solid.EndObject
      clear = page.CreateObject KV_VECTOR_BLOCK empty see_through
        clear.AppendDrawColor1 255 220 0
        clear.AppendFillColor1 255 220 0
        clear.AppendRectangle 120 20 180 80 true
        clear.AppendDib 120 20 180 80 * rgb 0x00CC0020
        clear.AppendRectangle 20 120 80 180 true
        clear.AppendDib 20 120 80 180 * mono 0x00CC0020
        clear.AppendRectangle 120 120 180 180 true
        clear.AppendDib 120 120 180 180 * indexed 0x00CC0020
        clear.EndObject
filter.CloseDocument
