#include <functional>

#include "IconTestSupport.h"

using namespace ZeltIconFactory;
using namespace NavaTools;
using namespace icontest;

namespace {

QList<QPointF> Points(const TZeltIconObject &shape) {
  QList<QPointF> points;
  for (const TFloat2D &p : shape.GetPoints()) points << QPointF(p.x, p.y);
  return points;
}

void ExpectPoints(const TZeltIconObject &shape, const QList<QPointF> &expected, const char *title) {
  const QList<QPointF> actual = Points(shape);
  ASSERT_EQ(actual.size(), expected.size()) << title;
  for (int i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].x(), expected[i].x(), 1e-4) << title << " point " << i;
    EXPECT_NEAR(actual[i].y(), expected[i].y(), 1e-4) << title << " point " << i;
  }
}

}  // namespace

TEST(IconShapes, PolygonGeometryFlipAndRotate) {
  TZeltIconFigure figure(nullptr);
  TZeltIconPolygon *polygon = figure.AddPolygon();
  for (const TFloat2D &p : {TFloat2D(0, 0), TFloat2D(10, 0), TFloat2D(10, 5)}) polygon->AddVertexAt(p.x, p.y);
  const Gdiplus::RectF bounds = polygon->GetBoundsRect();
  EXPECT_EQ(bounds.X, 0);
  EXPECT_EQ(bounds.Width, 10);
  EXPECT_EQ(bounds.Height, 5);
  polygon->SetWidth(50);
  EXPECT_EQ(polygon->GetWidth(), 10);
  ASSERT_TRUE(polygon->Flip(true));
  ExpectPoints(*polygon, {{10, 0}, {0, 0}, {0, 5}}, "flip");
  ASSERT_TRUE(polygon->Reverse());
  ExpectPoints(*polygon, {{0, 5}, {0, 0}, {10, 0}}, "reverse");

  TZeltIconPolygon line(nullptr);
  EXPECT_FALSE(line.Flip(true));
  EXPECT_EQ(line.GetLeft(), 0);
  line.AddVertexAt(0, 0);
  line.AddVertexAt(10, 0);
  EXPECT_FALSE(line.Rotate(0));
  EXPECT_FALSE(line.Flip(false));
  ASSERT_TRUE(line.Rotate(90));
  ExpectPoints(line, {{5, -5}, {5, 5}}, "rotate");
}

TEST(IconShapes, PathContributionsByVertexCount) {
  struct Case {
    const char *Title;
    int32_t Type;
    QList<QPointF> Vertices;
    int PathPoints;
  };
  const Case cases[] = {
      {"polygon without vertices", itPolygon, {}, 0},
      {"polygon of one vertex: a zero-length line", itPolygon, {{3, 3}}, 2},
      {"polygon", itPolygon, {{0, 0}, {10, 0}, {10, 10}}, 3},
      {"curve of three points: two Bezier segments", itCurve, {{0, 0}, {10, 10}, {20, 0}}, 7},
  };
  for (const Case &c : cases) {
    TZeltIconFigure figure(nullptr);
    TZeltIconObject *shape = figure.AddObject(c.Type);
    for (const QPointF &p : c.Vertices) shape->AddVertexAt(float(p.x()), float(p.y()));
    Gdiplus::GraphicsPath path;
    figure.BuildPath(&path, true);
    EXPECT_EQ(path.GetPointCount(), c.PathPoints) << c.Title;
  }
  // The curve runs through its points.
  TZeltIconFigure figure(nullptr);
  TZeltIconCurve *curve = figure.AddCurve();
  curve->AddVertexAt(0, 0);
  curve->AddVertexAt(10, 10);
  curve->AddVertexAt(20, 0);
  Gdiplus::GraphicsPath path;
  figure.BuildPath(&path, true);
  EXPECT_TRUE(path.Points()[3].Equals(Gdiplus::PointF(10, 10)));
  EXPECT_TRUE(path.Points()[6].Equals(Gdiplus::PointF(20, 0)));
}

