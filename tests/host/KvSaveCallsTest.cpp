// Every method of the save interfaces, written as a script line, reaches the fake filter's
// receiver as that method with those arguments. The table must name every method: a method
// added to the interface definitions fails the coverage test until a line is added here.
#include <gtest/gtest.h>

#include <ostream>

#include <set>
#include <string>

#include "HostTestSupport.h"
#include "ScriptDispatch.h"

namespace {

// The receivers the lines below call, and their numbers in the fake's record: the filter is #0,
// then each object in the order the fake made it.
const char kPreamble[] = R"(root = filter.CreateDocument output null
doc = root.CreateObject KV_DOCUMENT empty null
page = doc.CreateObject KV_CONTAINER empty null
s = page.CreateObject KV_CONTAINER empty null
r = page.CreateObject KV_RASTER_BLOCK empty null
v = page.CreateObject KV_VECTOR_BLOCK empty null
d = page.CreateObject KV_VECTOR_BLOCKD empty null
)";
// #1 root, #2 doc, #3 page, #4 s, #5 r, #6 v, #7 d

struct CallCase {
    const char* script;   // lines after the preamble
    const char* recorded; // the fake's record of the last of them
};
void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.recorded;
}

const CallCase kCases[] = {
    // IKvSaveStructure
    {"s.PutAttribute \"MediaMinX\" r8:-100.5",
     "#4 IKvSaveStructure.PutAttribute Name=\"MediaMinX\" Value=r8:-100.5"},
    {"dsc = new descriptor\ndsc.PutAttribute \"TransparentColor\" i4:-1\nx = s.CreateObject KV_RASTER_BLOCK "
     "i4:2 dsc",
     "#4 IKvSaveStructure.CreateObject ObjectType=1202 ObjectIndex=i4:2 "
     "Descriptor=desc{TransparentColor=i4:-1}"},
    {"s.EndObject", "#4 IKvSaveStructure.EndObject"},

    // IKvSaveRasterData
    {"r.PutAttribute \"X\" r8:1.5", "#5 IKvSaveRasterData.PutAttribute Name=\"X\" Value=r8:1.5"},
    {"r.EndObject", "#5 IKvSaveRasterData.EndObject"},
    {"r.CreateRasterStorage 100 50 24 300 200 \"none\" 2 [0 0xFFFFFF]",
     "#5 IKvSaveRasterData.CreateRasterStorage Width=100 Height=50 BitsPerPixel=24 DpiX=300 DpiY=200 "
     "Compression=\"none\" NoColors=2 ColorTable=[0 16777215]"},
    {"r.AddScanline1 KV_RASTER_RGB 0 2 3 hex:010203_040506",
     "#5 IKvSaveRasterData.AddScanline1 DataType=1 StartLine=0 NoLines=2 BytesPerLine=3 "
     "Scanlines=hex:010203040506"},
    {"r.AddScanline2 KV_RASTER_RLE_8 4 2 [2 3] * hex:0102030405",
     "#5 IKvSaveRasterData.AddScanline2 DataType=6 StartLine=4 NoLines=2 BytesPerLine=[2 3] BufferSize=5 "
     "Scanlines=hex:0102030405"},
    {"r.StartPolyClipRegion 2 [0 0 5 5] 1 [2] 0",
     "#5 IKvSaveRasterData.StartPolyClipRegion NoPoints=2 Region=[0 0 5 5] lPolys=1 pPolys=[2] lEvenOdd=0"},
    {"r.AppendPolyClipRegion * [1 1] * [1] 1",
     "#5 IKvSaveRasterData.AppendPolyClipRegion NoPoints=1 Region=[1 1] lPolys=1 pPolys=[1] lEvenOdd=1"},

    // IKvSaveVectorData
    {"v.PutAttribute \"BlockName\" \"Kestrovan Markup Data\"",
     "#6 IKvSaveVectorData.PutAttribute Name=\"BlockName\" Value=\"Kestrovan Markup Data\""},
    {"v.EndObject", "#6 IKvSaveVectorData.EndObject"},
    {"v.AppendDrawColor1 10 20 30", "#6 IKvSaveVectorData.AppendDrawColor1 Red=10 Green=20 Blue=30"},
    {"v.AppendDrawColor2 0x00FF8040", "#6 IKvSaveVectorData.AppendDrawColor2 Color=16744512"},
    {"v.AppendDrawColor3", "#6 IKvSaveVectorData.AppendDrawColor3"},
    {"v.AppendFillColor1 1 2 3", "#6 IKvSaveVectorData.AppendFillColor1 Red=1 Green=2 Blue=3"},
    {"v.AppendFillColor2 -1", "#6 IKvSaveVectorData.AppendFillColor2 Color=-1"},
    {"v.AppendFillColor3", "#6 IKvSaveVectorData.AppendFillColor3"},
    {"v.AppendLayer 7", "#6 IKvSaveVectorData.AppendLayer LayerNumber=7"},
    {"v.AppendPen 3", "#6 IKvSaveVectorData.AppendPen PenNumber=3"},
    {"v.AppendPolyFillMode KV_WINDING", "#6 IKvSaveVectorData.AppendPolyFillMode PolyFillMode=1"},
    {"v.AppendLineStipple 2 0xF0F0", "#6 IKvSaveVectorData.AppendLineStipple Factor=2 Pattern=61680"},
    {"v.AppendLineStyle 4", "#6 IKvSaveVectorData.AppendLineStyle LineStyle=4"},
    {"v.AppendLineWidth 25", "#6 IKvSaveVectorData.AppendLineWidth LineWidth=25"},
    {"v.AppendPoint 11 12", "#6 IKvSaveVectorData.AppendPoint X=11 Y=12"},
    {"v.AppendLine 1 2 3 4", "#6 IKvSaveVectorData.AppendLine X1=1 Y1=2 X2=3 Y2=4"},
    {"v.AppendRectangle 1 2 3 4 true", "#6 IKvSaveVectorData.AppendRectangle X1=1 Y1=2 X2=3 Y2=4 Filled=-1"},
    {"v.AppendRoundedRectangle 1 2 3 4 5 6 false",
     "#6 IKvSaveVectorData.AppendRoundedRectangle X1=1 Y1=2 X2=3 Y2=4 RadiusX=5 RadiusY=6 Filled=0"},
    {"v.AppendCircle 10 20 5 1", "#6 IKvSaveVectorData.AppendCircle CenterX=10 CenterY=20 Radius=5 Filled=1"},
    {"v.AppendEllipse 10 20 30 40 45.5 true", "#6 IKvSaveVectorData.AppendEllipse CenterX=10 CenterY=20 "
                                              "RadiusX=30 RadiusY=40 Rotation=45.5 Filled=-1"},
    {"v.AppendArc1 1 2 3 4 5 6", "#6 IKvSaveVectorData.AppendArc1 CenterX=1 CenterY=2 X1=3 Y1=4 X2=5 Y2=6"},
    {"v.AppendArc2 1 2 3 4 5 6", "#6 IKvSaveVectorData.AppendArc2 X1=1 Y1=2 X2=3 Y2=4 X3=5 Y3=6"},
    {"v.AppendArc3 1 2 3 4 0.5 90 -30",
     "#6 IKvSaveVectorData.AppendArc3 CenterX=1 CenterY=2 RadiusX=3 RadiusY=4 StartAngle=0.5 SpanAngle=90 "
     "Rotation=-30"},
    {"v.AppendPolygon 2 [1 2 3 4] false",
     "#6 IKvSaveVectorData.AppendPolygon NoPoints=2 Polygon=[1 2 3 4] Filled=0"},
    {"v.AppendPolyPolygon 2 [2 1] 3 [0 0 1 1 2 2] true",
     "#6 IKvSaveVectorData.AppendPolyPolygon NoPolygons=2 PointsPerPolygon=[2 1] TotalPoints=3 "
     "Polygons=[0 0 1 1 2 2] Filled=-1"},
    {"v.AppendBezier 4 [0 0 1 1 2 2 3 3]",
     "#6 IKvSaveVectorData.AppendBezier NoPoints=4 Bezier=[0 0 1 1 2 2 3 3]"},
    {"v.AppendDrawMode 13", "#6 IKvSaveVectorData.AppendDrawMode DrawMode=13"},
    {"v.StartClipRegion 2 [5 6 7 8]", "#6 IKvSaveVectorData.StartClipRegion NoPoints=2 Region=[5 6 7 8]"},
    {"v.AppendClipRegion * [1 1 2 2 3 3]",
     "#6 IKvSaveVectorData.AppendClipRegion NoPoints=3 Region=[1 1 2 2 3 3]"},
    {"v.EndClipRegion", "#6 IKvSaveVectorData.EndClipRegion"},
    {"v.AppendTextElement 1 2 3 4 12.5 10 2 \"H\\u00e9\"",
     "#6 IKvSaveVectorData.AppendTextElement X1=1 Y1=2 X2=3 Y2=4 Rotation=12.5 Height=10 alignment=2 "
     "pText=\"H\\u00E9\""},
    {"v.AppendDib 1 2 3 4 * hex:28000000 0xCC0020",
     "#6 IKvSaveVectorData.AppendDib X1=1 Y1=2 X2=3 Y2=4 BufferSize=4 DibData=hex:28000000 lRop=13369376"},
    {"v.AppendLogFont 4 hex:0a0b0c0d",
     "#6 IKvSaveVectorData.AppendLogFont StructSize=4 LogFont=hex:0a0b0c0d"},
    {"v.AppendText 5 6 \"text\"", "#6 IKvSaveVectorData.AppendText X=5 Y=6 Text=\"text\""},
    {"v.AppendLineWeight 3", "#6 IKvSaveVectorData.AppendLineWeight LineWeight=3"},
    {"v.AppendLineAttributes 0x10", "#6 IKvSaveVectorData.AppendLineAttributes LineAttrib=16"},
    {"v.AppendLineDash 3 [10 5 2]", "#6 IKvSaveVectorData.AppendLineDash NumDash=3 DashList=[10 5 2]"},
    {"v.AppendMarkupObject 255", "#6 IKvSaveVectorData.AppendMarkupObject MarkupID=255"},
    {"v.AppendSubBlock \"Name\" \"Src\" 1 2", "#6 IKvSaveVectorData.AppendSubBlock BlockName=\"Name\" "
                                              "BlockSource=\"Src\" BlockDefStat=1 BlockFlags=2"},
    {"v.AppendSubBlockEnd", "#6 IKvSaveVectorData.AppendSubBlockEnd"},
    {"v.AppendSubBlockAttribute \"Tag\" \"Val\"",
     "#6 IKvSaveVectorData.AppendSubBlockAttribute Tag=\"Tag\" Value=\"Val\""},
    {"v.AppendSubBlockExtraData \"H1\" 1.5 2 3 4 5 6 7",
     "#6 IKvSaveVectorData.AppendSubBlockExtraData Handle=\"H1\" Rotation=1.5 InsertX=2 InsertY=3 InsertZ=4 "
     "ScaleX=5 ScaleY=6 ScaleZ=7"},
    {"v.DefineFillPattern 3 8 8 * zeros:8", "#6 IKvSaveVectorData.DefineFillPattern Index=3 Width=8 Height=8 "
                                            "BufferSize=8 Pattern=hex:0000000000000000"},
    {"v.AppendFillStyle 3 2", "#6 IKvSaveVectorData.AppendFillStyle Type=3 Style=2"},
    {"v.AppendEntity 1 2 3", "#6 IKvSaveVectorData.AppendEntity Type=1 HandleLow=2 HandleHigh=3"},
    {"version = v.GetInterfaceVersion", "#6 IKvSaveVectorData.GetInterfaceVersion"},
    {"v.AppendVectorTextStart", "#6 IKvSaveVectorData.AppendVectorTextStart"},
    {"v.AppendVectorTextEnd", "#6 IKvSaveVectorData.AppendVectorTextEnd"},

    // IKvSaveVectorDataD
    {"d.PutAttribute \"TrueTypeAndVectorText\" bool:true",
     "#7 IKvSaveVectorDataD.PutAttribute Name=\"TrueTypeAndVectorText\" Value=bool:-1"},
    {"d.EndObject", "#7 IKvSaveVectorDataD.EndObject"},
    {"d.GetInterfaceVersion", "#7 IKvSaveVectorDataD.GetInterfaceVersion"},
    {"d.AppendMarkupObject 1", "#7 IKvSaveVectorDataD.AppendMarkupObject MarkupID=1"},
    {"d.AppendEntity 4 5 6", "#7 IKvSaveVectorDataD.AppendEntity Type=4 HandleLow=5 HandleHigh=6"},
    {"d.AppendDrawColor 1 2 3", "#7 IKvSaveVectorDataD.AppendDrawColor Red=1 Green=2 Blue=3"},
    {"d.AppendDrawColorBack", "#7 IKvSaveVectorDataD.AppendDrawColorBack"},
    {"d.AppendFillColor 4 5 6", "#7 IKvSaveVectorDataD.AppendFillColor Red=4 Green=5 Blue=6"},
    {"d.AppendFillColorBack", "#7 IKvSaveVectorDataD.AppendFillColorBack"},
    {"d.AppendLayer 2", "#7 IKvSaveVectorDataD.AppendLayer LayerNumber=2"},
    {"d.AppendPen 5", "#7 IKvSaveVectorDataD.AppendPen PenNumber=5"},
    {"d.AppendPolyFillMode KV_ALTERNATE", "#7 IKvSaveVectorDataD.AppendPolyFillMode PolyFillMode=0"},
    {"d.AppendLineStipple 1 2", "#7 IKvSaveVectorDataD.AppendLineStipple Factor=1 Pattern=2"},
    {"d.AppendLineStyle 3", "#7 IKvSaveVectorDataD.AppendLineStyle LineStyle=3"},
    {"d.AppendLineWidth 0.25", "#7 IKvSaveVectorDataD.AppendLineWidth LineWidth=0.25"},
    {"d.AppendLineWeight 7", "#7 IKvSaveVectorDataD.AppendLineWeight LineWeight=7"},
    {"d.AppendLineAttributes 8", "#7 IKvSaveVectorDataD.AppendLineAttributes LineAttrib=8"},
    {"d.AppendLineDash 2 [4 2]", "#7 IKvSaveVectorDataD.AppendLineDash NumDash=2 DashList=[4 2]"},
    {"d.DefineFillPattern 0 2 2 * hex:ff00ff00",
     "#7 IKvSaveVectorDataD.DefineFillPattern Index=0 Width=2 Height=2 BufferSize=4 Pattern=hex:ff00ff00"},
    {"d.AppendFillStyle 1 0", "#7 IKvSaveVectorDataD.AppendFillStyle Type=1 Style=0"},
    {"d.AppendDrawMode 9", "#7 IKvSaveVectorDataD.AppendDrawMode DrawMode=9"},
    {"d.AppendSubBlock \"A\" null 0 1",
     "#7 IKvSaveVectorDataD.AppendSubBlock BlockName=\"A\" BlockSource=null BlockDefStat=0 BlockFlags=1"},
    {"d.AppendSubBlockEnd", "#7 IKvSaveVectorDataD.AppendSubBlockEnd"},
    {"d.AppendSubBlockAttribute \"T\" \"\"",
     "#7 IKvSaveVectorDataD.AppendSubBlockAttribute Tag=\"T\" Value=\"\""},
    {"d.AppendSubBlockExtraData \"H\" 0 1 2 3 4 5 6",
     "#7 IKvSaveVectorDataD.AppendSubBlockExtraData Handle=\"H\" Rotation=0 InsertX=1 InsertY=2 InsertZ=3 "
     "ScaleX=4 ScaleY=5 ScaleZ=6"},
    {"d.AppendPoint 1.5 -2.25", "#7 IKvSaveVectorDataD.AppendPoint X=1.5 Y=-2.25"},
    {"d.AppendLine 0.5 1.5 2.5 3.5", "#7 IKvSaveVectorDataD.AppendLine X1=0.5 Y1=1.5 X2=2.5 Y2=3.5"},
    {"d.AppendRectangle 0 0 10.5 20.25 false",
     "#7 IKvSaveVectorDataD.AppendRectangle X1=0 Y1=0 X2=10.5 Y2=20.25 Filled=0"},
    {"d.AppendCircle 5 5 2.5 true",
     "#7 IKvSaveVectorDataD.AppendCircle CenterX=5 CenterY=5 Radius=2.5 Filled=-1"},
    {"d.AppendEllipse 1 2 3 4 30 false",
     "#7 IKvSaveVectorDataD.AppendEllipse CenterX=1 CenterY=2 RadiusX=3 RadiusY=4 Rotation=30 Filled=0"},
    {"d.AppendArc 1 2 3 4 5 6 7",
     "#7 IKvSaveVectorDataD.AppendArc CenterX=1 CenterY=2 RadiusX=3 RadiusY=4 StartAngle=5 SpanAngle=6 "
     "Rotation=7"},
    {"d.AppendPolygon * [0 0 1.5 1.5] true",
     "#7 IKvSaveVectorDataD.AppendPolygon NoPoints=2 Polygon=[0 0 1.5 1.5] Filled=-1"},
    {"d.AppendPolyPolygon 1 [2] 2 [0 0 1 1] false",
     "#7 IKvSaveVectorDataD.AppendPolyPolygon NoPolygons=1 PointsPerPolygon=[2] TotalPoints=2 "
     "Polygons=[0 0 1 1] Filled=0"},
    {"d.AppendBezier * [0 0 1 1 2 2 3 3]",
     "#7 IKvSaveVectorDataD.AppendBezier NoPoints=4 Bezier=[0 0 1 1 2 2 3 3]"},
    {"d.AppendDib 0 0 100 50 * hex:0102 0x8800C6",
     "#7 IKvSaveVectorDataD.AppendDib X1=0 Y1=0 X2=100 Y2=50 BufferSize=2 DibData=hex:0102 lRop=8913094"},
    {"d.AppendLogFont 2 hex:aabb", "#7 IKvSaveVectorDataD.AppendLogFont StructSize=2 LogFont=hex:aabb"},
    {"d.AppendText 1.25 2.5 \"D\"", "#7 IKvSaveVectorDataD.AppendText X=1.25 Y=2.5 Text=\"D\""},
    {"d.AppendMeta 1 2 3 4 * hex:cafe true",
     "#7 IKvSaveVectorDataD.AppendMeta X1=1 Y1=2 X2=3 Y2=4 BufferSize=2 Metadata=hex:cafe bEnhanced=-1"},
    {"d.AppendTextElement 1 2 3 4 0 12 0 \"Box\"", "#7 IKvSaveVectorDataD.AppendTextElement X1=1 Y1=2 X2=3 "
                                                   "Y2=4 Rotation=0 Height=12 alignment=0 pText=\"Box\""},
    {"d.StartClipRegion * [0 0 1 0 1 1]",
     "#7 IKvSaveVectorDataD.StartClipRegion NoPoints=3 Region=[0 0 1 0 1 1]"},
    {"d.AppendClipRegion 1 [2 2]", "#7 IKvSaveVectorDataD.AppendClipRegion NoPoints=1 Region=[2 2]"},
    {"d.EndClipRegion", "#7 IKvSaveVectorDataD.EndClipRegion"},
    {"d.AppendVectorTextStart", "#7 IKvSaveVectorDataD.AppendVectorTextStart"},
    {"d.AppendVectorTextEnd", "#7 IKvSaveVectorDataD.AppendVectorTextEnd"},
    {"d.AppendTransparency 128", "#7 IKvSaveVectorDataD.AppendTransparency lTransparency=128"},
    {"d.AppendEntityXDATA 1 2 \"App\" 1000 \"data\"", "#7 IKvSaveVectorDataD.AppendEntityXDATA HandleLow=1 "
                                                      "HandleHigh=2 App=\"App\" DxfCode=1000 Data=\"data\""},
    {"d.AppendFillPattern 4 4 * hex:00112233",
     "#7 IKvSaveVectorDataD.AppendFillPattern Width=4 Height=4 BufferSize=4 Pattern=hex:00112233"},
    {"d.AppendLineArray * [0 0 1 1]", "#7 IKvSaveVectorDataD.AppendLineArray lNoLines=1 plLines=[0 0 1 1]"},
    {"d.AppendDotArray * [5 5 6 6]", "#7 IKvSaveVectorDataD.AppendDotArray lNoDots=2 plDots=[5 5 6 6]"},

    // IKvSetup, the filter's settings interface
    {"set = new attributes\nset.PutAttribute \"PDFStandard\" i4:1 0\nset.PutAttribute \"PDFLayers\" "
     "bool:false 0\n"
     "filter.PutSettings set",
     "#0 IKvSetup.PutSettings Settings=attrs{PDFStandard=i4:1 PDFLayers=bool:0}"},
    {"filter.GetFilterClsid", "#0 IKvSetup.GetFilterClsid"},
    {"got = filter.GetSettings => E_NOTIMPL", "#0 IKvSetup.GetSettings -> 0x80004001"},
};

