# An image on a banner and on the page after it. Page 1 is a banner of 250 x 20 inches at 72
# units per inch, so large that with "PDFLargeFormat" it gets a PDF user unit (4 points); page 2,
# a box of its own ("NodeID"), is an ordinary 200 x 200 points. Each holds the same 24-bit raster
# of 600 x 600 pixels placed 2 inches wide (0.24 units a pixel), 300 pixels an inch: at the
# filter's raster resolution of 300 dpi both images keep all their pixels.
opts = new descriptor
opts.PutAttribute "Pages" i4:2
opts.PutAttribute "PDFLargeFormat" bool:true

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    banner = body.CreateObject KV_CONTAINER i4:0 null
      banner.PutAttribute "MediaMinX" r8:0
      banner.PutAttribute "MediaMinY" r8:0
      banner.PutAttribute "MediaMaxX" r8:17999
      banner.PutAttribute "MediaMaxY" r8:1439
      banner.PutAttribute "LpiX" r8:72
      place = new descriptor
      place.Scale KV_POST_MULTIPLY 0.24 0.24 1
      place.Translate KV_POST_MULTIPLY 100 100 0
      r = banner.CreateObject KV_RASTER_BLOCK empty place
        r.CreateRasterStorage 600 600 24 300 300 null 0 null
        r.EndObject
    page = body.CreateObject KV_CONTAINER i4:1 null
      page.PutAttribute "NodeID" i4:1
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:199
      page.PutAttribute "MediaMaxY" r8:199
      page.PutAttribute "LpiX" r8:72
      r = page.CreateObject KV_RASTER_BLOCK empty place
        r.CreateRasterStorage 600 600 24 300 300 null 0 null
        r.EndObject
filter.CloseDocument
