# Drawing on the host's layers, on a 200 x 200 point page at 72 units per inch (one unit is one
# point, the host's Y axis pointing down). The layer table names three layers; every layer
# becomes an optional-content group of its name, and the drawing of a layer lands in its group:
#   outside any layer  an orange bar, x 20-180, y 10-30
#   layer 1 "Walls"    a red square, x 20-90, y 50-120
#   layer 2 "Doors"    a blue square, x 110-180, y 50-120
#   layer 3 "Hidden"   hidden by the host: its green bar (x 20-180, y 150-180) is left out
lay = new layers
lay.AddLayer 1 "Walls" 1 true
lay.AddLayer 2 "Doors" 1 true
lay.AddLayer 3 "Hidden" 0 false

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
        v.AppendDrawColor1 255 160 0
        v.AppendFillColor1 255 160 0
        v.AppendRectangle 20 10 180 30 true
        v.AppendLayer 1
        v.AppendDrawColor1 255 0 0
        v.AppendFillColor1 255 0 0
        v.AppendRectangle 20 50 90 120 true
        v.AppendLayer 2
        v.AppendDrawColor1 0 0 255
        v.AppendFillColor1 0 0 255
        v.AppendRectangle 110 50 180 120 true
        v.AppendLayer 3
        v.AppendDrawColor1 0 200 0
        v.AppendFillColor1 0 200 0
        v.AppendRectangle 20 150 180 180 true
        v.EndObject
filter.CloseDocument
