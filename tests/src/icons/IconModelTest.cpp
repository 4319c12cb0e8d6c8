#include <functional>

#include "IconTestSupport.h"
#include "Tools/StreamTools.h"

using namespace ZeltIconFactory;
using namespace NavaTools;
using namespace icontest;

namespace {

const QUuid DarkBlue("{9CE0986B-6466-4EAE-9990-886B13E61A3C}");
const QUuid HotLight("{A0D62CBA-A538-4980-B297-E5DEB5E5BC9F}");

// Writes a tree with the writer, then opens a reader on it positioned at the root.
class TTree {
 public:
  explicit TTree(const std::function<void(TNamedValueWriter &)> &write) {
    {
      TNamedValueWriter writer(&FStream);
      write(writer);
    }
    FStream.SetPosition(0);
    Reader = std::make_unique<TNamedValueReader>(&FStream);
  }
  std::unique_ptr<TNamedValueReader> Reader;

 private:
  TMemoryStream FStream;
};

class IconModel : public TSkinFixture {};

}  // namespace

TEST_F(IconModel, ColourChannelsArgbAndSkinReference) {
  TZeltIconColor colour;
  colour.SetARGB(0x80FF0000u);
  EXPECT_EQ(colour.alpha, 0x80);
  EXPECT_EQ(colour.color, 0x0000FF);
  EXPECT_EQ(colour.GetARGB(), 0x80FF0000u);
  colour.SetARGB(0xFF0A1BFFu);
  EXPECT_EQ(colour.GetHtmlColor(), "#0A1BFF");

  struct Case {
    TColor Color;
    uint8_t Luminance;
  };
  for (const Case &c : {Case{clWhite, 255}, Case{clBlack, 0}, Case{0x808080, 128}}) {
    colour.color = c.Color;
    EXPECT_EQ(colour.Luminance(), c.Luminance) << c.Color;
    EXPECT_EQ(colour.GetGrey(), RGB(c.Luminance, c.Luminance, c.Luminance));
    EXPECT_EQ(colour.GetGreyGdiColor().GetValue(), 0xFF000000u | (0x010101u * c.Luminance));
  }

  // A skin colour replaces the stored colour in every getter; SetARGB keeps the reference.
  colour.skinColor = Handler.FindColorByGuid(DarkBlue);
  colour.color = clRed;
  EXPECT_EQ(colour.GetColor(), TColor{0x9C5442});
  EXPECT_EQ(colour.GetRed(), 0x42);
  EXPECT_EQ(colour.GetHtmlColor(), "#42549C");
  colour.SetARGB(0xFF00FF00u);
  EXPECT_EQ(colour.GetColor(), TColor{0x9C5442});
  colour.SetARGBNoSkin(0xFF00FF00u);
  EXPECT_EQ(colour.GetColor(), TColor{0x00FF00});

  // Assign copies the reference and freezes the skin colour's value into the stored colour.
  TZeltIconColor skinned, copy;
  skinned.skinColor = Handler.FindColorByGuid(HotLight);
  copy.Assign(&skinned);
  EXPECT_EQ(copy.skinColor, skinned.skinColor);
  EXPECT_EQ(copy.color, TColor{0x93E6FD});
  copy.Assign(nullptr);
  EXPECT_EQ(copy.skinColor, skinned.skinColor);
}

TEST_F(IconModel, PathDataConvertsOnlyWhatItHolds) {
  TZeltIconPathData data;
  data.PointsFromFloats();
  data.FloatsFromPoints();
  EXPECT_TRUE(data.points.empty());
  data.count = 3;
  data.floatPoints = {TFloat2D(1, 2), TFloat2D(3, 4)};
  data.PointsFromFloats();
  ASSERT_EQ(data.points.size(), 2u);
  EXPECT_EQ(data.points[1].Y, 4.0f);
}

TEST_F(IconModel, NewFillingFollowsTheSkinAndKeepsItsAngleInRange) {
  TZeltIconFilling filling(nullptr);
  EXPECT_EQ(filling.style, TZeltIconFilling::fsSolid);
  EXPECT_EQ(filling.primaryColor.GetColor(), clQVDarkBlue);
  EXPECT_EQ(filling.primaryColor.alpha, 255);
  EXPECT_EQ(filling.gradientColor.GetColor(), clQVHotLight);
  struct Case {
    float In, Stored;
  };
  for (const Case &c : {Case{-30, 330}, Case{360, 0}, Case{725, 5}, Case{-720, 0}, Case{359.5f, 359.5f}}) {
    filling.SetLinearAngle(c.In);
    EXPECT_FLOAT_EQ(filling.linearAngle, c.Stored) << c.In;
  }
  EXPECT_FALSE(filling.Offset(0, 0));
  EXPECT_FALSE(filling.Scale(1, 0));
  filling.gradientRect->SetX2(10);
  EXPECT_TRUE(filling.Offset(5, 0));
  EXPECT_TRUE(filling.Scale(2, 2));
  EXPECT_FLOAT_EQ(filling.gradientRect->GetLeft(), 10);
  EXPECT_FLOAT_EQ(filling.gradientRect->GetRight(), 30);
}