TEST(IconShapes, FigureBoundsBuildAndObjects) {
  TZeltIconFigure figure(nullptr);
  TZeltIconRect *rect = figure.AddRect();
  rect->SetX2(10);
  rect->SetY2(10);
  TZeltIconEllipse *ellipse = figure.AddEllipse();
  ellipse->SetX1(20);
  ellipse->SetX2(40);
  ellipse->SetY2(40);
  ellipse->visible = false;
  const Gdiplus::RectF bounds = figure.GetBoundsRect();
  EXPECT_FLOAT_EQ(bounds.Width, 10);
  EXPECT_FLOAT_EQ(bounds.Height, 10);
  Gdiplus::GraphicsPath all;
  figure.BuildPath(&all, false);
  Gdiplus::RectF allBounds;
  all.GetBounds(&allBounds);
  EXPECT_FLOAT_EQ(allBounds.GetRight(), 40);

  EXPECT_EQ(figure.AddObject(0), nullptr);
  EXPECT_EQ(figure.AddObject(8), nullptr);
  EXPECT_EQ(figure.AddObject(itEllipse)->name, "");
  rect->name = "Rectangle1";
  EXPECT_TRUE(figure.ObjectNameExists("rectangle1"));
  EXPECT_FALSE(figure.ObjectNameExists("rectangle2"));
  EXPECT_TRUE(figure.MoveObject(ellipse, 1));
  EXPECT_EQ(figure.GetObject(0), ellipse);
  EXPECT_TRUE(figure.RemoveObject(ellipse));
  EXPECT_FALSE(figure.RemoveObject(ellipse));
  EXPECT_EQ(figure.GetObjectCount(), 2);
  EXPECT_TRUE(figure.Offset(5, 0));
  EXPECT_FLOAT_EQ(rect->GetLeft(), 5);
}

TEST(IconShapes, TwoArcsInAClosedFigureMakeOneOutline) {
  TZeltIconFigure figure(nullptr);
  figure.closed = true;
  for (float start : {180.0f, 0.0f}) {
    TZeltIconArc *arc = figure.AddArc();
    arc->SetX2(20);
    arc->SetY2(20);
    arc->SetStartAngle(start);
    arc->SetSweepAngle(90);
  }
  Gdiplus::GraphicsPath path;
  figure.BuildPath(&path, true);
  const std::vector<uint8_t> &types = path.Types();
  ASSERT_FALSE(types.empty());
  EXPECT_EQ(types.front(), Gdiplus::PathPointTypeStart);
  EXPECT_EQ(std::count(types.begin(), types.end(), uint8_t(Gdiplus::PathPointTypeStart)), 1);
  EXPECT_TRUE(types.back() & Gdiplus::PathPointTypeCloseSubpath);
}

TEST(IconShapes, ArcHandlesSetTheAngles) {
  TZeltIconArc arc(nullptr);
  arc.SetX2(20);
  arc.SetY2(20);
  EXPECT_FLOAT_EQ(arc.sweep_angle, 90);
  arc.SetStartAngle(90);
  EXPECT_NEAR(arc.StartHandle->X, 10, 1e-3);
  EXPECT_NEAR(arc.StartHandle->Y, 20, 1e-3);
  // Dragged to 45 degrees before the start, the negative handle gives a sweep of -45.
  const TFloat2D at45 = arc.PointAtAngle(45);
  arc.NegativeSweepHandle->SetPoint(at45.x, at45.y);
  EXPECT_NEAR(arc.sweep_angle, -45, 1e-3);
  arc.SetStartAngle(500);
  EXPECT_FLOAT_EQ(arc.start_angle, 360);
  arc.SetSweepAngle(-400);
  EXPECT_FLOAT_EQ(arc.sweep_angle, -360);
}

TEST(IconShapes, TextAndStoredPathShapes) {
  TZeltIconString text(nullptr);
  EXPECT_EQ(text.font_name, "Courier New");
  EXPECT_EQ(text.size, 128);
  EXPECT_EQ(text.text, "T");
  text.SetBold(true);
  EXPECT_TRUE(text.IsBold());
  EXPECT_FALSE(text.IsItalic());
  EXPECT_EQ(text.style, 1);

  TZeltIconUnity unity(nullptr);
  EXPECT_EQ(unity.GetBoundsRect().Width, 0);
  EXPECT_FALSE(unity.Flip(true));
  Gdiplus::GraphicsPath source = SquarePath(10, 0, 20);
  unity.SetPath(&source);
  source.Reset();
  EXPECT_FLOAT_EQ(unity.GetLeft(), 10);
  EXPECT_FLOAT_EQ(unity.GetRight(), 30);
  const std::vector<Gdiplus::PointF> before = unity.Path->Points();
  ASSERT_TRUE(unity.Flip(true));
  for (size_t i = 0; i < before.size(); ++i) EXPECT_FLOAT_EQ(unity.Path->Points()[i].X, 40 - before[i].X);
}

