# Raster blocks, as a host sends scanned or painted images: kvsave samples/raster.hs -o out/raster.pdf
#
# One A4 page at 300 units per inch with four images, each placed by its descriptor:
#   top left      a bi-level image (1 bit) sent as run lists: a black frame with a cross
#   top right     a 16-colour image (4 bits): four bands of colour
#   bottom left   a true-colour image (24 bits): a 4 x 4 checkerboard of red, green and blue
#   bottom right  a 32-bit image whose fourth byte of every pixel is dropped, with white named
#                 as its transparent colour
# Lines are numbered from the top of the image; they may come in any order.

opts = new descriptor
opts.PutAttribute "Pages" i4:1

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    page = body.CreateObject KV_CONTAINER i4:0 null
      page.PutAttribute "MediaMinX" r8:0
      page.PutAttribute "MediaMinY" r8:0
      page.PutAttribute "MediaMaxX" r8:2479
      page.PutAttribute "MediaMaxY" r8:3507
      page.PutAttribute "LpiX" r8:300

      # 16 x 16 pixels, each 50 units (1/6 inch) wide. Run lists: (start, end) pairs of 16-bit
      # values, up to 0xFFFF; a pair sets pixels start to end - 1. Each line is 16 bytes long.
      mono = new descriptor
      mono.Scale KV_POST_MULTIPLY 50 50 1
      mono.Translate KV_POST_MULTIPLY 300 300 0
      r = page.CreateObject KV_RASTER_BLOCK empty mono
        r.CreateRasterStorage 16 16 1 300 300 null 0 null
        r.AddScanline1 KV_RASTER_RLC_16 0 1 16 hex:0000_1000_ffff_0000_0000_0000_0000_0000
        r.AddScanline1 KV_RASTER_RLC_16 15 1 16 hex:0000_1000_ffff_0000_0000_0000_0000_0000
        r.AddScanline1 KV_RASTER_RLC_16 1 6 16 hex:0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000
        r.AddScanline1 KV_RASTER_RLC_16 9 6 16 hex:0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000_0000_0100_0700_0900_0f00_1000_ffff_0000
        r.AddScanline1 KV_RASTER_RLC_16 7 2 16 hex:0000_1000_ffff_0000_0000_0000_0000_0000_0000_1000_ffff_0000_0000_0000_0000_0000
        r.EndObject

      # 8 x 4 pixels of 16 colours (blue, green, red, reserved), two pixels a byte.
      bands = new descriptor
      bands.Scale KV_POST_MULTIPLY 100 100 1
      bands.Translate KV_POST_MULTIPLY 1380 300 0
      r = page.CreateObject KV_RASTER_BLOCK empty bands
        r.CreateRasterStorage 8 4 4 300 300 null 16 [0x00000000 0x000000C0 0x0000C000 0x00C00000 0x0000C0C0 0x00C0C000 0x00C000C0 0x00C0C0C0 0x00808080 0x000000FF 0x0000FF00 0x00FF0000 0x0000FFFF 0x00FFFF00 0x00FF00FF 0x00FFFFFF]
        r.AddScanline1 KV_RASTER_INDEX_4 0 4 4 hex:11111111_aaaaaaaa_bbbbbbbb_cccccccc
        r.EndObject

      # 4 x 4 pixels of 3 bytes each (blue, green, red), 12 bytes a line.
      checks = new descriptor
      checks.Scale KV_POST_MULTIPLY 200 200 1
      checks.Translate KV_POST_MULTIPLY 300 1400 0
      r = page.CreateObject KV_RASTER_BLOCK empty checks
        r.CreateRasterStorage 4 4 24 300 300 null 0 null
        r.AddScanline1 KV_RASTER_RGB 0 4 12 hex:0000ff_00ff00_ff0000_ffffff_00ff00_ff0000_ffffff_0000ff_ff0000_ffffff_0000ff_00ff00_ffffff_0000ff_00ff00_ff0000
        r.EndObject

      # 4 x 2 pixels of 4 bytes each; white is drawn transparent.
      clear = new descriptor
      clear.PutAttribute "TransparentColor" i4:0x00FFFFFF
      clear.Scale KV_POST_MULTIPLY 200 200 1
      clear.Translate KV_POST_MULTIPLY 1380 1400 0
      r = page.CreateObject KV_RASTER_BLOCK empty clear
        r.CreateRasterStorage 4 2 32 300 300 null 0 null
        r.AddScanline1 KV_RASTER_RGBA 1 1 16 hex:ffffff00_ff000000_ffffff00_0000ff00
        r.AddScanline1 KV_RASTER_RGBA 0 1 16 hex:00ff0000_ffffff00_00ffff00_ffffff00
        r.EndObject
filter.CloseDocument