TEST_F(IconModel, FillingLoadTakesMissingNodesAsTheyStand) {
  struct Case {
    const char *Title;
    std::function<void(TNamedValueWriter &)> Write;
    TColor Primary;
    bool Skinned;
    float Angle;
  };
  const Case cases[] = {
      {"no skin GUID: the stored colour shows",
       [](TNamedValueWriter &w) { w.PutUInt32("primary_argb", 0xFF112233u); }, RGB(0x11, 0x22, 0x33), false,
       0},
      {"skin GUID without colour: the skin colour shows",
       [](TNamedValueWriter &w) { w.PutGuid("primary_skin", HotLight); }, clQVHotLight, true, 0},
      {"an angle is stored as read", [](TNamedValueWriter &w) { w.PutFloat("linear_angle", 400); },
       clQVDarkBlue, false, 400},
  };
  for (const Case &c : cases) {
    TTree tree(c.Write);
    TZeltIconFilling filling(nullptr);
    filling.Load(*tree.Reader);
    EXPECT_EQ(filling.primaryColor.GetColor(), c.Primary) << c.Title;
    EXPECT_EQ(filling.primaryColor.skinColor != nullptr, c.Skinned) << c.Title;
    EXPECT_FLOAT_EQ(filling.linearAngle, c.Angle) << c.Title;
  }
}

TEST_F(IconModel, FillingAndShapesSurviveSaveAndLoad) {
  TZeltIconFilling saved(nullptr);
  saved.style = TZeltIconFilling::fsLinear;
  saved.linearAngle = 45;
  saved.primaryColor.SetARGBNoSkin(0x80102030u);
  saved.gradientRect->SetX2(512);
  saved.gradientRect->SetY2(256);
  saved.gradientRect->radius_x = 3;
  saved.gradientEllipse->SetX1(-4);
  saved.gradientEllipse->name = "glow";
  TTree tree([&](TNamedValueWriter &w) { saved.Save(w); });
  // The stored order of the library.
  const QStringList expected = {"primary_argb", "primary_skin", "gradient_argb", "gradient_skin",
                                "style",        "linear_angle", "gradient_rect", "gradient_ellipse"};
  ASSERT_EQ(tree.Reader->Root->Count(), expected.size());
  for (int i = 0; i < expected.size(); ++i) EXPECT_EQ(tree.Reader->Root->Child(i)->Name, expected[i]);
  auto *rect = static_cast<TNamedValueGroup *>(tree.Reader->Root->Child(6));
  const QStringList rectNodes = {"type", "guid", "name", "visible",  "x1",
                                 "x2",   "y1",   "y2",   "radius_x", "radius_y"};
  ASSERT_EQ(rect->Count(), rectNodes.size());
  for (int i = 0; i < rectNodes.size(); ++i) EXPECT_EQ(rect->Child(i)->Name, rectNodes[i]);
  EXPECT_EQ(rect->Child(0)->Tag, nvTag21);

  TZeltIconFilling loaded(nullptr);
  loaded.Load(*tree.Reader);
  EXPECT_EQ(loaded.style, TZeltIconFilling::fsLinear);
  EXPECT_FLOAT_EQ(loaded.linearAngle, 45);
  EXPECT_EQ(loaded.primaryColor.GetARGB(), 0x80102030u);
  EXPECT_EQ(loaded.primaryColor.skinColor, nullptr);
  EXPECT_EQ(loaded.gradientColor.skinColor, Handler.FindColorByGuid(HotLight));
  const Gdiplus::RectF bounds = loaded.gradientRect->GetBoundsRect();
  EXPECT_EQ(bounds.Width, 512);
  EXPECT_EQ(bounds.Height, 256);
  EXPECT_FLOAT_EQ(loaded.gradientRect->radius_x, 3);
  EXPECT_EQ(loaded.gradientRect->guid, saved.gradientRect->guid);
  EXPECT_FLOAT_EQ(loaded.gradientEllipse->GetLeft(), -4);
  EXPECT_EQ(loaded.gradientEllipse->name, "glow");
}