TEST(IconShapes, FigureSurvivesSaveAndLoadAndSkipsUnknownTypes) {
  TZeltIconFigure saved(nullptr);
  saved.closed = true;
  TZeltIconPolygon *polygon = saved.AddPolygon();
  for (const TFloat2D &p : {TFloat2D(1, 2), TFloat2D(3, 4), TFloat2D(5, 6)}) polygon->AddVertexAt(p.x, p.y);
  saved.AddString()->text = "Ab";
  TZeltIconUnity *unity = saved.AddUnity();
  const Gdiplus::GraphicsPath square = SquarePath(0, 0, 8);
  unity->SetPath(&square);
  TZeltIconArc *arc = saved.AddArc();
  arc->SetSweepAngle(-30);

  TMemoryStream stream;
  {
    TNamedValueWriter writer(&stream);
    saved.Save(writer);
  }
  stream.SetPosition(0);
  TNamedValueReader reader(&stream);
  ASSERT_TRUE(reader.IsOK());
  TZeltIconFigure loaded(nullptr);
  loaded.Load(reader);
  EXPECT_TRUE(loaded.closed);
  EXPECT_EQ(loaded.guid, saved.guid);
  ASSERT_EQ(loaded.GetObjectCount(), 4);
  ExpectPoints(*loaded.GetObject(0), {{1, 2}, {3, 4}, {5, 6}}, "polygon");
  EXPECT_EQ(static_cast<TZeltIconString *>(loaded.GetObject(1))->text, "Ab");
  EXPECT_EQ(static_cast<TZeltIconUnity *>(loaded.GetObject(2))->Path->GetPointCount(), 4);
  EXPECT_FLOAT_EQ(static_cast<TZeltIconArc *>(loaded.GetObject(3))->sweep_angle, -30);

  // An object group of an unknown type is skipped; its neighbours load.
  TMemoryStream mixed;
  {
    TNamedValueWriter writer(&mixed);
    writer.BeginGroup("figure");
    writer.BeginGroup("objects");
    for (int32_t type : {int32_t(itRect), 9, int32_t(itEllipse)}) {
      writer.BeginGroup("object");
      WriteByteEnum(writer, "type", type);
      writer.EndGroup();
    }
    writer.EndGroup();
    writer.EndGroup();
  }
  mixed.SetPosition(0);
  TNamedValueReader mixedReader(&mixed);
  TZeltIconFigure partial(nullptr);
  partial.Load(mixedReader);
  ASSERT_EQ(partial.GetObjectCount(), 2);
  EXPECT_EQ(partial.GetObject(0)->type, itRect);
  EXPECT_EQ(partial.GetObject(1)->type, itEllipse);
}

namespace {

// An item that paints its figure with a filling, as an editor's graphic item does.
class TPaintedItem : public TZeltIconFigure {
 public:
  TPaintedItem() : TZeltIconFigure(nullptr), Filling(this) {}
  TZeltIconFilling *GetFilling() const override { return const_cast<TZeltIconFilling *>(&Filling); }
  TZeltIconFilling Filling;
};

}  // namespace

