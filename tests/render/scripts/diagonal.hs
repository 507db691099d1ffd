# A red diagonal line, 3 points wide, on a 200 x 200 point page at 72 units per inch (one unit is
# one point). The host's Y axis points down (no "DirectionY"), so the line runs from 20 points
# right and 30 points below the top left corner to 180 right and 130 down.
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
        v.AppendDrawColor1 255 0 0
        v.AppendLineWidth 3
        v.AppendLine 20 30 180 130
        v.EndObject
filter.CloseDocument
