# Four raster blocks on a 200 x 200 point page at 72 units per inch (one unit is one point, the
# host's Y axis pointing down). Each image is a few pixels of 10 x 10 points, placed by its
# descriptor (scaled, then moved), its lines numbered from the top of the image. Their quadrants
# differ, so that an image drawn mirrored or turned shows the wrong colour in a corner:
#   x 20-60,   y 20-60    1 bit, 4 x 4: the top left quadrant black, the rest white
#   x 120-160, y 20-60    8 bits, 4 x 4: red, green over blue, yellow
#   x 20-60,   y 110-150  24 bits, 4 x 4: blue, red over green, magenta
#   x 110-130, y 100-140  24 bits, 8 x 4 (four pixels a quadrant) of 5 points, turned a quarter:
#                         red, blue over green, yellow. The filter draws a turned raster block
#                         upright at the bottom left corner of its turned box, at its scale:
#                         x 110-150, y 120-140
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

      # Run lists of 16-bit (start, end) pairs up to 0xFFFF: the first two pixels of the first
      # two lines are black; the lines not sent stay white.
      mono = new descriptor
      mono.Scale KV_POST_MULTIPLY 10 10 1
      mono.Translate KV_POST_MULTIPLY 20 20 0
      r = page.CreateObject KV_RASTER_BLOCK empty mono
        r.CreateRasterStorage 4 4 1 72 72 null 0 null
        r.AddScanline1 KV_RASTER_RLC_16 0 2 8 hex:0000_0200_ffff_0000_0000_0200_ffff_0000
        r.EndObject

      # Colour table entries 0x00RRGGBB: red, green, blue, yellow; one index byte a pixel.
      indexed = new descriptor
      indexed.Scale KV_POST_MULTIPLY 10 10 1
      indexed.Translate KV_POST_MULTIPLY 120 20 0
      r = page.CreateObject KV_RASTER_BLOCK empty indexed
        r.CreateRasterStorage 4 4 8 72 72 null 4 [0x00FF0000 0x0000FF00 0x000000FF 0x00FFFF00]
        r.AddScanline1 KV_RASTER_INDEX_8 0 4 4 hex:00000101_00000101_02020303_02020303
        r.EndObject

      # Three bytes a pixel: blue, green, red.
      rgb = new descriptor
      rgb.Scale KV_POST_MULTIPLY 10 10 1
      rgb.Translate KV_POST_MULTIPLY 20 110 0
      r = page.CreateObject KV_RASTER_BLOCK empty rgb
        r.CreateRasterStorage 4 4 24 72 72 null 0 null
        r.AddScanline1 KV_RASTER_RGB 0 2 12 hex:ff0000_ff0000_0000ff_0000ff_ff0000_ff0000_0000ff_0000ff
        r.AddScanline1 KV_RASTER_RGB 2 2 12 hex:00ff00_00ff00_ff00ff_ff00ff_00ff00_00ff00_ff00ff_ff00ff
        r.EndObject

      # 8 x 4 pixels of 5 points, turned by 90 degrees about the image's top left corner, then
      # moved.
      turned = new descriptor
      turned.Scale KV_POST_MULTIPLY 5 5 1
      turned.Rotate KV_POST_MULTIPLY 90 0 0 1
      turned.Translate KV_POST_MULTIPLY 130 100 0
      r = page.CreateObject KV_RASTER_BLOCK empty turned
        r.CreateRasterStorage 8 4 24 72 72 null 0 null
        r.AddScanline1 KV_RASTER_RGB 0 2 24 hex:0000ff_0000ff_0000ff_0000ff_ff0000_ff0000_ff0000_ff0000_0000ff_0000ff_0000ff_0000ff_ff0000_ff0000_ff0000_ff0000
        r.AddScanline1 KV_RASTER_RGB 2 2 24 hex:00ff00_00ff00_00ff00_00ff00_00ffff_00ffff_00ffff_00ffff_00ff00_00ff00_00ff00_00ff00_00ffff_00ffff_00ffff_00ffff
        r.EndObject
filter.CloseDocument
