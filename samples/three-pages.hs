# A three-page drawing, as a host saves it: kvsave samples/three-pages.hs -o out/sample.pdf
#
# Each page has its own media box and resolution (drawing units per inch, "LpiX"):
#   page 1  A4 portrait at 300 units per inch            -> 595 x 842 points
#   page 2  US Letter landscape at 96 units per inch     -> 792 x 612 points
#   page 3  a banner 300 by 24 inches at 100 per inch    -> large format: PDF user unit 4
# The host's page limit is 3: the fourth sheet of the drawing is not written.
# A container keeps the page box of the one before it unless "NodeID" asks for a new one.

# Two layers, handed to the filter with the document's options.
lay = new layers
lay.AddLayer 1 "Frame" 0 true
lay.AddLayer 2 "Drawing" 0 true

opts = new descriptor
opts.PutAttribute "Pages" i4:3
opts.PutAttribute "Layers" unk:lay

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null

    # Page 1: A4 portrait, 2480 x 3508 units at 300 units per inch.
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:2479
      page.PutAttribute "MediaMaxY" r8:3507
      page.PutAttribute "LpiX" r8:300
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.AppendLayer 1
        v.AppendDrawColor1 0 0 0
        v.AppendLineWidth 6
        v.AppendRectangle 150 150 2329 3357 false
        v.AppendLayer 2
        v.AppendDrawColor1 200 30 30
        v.AppendLineWidth 12
        v.AppendLine 300 300 2179 3207
        v.AppendLine 300 3207 2179 300
        v.AppendFillColor1 30 90 200
        v.AppendCircle 1240 1754 400 true
        v.EndObject

    # Page 2: US Letter landscape, 1056 x 816 units at 96 units per inch, drawn in double
    # coordinates, with a small picture (4 x 4 pixels, 24 bits) placed by its descriptor.
    page = body.CreateObject KV_CONTAINER i4:1 null
      page.PutAttribute "NodeID" i4:2
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:1055
      page.PutAttribute "MediaMaxY" r8:815
      page.PutAttribute "LpiX" r8:96
      d = page.CreateObject KV_VECTOR_BLOCKD empty null
        d.AppendLayer 1
        d.AppendDrawColor 0 0 0
        d.AppendLineWidth 2.5
        d.AppendRectangle 48 48 1007.5 767.5 false
        d.AppendLayer 2
        d.AppendDrawColor 20 140 60
        d.AppendPolygon * [200 200, 856 200, 528 616] false
        d.EndObject
      img = new descriptor
      img.Scale KV_POST_MULTIPLY 48 48 1
      img.Translate KV_POST_MULTIPLY 432 312 0
      r = page.CreateObject KV_RASTER_BLOCK empty img
        r.CreateRasterStorage 4 4 24 96 96 null 0 null
        r.AddScanline1 KV_RASTER_RGB 0 4 12 hex:0000ff_00ff00_ff0000_ffffff_00ff00_ff0000_ffffff_0000ff_ff0000_ffffff_0000ff_00ff00_ffffff_0000ff_00ff00_ff0000
        r.EndObject

    # Page 3: a banner 300 inches wide and 24 inches high at 100 units per inch. A page of
    # 200 inches or more gets a PDF user unit, so that it stays within the limits of PDF.
    page = body.CreateObject KV_CONTAINER i4:2 null
      page.PutAttribute "NodeID" i4:3
      page.PutAttribute "MediaMinX" r8:-15000
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:14999
      page.PutAttribute "MediaMaxY" r8:2399
      page.PutAttribute "LpiX" r8:100
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.AppendLayer 1
        v.AppendDrawColor1 0 0 0
        v.AppendLineWidth 20
        v.AppendRectangle -14900 100 14899 2299 false
        v.AppendLayer 2
        v.AppendDrawColor1 30 30 200
        v.AppendLine -14900 1200 14899 1200
        v.EndObject

    # A fourth sheet, beyond the page limit: the host pushes it, the filter skips it.
    page = body.CreateObject KV_CONTAINER i4:3 null
      page.PutAttribute "NodeID" i4:4
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:999
      page.PutAttribute "MediaMaxY" r8:999
      v = page.CreateObject KV_VECTOR_BLOCK empty null
        v.AppendRectangle 0 0 999 999 true
        v.EndObject
filter.CloseDocument
