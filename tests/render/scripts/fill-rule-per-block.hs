# The fill rule belongs to the block that selects it. Two blocks on a 200 x 200 point page at 72
# units per inch draw the same poly-polygon, a ring whose hole runs the same way round as its
# outline, 70 points square with a hole of 30:
#   x 20-90,   y 65-135   the first block selects the even-odd rule: the hole stays empty
#   x 110-180, y 65-135   the second block selects no rule, so the default non-zero rule fills
#                         the hole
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
      first = page.CreateObject KV_VECTOR_BLOCK empty null
        first.AppendPolyFillMode KV_ALTERNATE
        first.AppendDrawColor1 0 0 255
        first.AppendFillColor1 255 0 0
        first.AppendPolyPolygon 2 [4 4] * [20 65, 90 65, 90 135, 20 135, \
                                           40 85, 70 85, 70 115, 40 115] true
        first.EndObject
      second = page.CreateObject KV_VECTOR_BLOCK empty null
        second.AppendDrawColor1 0 0 255
        second.AppendFillColor1 255 0 0
        second.AppendPolyPolygon 2 [4 4] * [110 65, 180 65, 180 135, 110 135, \
                                            130 85, 160 85, 160 115, 130 115] true
        second.EndObject
filter.CloseDocument
