# A ground-floor plan, as a drawing host saves it: kvsave samples/floor-plan.hs -o out/floor-plan.pdf
#
# One A3 landscape sheet, 420 x 297 mm, drawn at 10 units per millimetre (254 units per inch),
# with layers, a pen table in millimetres, line weights, dashes, hatches, arcs and ellipses.
#
# The host's Y axis points down (no "DirectionY"): the integer block below is drawn mirrored,
# so its y values run from the top of the sheet. The double block's shapes are never mirrored:
# its y values run from the bottom of the sheet.

# Layers 5 and 6 do not reach the PDF: 5 is hidden, 6 is shown but not plotted.
lay = new layers
lay.AddLayer 1 "Walls" 0 true
lay.AddLayer 2 "Doors and windows" 0 true
lay.AddLayer 3 "Furniture" 0 true
lay.AddLayer 4 "Dimensions" 0 true
lay.AddLayer 5 "Construction lines" 0 false
lay.AddLayer 6 "Screen notes" 0 true false

# Pens: widths in millimetres ("Measurement"), colours 0x00BBGGRR; -1 leaves the width or
# colour to the block's own calls.
pens = new pentable
pens.SetPen 1 0.50 0x00000000
pens.SetPen 2 0.25 0x00A03000
pens.SetPen 3 0.18 -1
pens.SetPen 4 -1 0x000000C0
pens.PutAttribute "Measurement" bool:true 0

opts = new descriptor
opts.PutAttribute "Pages" i4:1
opts.PutAttribute "Layers" unk:lay
opts.PutAttribute "UsePenTable" bool:true
opts.PutAttribute "UseLineWeights" bool:true

