# A reviewed drawing: a part drawn by the host and a reviewer's markup over it, as a host saves
# them. kvsave samples/markup.hs -o out/markup.pdf --set PDFMarkups=1
#
# A block is a markup block when its "BlockName" is "Kestrovan Markup Data". Such a block is
# drawn without the Y mirror, so the markup's y values run from the bottom of the sheet, while
# the part's run from the top. Before each markup object the host stores the markup's author,
# name, dates and text as block attributes named after the markup's number in hexadecimal
# (markup 26: "1a_User", "1a_Name", ...); AppendMarkupObject hands them to the PDF back end,
# which keeps them while markups are on ("PDFMarkups").
#
# One A4 portrait sheet at 300 units per inch.

opts = new descriptor
opts.PutAttribute "Pages" i4:1

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    sheet = body.CreateObject KV_CONTAINER i4:0 null
      sheet.PutAttribute "MediaMinX" r8:0
      sheet.PutAttribute "MediaMinY" r8:0
      sheet.PutAttribute "MediaMaxX" r8:2479
      sheet.PutAttribute "MediaMaxY" r8:3507
      sheet.PutAttribute "LpiX" r8:300

      # The part: a flange with four bolt holes and a centre line (y from the top).
      part = sheet.CreateObject KV_VECTOR_BLOCK empty null
        part.AppendDrawColor1 0 0 0
        part.AppendLineWidth 5
        part.AppendRectangle 200 200 2279 3307 false
        part.AppendFillColor1 230 230 230
        part.AppendCircle 1240 1400 700 true
        part.AppendCircle 1240 1400 700 false
        part.AppendFillColor3
        part.AppendCircle 1240 1400 250 true
        part.AppendCircle 1240 1400 250 false
        part.AppendFillColor1 0 0 0
        part.AppendCircle 1240 850 60 false
        part.AppendCircle 1240 1950 60 false
        part.AppendCircle 690 1400 60 false
        part.AppendCircle 1790 1400 60 false
        part.AppendLineWidth 2
        part.AppendLineStyle 3
        part.AppendLine 400 1400 2080 1400
        part.AppendLine 1240 560 1240 2240
        part.AppendLineStyle 0
        part.EndObject

      # The reviewer's markup (y from the bottom).
      review = sheet.CreateObject KV_VECTOR_BLOCK empty null
        review.PutAttribute "BlockName" "Kestrovan Markup Data"
        review.PutAttribute "1a_User" "Jana Nov\u00e1"
        review.PutAttribute "1a_Name" "Hole size"
        review.PutAttribute "1a_Created" date:2024-03-01T09:15:00
        review.PutAttribute "1a_Modified" date:2024-03-04T16:40:00
        review.PutAttribute "1a_Custom" "Bolt holes 12 mm, not 10 mm."
        review.AppendMarkupObject 26

        # A revision cloud around the right bolt hole: a ring of circular arcs.
        review.AppendDrawColor1 220 0 0
        review.AppendLineWidth 6
        review.AppendArc3 1790 2208 100 100 0 180 0
        review.AppendArc3 1690 2108 100 100 90 180 0
        review.AppendArc3 1790 2008 100 100 180 180 0
        review.AppendArc3 1890 2108 100 100 270 180 0
        # An arrow from the note to the cloud.
        review.AppendLine 2000 2500 1870 2250
        review.AppendFillColor1 220 0 0
        review.AppendPolygon * [1870 2250, 1915 2330, 1940 2290] true
        # The note's frame, white inside: the white fill is kept in a markup block.
        review.AppendFillColor1 255 255 255
        review.AppendRectangle 1900 2500 2250 2700 true
        review.AppendRectangle 1900 2500 2250 2700 false

        # A second markup by another reviewer: an ellipse around the centre bore.
        review.PutAttribute "1b_User" "Petr Dvo\u0159\u00e1k"
        review.PutAttribute "1b_Name" "Bore"
        review.PutAttribute "1b_Created" date:2024-03-05
        review.AppendMarkupObject 27
        review.AppendDrawColor1 0 90 200
        review.AppendEllipse 1240 2108 330 290 0.2 false
        review.EndObject
filter.CloseDocument
