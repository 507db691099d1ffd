# A layer numbered 0 is a layer like any other. On a 200 x 200 point page at 72 units per inch
# (one unit is one point, the host's Y axis pointing down), the layer table names layer 1
# "Walls" and layer 0 "Base":
#   layer 1 "Walls"  a red square, x 20-90, y 50-120
#   layer 0 "Base"   a blue square, x 110-180, y 50-120, drawn after the red one: it lands in
#                    the group "Base", not in the group left open by "Walls"
lay = new layers
lay.AddLayer 1 "Walls" 1 true
lay.AddLayer 0 "Base" 1 true

opts = new descriptor
opts.PutAttribute "Pages" i4:1
opts.PutAttribute "Layers" unk:lay

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:199
      page.PutAttribute "MediaMaxY" r8:199
      page.PutAttribute "LpiX" r8:72
      page.PutAttribute "Layers" unk:lay
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.AppendLayer 1
        v.AppendDrawColor1 255 0 0
        v.AppendFillColor1 255 0 0
        v.AppendRectangle 20 50 90 120 true
        v.AppendLayer 0
        v.AppendDrawColor1 0 0 255
        v.AppendFillColor1 0 0 255
        v.AppendRectangle 110 50 180 120 true
        v.EndObject
filter.CloseDocument