TEST_F(IconModel, BoundsShapesOrderTheirCornersAndKeepTheirHandles) {
  TZeltIconRect rect(nullptr);
  rect.SetX1(10);
  rect.SetX2(2);
  EXPECT_FLOAT_EQ(rect.GetLeft(), 2);
  EXPECT_FLOAT_EQ(rect.GetWidth(), 8);
  rect.SetWidth(4);
  EXPECT_FLOAT_EQ(rect.x1, 6);
  EXPECT_FLOAT_EQ(rect.x2, 2);
  rect.SetWidth(-5);
  EXPECT_FLOAT_EQ(rect.GetWidth(), 0);
  rect.SetLeft(-3);
  EXPECT_FLOAT_EQ(rect.GetLeft(), -3);

  rect.SetX1(0);
  rect.SetX2(20);
  rect.SetY2(10);
  rect.radius_x = 15;
  EXPECT_FLOAT_EQ(rect.GetRadiusX(), 10);
  EXPECT_FLOAT_EQ(rect.Handles[7]->X, 20);
  EXPECT_FLOAT_EQ(rect.Handles[6]->X, 10);
  // A moved handle moves its corner.
  rect.Handles[7]->SetPoint(30, 40);
  EXPECT_FLOAT_EQ(rect.x2, 30);
  EXPECT_FLOAT_EQ(rect.y2, 40);
  EXPECT_FLOAT_EQ(rect.Handles[4]->Y, 20);
  // While updating, the handles stay; EndUpdate places them once.
  rect.BeginUpdate();
  rect.SetX2(50);
  EXPECT_FLOAT_EQ(rect.Handles[2]->X, 30);
  rect.EndUpdate();
  EXPECT_FLOAT_EQ(rect.Handles[2]->X, 50);
  rect.EndUpdate();
  EXPECT_EQ(rect.UpdateCount, 0);

  // With a zero radius the outline is a plain rectangle; Assign keeps the radii.
  rect.radius_y = 0;
  Gdiplus::GraphicsPath plain;
  rect.AddToPath(plain);
  EXPECT_EQ(plain.GetPointCount(), 4);
  TZeltIconRect other(nullptr);
  other.radius_x = 1;
  other.Assign(rect);
  EXPECT_FLOAT_EQ(other.radius_x, 1);
  EXPECT_FLOAT_EQ(other.x2, 50);
  EXPECT_TRUE(other.Inflate(1, 0));
  EXPECT_FLOAT_EQ(other.GetLeft(), -1);
  EXPECT_FLOAT_EQ(other.GetRight(), 51);
}

