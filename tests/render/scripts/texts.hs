# Texts on a 200 x 200 point page at 72 units per inch (one unit is one point, the host's Y axis
# pointing down). The double block writes its texts with fonts: the anchor is the left end of
# the base line, counted from the top of the page like the integer block's coordinates, and the
# font height is in drawing units (here points).
#   "Ground floor"   Liberation Sans, 20 points, base line 40 points from the top, from x 20
#   "Default height" Liberation Sans from a record of height 0: the default 12 points, base
#                    line at 60, from x 20
#   "Kitchen 12 m2"  DejaVu Serif from a LOGFONTA record, 14 points, base line at 80, from x 20
#   Hebrew           DejaVu Sans, 16 points, base line at 110, from x 20, written right to left
#   Arabic           DejaVu Sans, 16 points, base line at 140, from x 20, right to left and joined
#   "Text element"   a text in a box (x 20-180, y 160-190) of the integer block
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
      words = page.CreateObject KV_VECTOR_BLOCKD empty null
        words.AppendDrawColor 0 0 0
        words.AppendFillColor 0 0 0
        words.AppendLogFont * logfontw{lfHeight=-20 lfFaceName="Liberation Sans"}
        words.AppendText 20 40 "Ground floor"
        words.AppendLogFont * logfontw{lfHeight=0 lfFaceName="Liberation Sans"}
        words.AppendText 20 60 "Default height"
        words.AppendLogFont * logfonta{lfHeight=-14 lfFaceName="DejaVu Serif"}
        words.AppendText 20 80 "Kitchen 12 m\u00b2"
        # "shalom olam" in Hebrew letters, in logical order (first letter first).
        words.AppendLogFont * logfontw{lfHeight=-16 lfFaceName="DejaVu Sans"}
        words.AppendText 20 110 "\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd"
        # "salam" and "kitab" in Arabic letters, in logical order.
        words.AppendText 20 140 "\u0633\u0644\u0627\u0645 \u0643\u062a\u0627\u0628"
        words.EndObject
      box = page.CreateObject KV_VECTOR_BLOCK empty null
        box.AppendTextElement 20 160 180 190 0 20 0 "Text element"
        box.EndObject
filter.CloseDocument
