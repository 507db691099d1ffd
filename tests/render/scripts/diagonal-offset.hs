# The line of diagonal.hs on a media box that starts at (1000, 2000), at 144 units per inch (two
# units per point): the page is again 200 x 200 points, and after the shift to the origin and the
# scale the line lies where diagonal.hs puts it, 20 points right and 30 below the top left corner
# to 180 right and 130 down. Its width of 6 units is 3 points.
opts = new descriptor
opts.PutAttribute "Pages" i4:1

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:1000
      page.PutAttribute "MediaMinY" r8:2000
      page.PutAttribute "MediaMaxX" r8:1399
      page.PutAttribute "MediaMaxY" r8:2399
      page.PutAttribute "LpiX" r8:144
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.AppendDrawColor1 255 0 0
        v.AppendLineWidth 6
        v.AppendLine 1040 2060 1360 2260
        v.EndObject
filter.CloseDocument