root = filter.CreateDocument output opts
doc = root.CreateObject KV_DOCUMENT empty null
  body = doc.CreateObject KV_CONTENTS empty null
    # The tables that decide what the blocks draw, handed down to every sheet.
    body.PutAttribute "Layers" unk:lay
    body.PutAttribute "PenTable" unk:pens
    sheet = body.CreateObject KV_CONTAINER i4:0 null
      sheet.PutAttribute "MediaMinX" r8:0
      sheet.PutAttribute "MediaMinY" r8:0
      sheet.PutAttribute "MediaMaxX" r8:4199
      sheet.PutAttribute "MediaMaxY" r8:2969
      sheet.PutAttribute "LpiX" r8:254

      plan = sheet.CreateObject KV_VECTOR_BLOCK empty null
        plan.PutAttribute "BlockName" "Ground floor"

        # Walls: the outer wall as one filled ring with the rooms as its hole (the inner ring runs
        # the other way round), and two inner walls.
        plan.AppendLayer 1
        plan.AppendPen 1
        plan.AppendPolyPolygon 2 [4 4] * [300 300, 3900 300, 3900 2500, 300 2500, \
                                          350 350, 350 2450, 3850 2450, 3850 350] true
        plan.AppendPolygon * [2000 350, 2030 350, 2030 2450, 2000 2450] true
        plan.AppendPolygon * [350 1400, 1600 1400, 1600 1430, 350 1430] true

        # The stairs, hatched with a diagonal 8 x 8 pattern (bit 0 black, 1 white).
        plan.DefineFillPattern 0 8 8 * hex:7f00_bf00_df00_ef00_f700_fb00_fd00_fe00
        plan.AppendFillStyle 3 0
        plan.AppendRectangle 2100 1500 2400 2400 true
        plan.AppendFillStyle 0 0
        plan.AppendLayer 1
        plan.AppendPen 1
        plan.AppendRectangle 2100 1500 2400 2400 false

        # Doors: a leaf and its swing, a quarter circle about the hinge. Windows: double frames.
        plan.AppendLayer 2
        plan.AppendPen 2
        plan.AppendLine 2030 1000 2280 1000
        plan.AppendArc3 2030 1000 250 250 0 90 0
        plan.AppendLine 1200 1430 1200 1680
        plan.AppendArc3 1200 1430 250 250 270 90 0
        plan.AppendRectangle 800 290 1400 360 false
        plan.AppendRectangle 820 305 1380 345 false
        plan.AppendRectangle 2600 290 3300 360 false
        plan.AppendRectangle 2620 305 3280 345 false
        plan.AppendRectangle 3890 900 3910 1600 true

        # Furniture in the draw colours (pen 3 has a width only): a round table with chairs, a
        # sofa (an ellipse turned by 0.3 radian), a bath (an elliptic arc closed by a line), a bed,
        # plants as points.
        plan.AppendLayer 3
        plan.AppendPen 3
        plan.AppendDrawColor1 110 70 30
        plan.AppendFillColor1 222 184 135
        plan.AppendCircle 1000 800 220 true
        plan.AppendCircle 1000 800 220 false
        plan.AppendRectangle 700 730 780 870 false
        plan.AppendRectangle 1220 730 1300 870 false
        plan.AppendRectangle 930 500 1070 580 false
        plan.AppendRectangle 930 1020 1070 1100 false
        plan.AppendFillColor1 160 180 200
        plan.AppendEllipse 3000 2000 400 160 0.3 true
        plan.AppendEllipse 3000 2000 400 160 0.3 false
        plan.AppendArc3 3450 700 300 150 180 180 0
        plan.AppendLine 3150 700 3750 700
        plan.AppendLineStipple 1 0xAAAA
        plan.AppendRectangle 2500 1600 2950 2350 false
        plan.AppendPolygon * [2520 1620, 2720 1620, 2720 1760, 2520 1760] false
        plan.AppendPolygon * [2730 1620, 2930 1620, 2930 1760, 2730 1760] false
        plan.AppendLineWidth 8
        plan.AppendPoint 450 2350
        plan.AppendPoint 470 2330
        plan.AppendPoint 490 2360
        # Near white is drawn black unless the host keeps its colours: this outline shows.
        plan.AppendDrawColor1 252 252 252
        plan.AppendEllipse 470 2345 60 60 0 false

        # Dimensions: red (pen 4), 0.35 mm, dashed.
        plan.AppendLayer 4
        plan.AppendPen 4
        plan.AppendLineWeight 35
        plan.AppendLineStyle 1
        plan.AppendLineDash 2 [60 30]
        plan.AppendLine 300 2700 3900 2700
        plan.AppendLine 200 300 200 2500
        plan.AppendLineStyle 0
        plan.AppendLine 300 2650 300 2750
        plan.AppendLine 3900 2650 3900 2750
        plan.AppendLine 150 300 250 300
        plan.AppendLine 150 2500 250 2500
        plan.AppendDrawMode 9
        plan.AppendCircle 2100 2700 12 true
        plan.AppendDrawMode 13

        # Construction lines on a hidden layer: not drawn.
        plan.AppendLayer 5
        plan.AppendLine 0 0 4199 2969
        plan.AppendLine 0 2969 4199 0
        plan.EndObject

      # A block in double coordinates on the same sheet: a title block and site notes. Its y
      # values run from the bottom of the sheet. Pen 3 has no colour, so the block's own colours
      # apply (a pen's colour would stand in for every draw and fill colour).
      notes = sheet.CreateObject KV_VECTOR_BLOCKD empty null
        notes.AppendLayer 4
        notes.AppendPen 3
        notes.AppendLineWidth 2.5
        notes.AppendDrawColor 0 0 0
        notes.AppendRectangle 3000 20 4150 230 false
        notes.AppendLineArray * [3000 120 4150 120, 3600 20 3600 230]
        # Survey points and a north arrow.
        notes.AppendDotArray * [3950 2700, 4000 2650, 4050 2700]
        notes.AppendArc 4000 2500 100 100 0 360 0
        notes.AppendFillColor 0 0 0
        notes.AppendPolygon * [4000 2610, 3960 2480, 4040 2480] true
        # The living room, highlighted through a translucent yellow.
        notes.AppendTransparency 90
        notes.AppendFillColor 255 220 0
        notes.AppendRectangle 355 1545 1995 2615 true
        notes.AppendTransparency 255
        # A red-and-white checked bitmap fill (an 8 x 8 1-bit DIB) in the title block.
        notes.AppendFillPattern 8 8 * hex:28000000_08000000_08000000_0100_0100_00000000_20000000_00000000_00000000_02000000_02000000_0000ff00_ffffff00_aa000000_55000000_aa000000_55000000_aa000000_55000000_aa000000_55000000
        notes.AppendRectangle 3010 130 3590 220 true
        notes.AppendFillStyle 0 0
        # A quarter of an elliptic arc turned by 30 degrees.
        notes.AppendLayer 4
        notes.AppendDrawColor 0 120 0
        notes.AppendLineWidth 4
        notes.AppendArc 3300 2600 300 120 0 90 30
        # Screen notes are shown but not plotted: not drawn.
        notes.AppendLayer 6
        notes.AppendRectangle 100 100 500 500 true
        # An external reference that begins on a hidden layer stays hidden, whatever layers
        # it names, until it ends.
        notes.AppendLayer 5
        notes.AppendSubBlock "Site" "site.dwg" 0 2
        notes.AppendLayer 4
        notes.AppendLine 0 0 4199 2969
        notes.AppendSubBlockEnd
        notes.EndObject
filter.CloseDocument