// The record of the last call before CloseDocument.
std::string Recorded(const CallCase& c, std::string* everything) {
    const std::string script = std::string(kPreamble) + c.script + "\nfilter.CloseDocument\n";
    const kvhosttest::SaveResult r = kvhosttest::Save(script, {}, kvhosttest::FakeFilterPath(), true);
    *everything = r.Messages() + r.output;
    const std::vector<std::string> lines = r.Lines();
    if (r.code != 0 || lines.size() < 2)
        return "<run failed: " + std::to_string(r.code) + ">";
    return lines[lines.size() - 2];
}

class ScriptCall : public testing::TestWithParam<CallCase> {};

TEST_P(ScriptCall, ReachesTheMethodWithItsArguments) {
    std::string everything;
    EXPECT_EQ(Recorded(GetParam(), &everything), GetParam().recorded) << everything;
}

std::string CaseName(const testing::TestParamInfo<CallCase>& info) {
    std::string r = info.param.recorded;
    r = r.substr(r.find(' ') + 1);
    std::string name;
    for (char c : r.substr(0, r.find(' ')))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Methods, ScriptCall, testing::ValuesIn(kCases), CaseName);

TEST(ScriptCallCoverage, TheTableCoversEveryMethodOfTheSaveInterfaces) {
    std::set<std::string> covered;
    for (const CallCase& c : kCases) {
        std::string r = c.recorded;
        r = r.substr(r.find(' ') + 1);
        covered.insert(r.substr(0, r.find(' ')));
    }
    // CreateDocument and CloseDocument are in every run.
    covered.insert("IKvFilterSave.CreateDocument");
    covered.insert("IKvFilterSave.CloseDocument");
    int methods = 0;
    for (int i = 0; i < kvsave::kInterfaceCount; ++i) {
        const kvsave::InterfaceInfo& itf = kvsave::kInterfaces[i];
        if (!itf.complete)
            continue;
        for (int m = 0; m < itf.methodCount; ++m) {
            ++methods;
            const std::string name = std::string(itf.name) + "." + itf.methods[m].name;
            EXPECT_TRUE(covered.count(name)) << name << " has no line in the table";
            EXPECT_NE(itf.methods[m].thunk, nullptr) << name << " cannot be called from a script";
        }
    }
    // 3 + 7 + 48 + 49 methods of the save interfaces, 2 of the filter and 3 of its settings.
    EXPECT_EQ(methods, 112);
}