TEST_F(IconModel, VerticesChangeOnlyBeyondSinglePrecision) {
  TZeltIconEllipse ellipse(nullptr);
  TZeltIconVertex *vertex = ellipse.AddVertexAt(1, 1);
  int changes = 0;
  vertex->OnChange = [&](TZeltIconVertex *) { ++changes; };
  vertex->SetX(1.00001f);
  EXPECT_EQ(changes, 0);
  vertex->SetPoint(1, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(vertex->GetIndex(), 8);
  EXPECT_FALSE(ellipse.MoveVertex(ellipse.GetVertex(0), 1));
  EXPECT_FALSE(ellipse.MoveVertex(vertex, 4));
  EXPECT_TRUE(ellipse.MoveVertex(vertex, 1));
  EXPECT_EQ(vertex->GetIndex(), 0);
  EXPECT_TRUE(ellipse.RemoveVertex(vertex));
  EXPECT_FALSE(ellipse.RemoveVertex(vertex));
  EXPECT_EQ(ellipse.GetVertexCount(), 8);
}

TEST_F(IconModel, ElementPathSurvivesSaveAndLoadWithItsFlags) {
  // Four figures with every type byte the library holds: start, line, Bezier, and the marker and close flags.
  const Gdiplus::PointF points[] = {{0, 0},  {10, 0}, {10, 10}, {5, 12}, {2, 11}, {20, 0}, {30, 0}, {25, 8},
                                    {40, 0}, {44, 2}, {46, 6},  {40, 9}, {50, 0}, {60, 0}, {55, 9}};
  const uint8_t types[] = {0, 1, 3, 3, 131, 0, 1, 161, 0, 3, 3, 163, 0, 1, 129};
  TZeltIcon icon(nullptr);
  TZeltIconElement *element = icon.AddElement();
  {
    Gdiplus::GraphicsPath source(points, types, 15);
    ASSERT_EQ(source.GetPointCount(), 15);
    element->SetPath(&source);
    source.Reset();
  }
  // The element holds its own copy.
  ASSERT_EQ(element->path->GetPointCount(), 15);
  element->filling->style = TZeltIconFilling::fsPath;
  TTree tree([&](TNamedValueWriter &w) { element->Save(w); });
  TZeltIcon other(nullptr);
  TZeltIconElement *loaded = other.AddElement();
  loaded->Load(*tree.Reader);
  ASSERT_NE(loaded->path, nullptr);
  EXPECT_EQ(loaded->path->Types(), std::vector<uint8_t>(std::begin(types), std::end(types)));
  EXPECT_EQ(loaded->path->Points()[3].X, 5.0f);
  EXPECT_EQ(loaded->filling->style, TZeltIconFilling::fsPath);
}

TEST_F(IconModel, ElementLoadNeverReadsPastTheShorterArray) {
  struct Case {
    const char *Title;
    int32_t Count, Points, Types;
    int32_t Loaded;
  };
  const Case cases[] = {
      {"more points than types", 4, 4, 3, 3},
      {"more types than points", 4, 2, 4, 2},
      {"count beyond both", 100, 3, 3, 3},
      {"count 0", 0, 3, 3, 0},
      {"no arrays", 3, 0, 0, 0},
  };
  const TFloat2D points[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  const uint8_t types[] = {0, 1, 1, 129};
  for (const Case &c : cases) {
    TTree tree([&](TNamedValueWriter &w) {
      w.BeginGroup("path");
      w.PutInt32("count", c.Count);
      if (c.Points) w.PutFloat2DArray("points", c.Points, points);
      if (c.Types) w.PutUInt8Array("types", c.Types, types);
      w.EndGroup();
    });
    TZeltIconElement element(nullptr);
    element.Load(*tree.Reader);
    ASSERT_NE(element.path, nullptr) << c.Title;
    EXPECT_EQ(element.path->GetPointCount(), c.Loaded) << c.Title;
  }
}

TEST_F(IconModel, ElementWithoutFillingGroupKeepsItsDefaults) {
  TTree tree([](TNamedValueWriter &w) {
    w.BeginGroup("path");
    w.EndGroup();
  });
  TZeltIconElement element(nullptr);
  element.Load(*tree.Reader);
  EXPECT_EQ(element.filling->style, TZeltIconFilling::fsSolid);
  EXPECT_EQ(element.filling->primaryColor.GetColor(), clQVDarkBlue);
  EXPECT_EQ(element.path->GetPointCount(), 0);
  // An element without a path is saved as an empty one.
  TZeltIconElement empty(nullptr);
  TTree saved([&](TNamedValueWriter &w) { empty.Save(w); });
  ASSERT_TRUE(saved.Reader->IsOK());
  ASSERT_TRUE(saved.Reader->OpenGroup("path"));
  EXPECT_EQ(saved.Reader->GetInt32("count", -1), 0);
}

TEST_F(IconModel, IconLoadsEveryElementGroupWhateverItsName) {
  TTree tree([](TNamedValueWriter &w) {
    w.PutGuid("guid", QUuid("{11111111-2222-3333-4444-555555555555}"));
    w.PutInt32("width", 512);
    w.PutInt32("height", 256);
    w.PutInt32("index", 42);
    w.PutString("name", "answer");
    WriteByteEnum(w, "style", 3);
    w.BeginGroup("elements");
    for (const char *name : {"element", "other", "x"}) {
      w.BeginGroup(name);
      w.EndGroup();
    }
    w.PutInt32("not a group", 0);
    w.EndGroup();
  });
  TZeltIcon icon(nullptr);
  icon.Load(*tree.Reader);
  EXPECT_EQ(icon.guid, QUuid("{11111111-2222-3333-4444-555555555555}"));
  EXPECT_EQ(icon.width, 512);
  EXPECT_EQ(icon.height, 256);
  EXPECT_EQ(icon.index, 42);
  EXPECT_EQ(icon.name, "answer");
  EXPECT_EQ(icon.style, 3);
  EXPECT_EQ(icon.ElementCount(), 3);
  EXPECT_EQ(icon.Element(3), nullptr);
  EXPECT_EQ(icon.Element(-1), nullptr);
}

TEST_F(IconModel, ByteEnumsReadOnlyTheirOwnTag) {
  TTree tree([](TNamedValueWriter &w) {
    WriteByteEnum(w, "style", 0x1FF);
    w.PutInt32("type", 7);
  });
  EXPECT_EQ(ReadByteEnum(*tree.Reader, "style", -1), 0xFF);
  EXPECT_EQ(ReadByteEnum(*tree.Reader, "type", -1), -1);
  EXPECT_EQ(ReadByteEnum(*tree.Reader, "missing", 5), 5);
}
