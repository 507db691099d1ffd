# A poly-polygon filled with the even-odd rule on a 200 x 200 point page (one unit is one point,
# Y down): a red square ring from 30 to 170 points with a square hole from 70 to 130 points. The
# hole is the second ring, running the other way round, as drawing hosts send holes.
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
        v.AppendPolyFillMode KV_ALTERNATE
        v.AppendDrawColor1 0 0 255
        v.AppendFillColor1 255 0 0
        v.AppendPolyPolygon 2 [4 4] * [30 30, 170 30, 170 170, 30 170, \
                                       70 70, 70 130, 130 130, 130 70] true
        v.EndObject
filter.CloseDocument