TEST(IconSvg, ShapesFillingsAndStops) {
  TPaintedItem item;
  item.guid = QUuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  item.Filling.primaryColor.SetARGBNoSkin(0x80FF0000u);
  item.Filling.gradientColor.SetARGBNoSkin(0xFF0A1BFFu);
  TZeltIconFigure figure(&item);
  TZeltIconRect *rect = figure.AddRect();
  rect->SetX1(10);
  rect->SetY1(20);
  rect->SetX2(110);
  rect->SetY2(70);
  rect->SetRadiusX(8);
  figure.AddEllipse()->SetX2(5);
  TZeltIconArc *arc = figure.AddArc();
  arc->SetX2(100);
  arc->SetY2(100);
  TZeltIconRect *hidden = figure.AddRect();
  hidden->visible = false;

  struct Case {
    int32_t Style;
    QByteArray Fill;
  };
  for (const Case &c :
       {Case{TZeltIconFilling::fsSolid, "#FF0000"},
        Case{TZeltIconFilling::fsLinear, "url(#{01234567-89AB-CDEF-0123-456789ABCDEF})"},
        Case{TZeltIconFilling::fsPath, "url(#{01234567-89AB-CDEF-0123-456789ABCDEF})"}, Case{9, "none"}}) {
    item.Filling.style = c.Style;
    EXPECT_EQ(item.Filling.GetSvgFill(), c.Fill) << c.Style;
  }

  item.Filling.style = TZeltIconFilling::fsSolid;
  TStringList lines;
  figure.WriteSvg(lines, 2);
  ASSERT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1],
            "  <rect x=\"10.000\" y=\"20.000\" rx=\"8.000\" ry=\"0.000\" width=\"100.000\" height=\"50.000\" "
            "stroke=\"none\" fill=\"#FF0000\" />");
  EXPECT_EQ(lines[3],
            "  <path d=\"M 100.000 50.000 A 50.000 50.000 0 0 1 50.000 100.000\" stroke=\"none\" "
            "fill=\"#FF0000\" />");

  TStringList gradient;
  item.Filling.style = TZeltIconFilling::fsLinear;
  item.Filling.WriteSvgGradient(gradient, 4, 2);
  ASSERT_EQ(gradient.Count(), 5);
  EXPECT_EQ(gradient[1],
            "    <linearGradient id=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" x1=\"0.000\" y1=\"0.000\" "
            "x2=\"0.000\" "
            "y2=\"1.000\" >");
  EXPECT_EQ(gradient[2], "      <stop offset=\"0.000\" stop-color=\"#FF0000\" stop-opacity=\"0.502\" />");
  EXPECT_EQ(gradient[3], "      <stop offset=\"1.000\" stop-color=\"#0A1BFF\" stop-opacity=\"1.000\" />");
  EXPECT_EQ(gradient[4], "    </linearGradient>");
  TStringList radial;
  item.Filling.style = TZeltIconFilling::fsPath;
  item.Filling.WriteSvgGradient(radial, 0, 1);
  ASSERT_EQ(radial.Count(), 5);
  EXPECT_EQ(radial[1], "<radialGradient id=\"{01234567-89AB-CDEF-0123-456789ABCDEF}\" >");
  EXPECT_EQ(radial[4], "</radialGradient>");

  // A solid filling, or one without an owner, has no gradient definition; the latter fills with its colour.
  TStringList none;
  item.Filling.style = TZeltIconFilling::fsSolid;
  item.Filling.WriteSvgGradient(none, 0, 1);
  TZeltIconFilling ownerless(nullptr);
  ownerless.style = TZeltIconFilling::fsLinear;
  ownerless.primaryColor.SetARGBNoSkin(0xFF102030u);
  ownerless.WriteSvgGradient(none, 0, 1);
  EXPECT_EQ(none.Count(), 0);
  EXPECT_EQ(ownerless.GetSvgFill(), "#102030");
  // A rectangle whose figure has no painted owner is not filled.
  TZeltIconFigure bare(nullptr);
  TStringList plain;
  bare.AddRect()->WriteSvg(plain, 0);
  EXPECT_TRUE(plain[1].endsWith("fill=\"none\" />"));
}

namespace {

// An editor document: its names and the painted figures it holds.
class TTestGraphic : public TZeltIconGraphic {
 public:
  bool ObjectNameExists(const QString &wanted) const override {
    for (const auto &item : Items)
      if (item->ObjectNameExists(wanted)) return true;
    return Names.contains(wanted, Qt::CaseInsensitive);
  }
  bool FigureNameExists(const QString &wanted) const override {
    for (const auto &item : Items)
      if (item->name.compare(wanted, Qt::CaseInsensitive) == 0) return true;
    return false;
  }
  int32_t ItemCount() const override { return int32_t(Items.size()); }
  TZeltIconAssembly *Item(int32_t at) const override { return Items.at(size_t(at)).get(); }

  // What the document's figures hang from: the item that answers the document.
  class TAnchor : public TZeltIconFigure {
   public:
    explicit TAnchor(TTestGraphic &graphic) : TZeltIconFigure(nullptr), Graphic(graphic) {}
    TZeltIconGraphic *GetGraphic() const override { return &Graphic; }
    TTestGraphic &Graphic;
  };

  // A figure of this document, filled by its own filling.
  class TItem : public TZeltIconFigure {
   public:
    explicit TItem(TAnchor &anchor) : TZeltIconFigure(&anchor), Filling(this) {}
    TZeltIconFilling *GetFilling() const override { return const_cast<TZeltIconFilling *>(&Filling); }
    TZeltIconFilling Filling;
  };

