# Two circles on a 200 x 200 point page (one unit is one point, Y down): a filled one about
# (55, 100) with radius 40, orange, without an outline; and an outlined one about (150, 100) with
# radius 35, a blue line 2 points wide, empty inside.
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
        v.AppendDrawColor1 0 0 255
        v.AppendFillColor1 255 160 0
        v.AppendLineWidth 2
        v.AppendCircle 55 100 40 true
        v.AppendCircle 150 100 35 false
        v.EndObject
filter.CloseDocument
