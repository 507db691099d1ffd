# A filled rectangle on a 200 x 200 point page (one unit is one point, Y down): green inside,
# with the hairline outline every filled shape gets, in the blue of the draw colour. It spans 40
# to 160 points from the left and 50 to 150 points from the top.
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
        v.AppendFillColor1 0 200 0
        v.AppendLineWidth 3
        v.AppendRectangle 40 50 160 150 true
        v.EndObject
filter.CloseDocument