  TItem &AddItem() {
    Items.push_back(std::make_unique<TItem>(Anchor));
    Items.back()->name = Items.back()->MakeDefaultName();
    return *Items.back();
  }

  QStringList Names;
  TAnchor Anchor{*this};
  std::vector<std::unique_ptr<TItem>> Items;
};

}  // namespace

TEST(IconGraphic, DefaultNamesAlignmentAndCurrentItems) {
  TTestGraphic graphic;
  graphic.Names = {"Ellipse1", "ellipse2"};
  graphic.width = 300;
  TTestGraphic::TItem &item = graphic.AddItem();
  EXPECT_EQ(item.name, "Figure1");
  // A new filling's gradients span the document's canvas.
  EXPECT_FLOAT_EQ(item.Filling.gradientRect->GetWidth(), 300);
  EXPECT_FLOAT_EQ(item.Filling.gradientEllipse->GetHeight(), 512);
  graphic.width = 512;
  EXPECT_EQ(graphic.AddItem().name, "Figure2");
  EXPECT_EQ(item.AddEllipse()->name, "Ellipse3");
  EXPECT_EQ(item.AddRect()->name, "Rectangle1");
  EXPECT_EQ(item.AddRect()->name, "Rectangle2");
  EXPECT_EQ(TZeltIconFigure(nullptr).AddEllipse()->name, "");

  TZeltIconRect *rect = item.AddRect();
  struct Case {
    int32_t Mode;
    float Left, Top;
  };
  const Case cases[] = {{1, 0, 20},    {3, 412, 20},  {4, 10, 462},  {6, 412, 0},
                        {8, 412, 462}, {9, 206, 231}, {10, 206, 20}, {11, 10, 231}};
  for (const Case &c : cases) {
    rect->SetX1(10);
    rect->SetY1(20);
    rect->SetX2(110);
    rect->SetY2(70);
    EXPECT_TRUE(rect->Align(c.Mode)) << c.Mode;
    EXPECT_FLOAT_EQ(rect->GetLeft(), c.Left) << c.Mode;
    EXPECT_FLOAT_EQ(rect->GetTop(), c.Top) << c.Mode;
  }
  EXPECT_FALSE(rect->Align(11)) << "already centred";
  EXPECT_FALSE(rect->Align(12));
  EXPECT_FALSE(TZeltIconRect(nullptr).Align(1));

  // Destroying what the document edits clears its references.
  graphic.CurrentObject = rect;
  graphic.CurrentVertex = rect->GetVertex(0);
  item.RemoveObject(rect);
  EXPECT_EQ(graphic.CurrentObject, nullptr);
  EXPECT_EQ(graphic.CurrentVertex, nullptr);
  graphic.CurrentFigure = graphic.Items.back().get();
  graphic.Items.pop_back();
  EXPECT_EQ(graphic.CurrentFigure, nullptr);
}

TEST(IconGraphic, AnIconIsMadeFromTheVisibleItemsOfADocument) {
  TTestGraphic graphic;
  graphic.guid = QUuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  graphic.width = 512.9f;
  graphic.height = 256;
  graphic.index = 12;
  graphic.name = "drawn";
  graphic.style = 4;
  TTestGraphic::TItem &shown = graphic.AddItem();
  TZeltIconRect *outline = shown.AddRect();
  outline->SetX2(100);
  outline->SetY2(50);
  shown.Filling.primaryColor.SetARGBNoSkin(0xFF112233u);
  graphic.AddItem().visible = false;

  TZeltIcon icon(nullptr);
  icon.AddElement();
  EXPECT_FALSE(icon.AssignFromProject(nullptr));
  EXPECT_EQ(icon.ElementCount(), 1);
  ASSERT_TRUE(icon.AssignFromProject(&graphic));
  EXPECT_EQ(icon.guid, graphic.guid);
  EXPECT_EQ(icon.width, 512);
  EXPECT_EQ(icon.height, 256);
  EXPECT_EQ(icon.index, 12);
  EXPECT_EQ(icon.name, "drawn");
  EXPECT_EQ(icon.style, 4);
  ASSERT_EQ(icon.ElementCount(), 1);
  EXPECT_EQ(icon.Element(0)->filling->primaryColor.GetARGB(), 0xFF112233u);
  EXPECT_EQ(icon.Element(0)->path->GetPointCount(), 4);
}
