# A hatch fill on a 200 x 200 point page at 72 units per inch (one unit is one point, the host's
# Y axis pointing down). Pattern 0 is a cell of 16 x 16 pixels, one point each: its rows, top row
# first, hold 2 bytes each, one bit a pixel, 0 black and 1 white; the first 4 rows are black. So
# the square from 40 to 160 (both ways) filled with it shows black stripes 4 points high every 16
# points, inside a blue hairline outline. Then the solid fill is back: a green bar spans x 40-160,
# y 170-190.
opts = new descriptor
opts.PutAttribute "Pages" i4:1

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:199
      page.PutAttribute "MediaMaxY" r8:199
      page.PutAttribute "LpiX" r8:72
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.DefineFillPattern 0 16 16 * hex:0000_0000_0000_0000_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff_ffff
        v.AppendDrawColor1 0 0 255
        v.AppendFillStyle 3 0
        v.AppendRectangle 40 40 160 160 true
        # Solid again; the pattern's end resets the colours, so they are given anew.
        v.AppendFillStyle 0 0
        v.AppendDrawColor1 0 200 0
        v.AppendFillColor1 0 200 0
        v.AppendRectangle 40 170 160 190 true
        v.EndObject
filter.CloseDocument
