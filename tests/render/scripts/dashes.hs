# Two blue lines 2 points wide on a 200 x 200 point page (one unit is one point, Y down), both
# from 20 to 180 points from the left: 60 points from the top dashed (line style 1), 120 points
# from the top solid again (line style 0).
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
        v.AppendLineWidth 2
        v.AppendLineStyle 1
        v.AppendLine 20 60 180 60
        v.AppendLineStyle 0
        v.AppendLine 20 120 180 120
        v.EndObject
filter.CloseDocument
