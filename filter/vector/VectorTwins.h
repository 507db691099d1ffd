// The two vector receivers are twins: CKvSaveVectorData takes 32-bit integer coordinates and
// float angles, CKvSaveVectorDataD doubles. They share one implementation (VectorReceiverImpl);
// every rule in which they part is a constant or a function of the twin's traits below, so the
// differences can be read in this one file.
#pragma once

#include <KvFilter_REDE.h>

// How a receiver treats the host's layer queries.
struct LayerRules {
    // AppendLayer does nothing while a sub-block locks the hidden state.
    bool honoursSubBlockLock;
    // A failed GetLayer leaves the layer's visibility unknown, so the layer stays shown. When
    // false, the presets of the outputs are read whatever the query returned.
    bool needsQuerySuccess;
    // A shown layer is asked GetLayerEx for its plot flag, when the host option says so.
    bool consultsPlotFlag;
    // The back end's layer is switched only for a shown layer (else for every AppendLayer).
    bool switchesOnlyShownLayers;
};

// The integer twin: IKvSaveVectorData.
struct IntegerTwin {
    using Interface = IKvSaveVectorData;
    using Coord = LONG;  // coordinates, radii and line widths
    using Angle = float; // rotations and arc angles: arithmetic in single precision

    static constexpr LONG kInterfaceVersion = 188;
    // "BlockName" of a markup block also clears FlipY (markups are drawn unmirrored).
    static constexpr bool kMarkupClearsFlipY = true;
    // "TrueTypeAndVectorText" is a block attribute of its own; otherwise it is stored as any other.
    static constexpr bool kReadsTextAttribute = false;
    // AppendSubBlock with flag 2 in a suppressed block locks AppendLayer until AppendSubBlockEnd.
    static constexpr bool kLocksSubBlocks = false;
    // FlipY mirrors the shapes (else only texts, text elements and clip regions take it).
    static constexpr bool kFlipsShapes = true;
    // Filled polygons and poly-polygons are drawn with line width 0, then LineWidth comes back.
    static constexpr bool kZeroWidthFills = true;
    // An ellipse with both radii 0 is a point at its center drawn with line width 0, and ellipse
    // outlines are computed in whole drawing units.
    static constexpr bool kWholeUnitEllipses = true;
    // Strokes of a text that has been drawn with a font are dropped (AppendLine, AppendPolygon,
    // AppendPolyPolygon and so AppendEllipse).
    static constexpr bool kDropsVectorText = false;
    // AppendLineDash sends the dash list to the back end.
    static constexpr bool kSendsDashes = true;
    static constexpr LayerRules kLayers = {false, false, false, false};
    // AppendLogFont and AppendText set fonts and draw texts (else they, and the vector-text
    // bracket, do nothing).
    static constexpr bool kDrawsFontTexts = false;
    // A DIB is drawn with white transparent when the block's descriptor names a transparent
    // colour, and always in a markup block (else every DIB is opaque).
    static constexpr bool kTransparentDibs = true;
    // Texts, text elements and clip regions take FlipY in both twins, in the twin's own
    // arithmetic: here text corners as single points (32-bit sums, the mirrored y truncated to
    // a 32-bit integer) and clip regions as polygons. DIBs are mirrored as shapes are
    // (kFlipsShapes).

    // Line weights are hundredths of a millimetre.
    static double LineWeightPoints(LONG weight, double pointsPerInch) {
        return pointsPerInch * (weight / 2540.0);
    }
};

// The double twin: IKvSaveVectorDataD.
struct DoubleTwin {
    using Interface = IKvSaveVectorDataD;
    using Coord = double;
    using Angle = double;

    static constexpr LONG kInterfaceVersion = 301;
    static constexpr bool kMarkupClearsFlipY = false;
    static constexpr bool kReadsTextAttribute = true;
    static constexpr bool kLocksSubBlocks = true;
    static constexpr bool kFlipsShapes = false;
    static constexpr bool kZeroWidthFills = false;
    static constexpr bool kWholeUnitEllipses = false;
    static constexpr bool kDropsVectorText = true;
    static constexpr bool kSendsDashes = false;
    static constexpr LayerRules kLayers = {true, true, true, true};
    static constexpr bool kDrawsFontTexts = true;
    static constexpr bool kTransparentDibs = false;
    // Text anchors and corners: the mirrored y is truncated toward zero to a whole unit, the
    // rest is double arithmetic; clip regions are mirrored in double. Its DIBs are never
    // mirrored (kFlipsShapes).

    static double LineWeightPoints(LONG weight, double pointsPerInch) {
        return pointsPerInch * ((weight / 100.0) / 25.4);
    }
};
