# A host that sends its raster lines in strips of a fixed size, on a 200 x 200 point page at 72
# units per inch (one unit is one point, the host's Y axis pointing down). The 24-bit image of
# 4 x 4 pixels of 10 points fills x 20-60, y 20-60; it comes in strips of 3 lines, so the second
# strip holds line 3, the last line of the image, and two lines past it. The lines inside the
# image are drawn: lines 0 to 2 red, line 3 blue (y 50-60).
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
      place = new descriptor
      place.Scale KV_POST_MULTIPLY 10 10 1
      place.Translate KV_POST_MULTIPLY 20 20 0
      r = page.CreateObject KV_RASTER_BLOCK empty place
        r.CreateRasterStorage 4 4 24 72 72 null 0 null
        # Three bytes a pixel: blue, green, red.
        r.AddScanline1 KV_RASTER_RGB 0 3 12 hex:0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff_0000ff
        r.AddScanline1 KV_RASTER_RGB 3 3 12 hex:ff0000_ff0000_ff0000_ff0000_00ff00_00ff00_00ff00_00ff00_00ff00_00ff00_00ff00_00ff00
        r.EndObject
filter.CloseDocument
