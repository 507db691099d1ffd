# The poly-polygon of even-odd.hs with both rings running the same way round. Under the even-odd
# rule that the host selects the hole stays empty whatever the direction of its ring.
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
                                       70 70, 130 70, 130 130, 70 130] true
        v.EndObject
filter.CloseDocument
