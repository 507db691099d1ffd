# Texts with fonts, bitmaps and a clip region, as a host saves them:
#   kvsave samples/text-and-images.hs -o out/text-and-images.pdf
#
# One A4 portrait sheet at 300 units per inch. The host's Y axis points down (no "DirectionY"):
#
# - The integer blocks are mirrored as a whole, so their y values run from the top of the sheet.
#   They draw bitmaps: packed DIBs (BITMAPINFOHEADER, colour table, bottom-up rows padded to 4
#   bytes), given here in hexadecimal, stretched to a box. A clip region limits what follows it
#   until EndClipRegion, or the end of the block (in the direct writer). A block whose descriptor
#   names a "TransparentColor" draws its bitmaps with white transparent.
# - The double block writes texts with fonts: LOGFONTW and LOGFONTA records, whose height is in
#   drawing units (100 units at 300 per inch are 24 points). Its shapes are never mirrored,
#   but its texts are: their anchors count from the top of the sheet as well.

opts = new descriptor
opts.PutAttribute "Pages" i4:1

# An 8 x 8 checkerboard, 1 bit a pixel: colour 0 black, colour 1 white; rows of 4 bytes.
checker = hex:28000000_08000000_08000000_0100_0100_00000000_20000000_00000000_00000000_02000000_00000000_00000000_ffffff00_aa000000_55000000_aa000000_55000000_aa000000_55000000_aa000000_55000000

# 2 x 2 pixels, 24 bits (blue, green, red), each row padded to 8 bytes: the bottom row blue and
# green, the top row red and yellow.
colours = hex:28000000_02000000_02000000_0100_1800_00000000_10000000_00000000_00000000_00000000_00000000_ff0000_00ff00_0000_0000ff_00ffff_0000

# The block descriptor that names a transparent colour (the back end makes white transparent).
see_through = new descriptor native
see_through.PutAttribute "TransparentColor" i4:0x00FFFFFF

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    sheet = body.CreateObject KV_CONTAINER i4:0 null
      sheet.PutAttribute "MediaMinX" r8:0
      sheet.PutAttribute "MediaMinY" r8:0
      sheet.PutAttribute "MediaMaxX" r8:2479
      sheet.PutAttribute "MediaMaxY" r8:3507
      sheet.PutAttribute "LpiX" r8:300

      # Texts (y from the top of the sheet for their anchors).
      words = sheet.CreateObject KV_VECTOR_BLOCKD empty null
        words.AppendDrawColor 0 0 0
        words.AppendFillColor 0 0 0
        words.AppendLogFont * logfontw{lfHeight=-100 lfWeight=700 lfFaceName="Arial"}
        words.AppendText 250 350 "Texts, fonts and images"
        # An ANSI record: its face name is Windows-1252, the texts are always UTF-16.
        words.AppendLogFont * logfonta{lfHeight=-50 lfFaceName="Times New Roman"}
        words.AppendText 250 480 "Gr\u00fc\u00dfe, \u00e9t\u00e9, 12 \u20ac, \u0394x = 3 mm"
        # The escapement turns a text, in tenths of a degree, counterclockwise.
        words.AppendLogFont * logfontw{lfHeight=-50 lfEscapement=900 lfFaceName="Arial"}
        words.AppendText 180 3300 "Turned by 90 degrees"
        # A text that the host sends both as a font text and as strokes: inside the bracket,
        # once a font is given, the strokes are dropped ("TrueTypeAndVectorText").
        words.PutAttribute "TrueTypeAndVectorText" bool:true
        words.AppendVectorTextStart
        words.AppendLogFont * logfontw{lfHeight=-50 lfUnderline=1 lfFaceName="Arial"}
        words.AppendText 250 600 "Drawn once, underlined"
        words.AppendLine 250 2907 700 2907
        words.AppendLine 250 2907 250 2957
        words.AppendVectorTextEnd
        words.EndObject

      # Bitmaps (y from the top of the sheet). The frames show the boxes the bitmaps fill.
      pictures = sheet.CreateObject KV_VECTOR_BLOCK empty null
        pictures.AppendDrawColor1 0 0 0
        pictures.AppendLineWidth 4
        pictures.AppendDib 250 800 1050 1600 * checker 0x00CC0020
        pictures.AppendRectangle 250 800 1050 1600 false
        pictures.AppendDib 1350 800 2150 1600 * colours 0x00CC0020
        pictures.AppendRectangle 1350 800 2150 1600 false
        # The checkerboard through a diamond-shaped clip, which ends with EndClipRegion. Only
        # the direct writer clips; the PDF library back end draws the whole board.
        pictures.StartClipRegion * [650 1800, 1050 2200, 650 2600, 250 2200]
        pictures.AppendDib 250 1800 1050 2600 * checker 0x00CC0020
        pictures.EndClipRegion
        pictures.AppendRectangle 250 1800 1050 2600 false
        pictures.EndObject

      # The checkerboard over a yellow square, with white transparent: the yellow shows through.
      overlay = sheet.CreateObject KV_VECTOR_BLOCK empty see_through
        overlay.AppendFillColor1 255 220 0
        overlay.AppendRectangle 1350 1800 2150 2600 true
        overlay.AppendDib 1350 1800 2150 2600 * checker 0x00CC0020
        overlay.EndObject
filter.CloseDocument