TEST(ScriptCallCoverage, TheRecordOfAWholeRunIsInCallOrder) {
    const std::string script = std::string(kPreamble) + "v.AppendLine 1 2 3 4\nfilter.CloseDocument\n";
    const kvhosttest::SaveResult r = kvhosttest::Save(script, {}, kvhosttest::FakeFilterPath(), true);
    ASSERT_EQ(r.code, 0) << r.Messages();
    const std::vector<std::string> expected = {
        "#0 IKvFilterSave.CreateDocument DataObject=dataobject Descriptor=null",
        "#1 IKvSaveStructure.CreateObject ObjectType=1100 ObjectIndex=empty Descriptor=null",
        "#2 IKvSaveStructure.CreateObject ObjectType=1102 ObjectIndex=empty Descriptor=null",
        "#3 IKvSaveStructure.CreateObject ObjectType=1102 ObjectIndex=empty Descriptor=null",
        "#3 IKvSaveStructure.CreateObject ObjectType=1202 ObjectIndex=empty Descriptor=null",
        "#3 IKvSaveStructure.CreateObject ObjectType=1203 ObjectIndex=empty Descriptor=null",
        "#3 IKvSaveStructure.CreateObject ObjectType=1206 ObjectIndex=empty Descriptor=null",
        "#6 IKvSaveVectorData.AppendLine X1=1 Y1=2 X2=3 Y2=4",
        "#0 IKvFilterSave.CloseDocument",
    };
    EXPECT_EQ(r.Lines(), expected);
}

} // namespace
