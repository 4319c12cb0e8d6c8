// The vector icon library: icons made of filled GDI+ paths in icon units, drawn at any size enabled,
// disabled or hot, with or without a button frame; the library that reads and writes them as a NAVA tree;
// and the editable shapes whose rectangle and ellipse give the fillings their gradient geometry.
#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SkinColors/QVSkinColors.h"
#include "ToolsGui/GenericToolsWindow.h"
#include "ToolsGui/KTToolsScoped.h"
#include "ToolsGui/NavaTools.h"
#include "gdiplus/GdiPlus.h"
#include "vcl/Graphics.h"

namespace ZeltIconFactory {

using GenericTools::TBounds;
using GenericTools::TFloat2D;
using NavaTools::TNamedValueReader;
using NavaTools::TNamedValueWriter;

class TZeltIcon;
class TZeltIconElement;
class TZeltIconFigure;
class TZeltIconItem;
class TZeltIconLibrary;
class TZeltIconObject;
class TZeltIconVertex;

class TZeltIconList : public GenericTools::TGenericList<TZeltIcon> {
 public:
  ~TZeltIconList() override { Clear(); }
};
class TZeltIconElementList : public GenericTools::TGenericList<TZeltIconElement> {
 public:
  ~TZeltIconElementList() override { Clear(); }
};
class TZeltIconVertexList : public GenericTools::TGenericList<TZeltIconVertex> {
 public:
  ~TZeltIconVertexList() override { Clear(); }
};
using GenericTools::TFloat2DValueList;

// Owning holders of a NAVA reader or writer (never of their stream).
using TScopedNamedValueReader = KTTools::TScopedPointer<TNamedValueReader>;
using TScopedNamedValueWriter = KTTools::TScopedPointer<TNamedValueWriter>;

// The byte enumerations of the tree (tag 21), which the reader and writer have no typed access for.
int32_t ReadByteEnum(TNamedValueReader &reader, const QString &name, int32_t defaultValue);
bool WriteByteEnum(TNamedValueWriter &writer, const QString &name, int32_t value);

// ---- Shapes ----

// The editor document that shapes and figures belong to when an icon is being drawn: its canvas, the
// vertex, object and figure being edited, and its name checks. Icons of the running program have none.
class TZeltIconGraphic {
 public:
  virtual ~TZeltIconGraphic() = default;

  virtual bool ObjectNameExists(const QString &name) const = 0;
  virtual bool FigureNameExists(const QString &name) const = 0;
  // The items of the drawing in painting order (figures with their fillings).
  virtual int32_t ItemCount() const = 0;
  virtual class TZeltIconAssembly *Item(int32_t index) const = 0;

  QUuid guid;
  float width = 512, height = 512;
  int32_t index = -1;
  QString name;
  int32_t style = 1;
  TZeltIconVertex *CurrentVertex = nullptr;
  TZeltIconObject *CurrentObject = nullptr;
  TZeltIconFigure *CurrentFigure = nullptr;
};

// One point of a shape object.
class TZeltIconVertex {
 public:
  explicit TZeltIconVertex(TZeltIconObject *owner);
  virtual ~TZeltIconVertex();
  TZeltIconVertex(const TZeltIconVertex &) = delete;
  TZeltIconVertex &operator=(const TZeltIconVertex &) = delete;

  virtual int32_t GetIndex() const;
  virtual TZeltIconGraphic *GetGraphic() const;
  virtual TFloat2D GetPoint() const { return TFloat2D(X, Y); }
  // A value within single-precision resolution of the stored one changes nothing.
  virtual void SetX(float value);
  virtual void SetY(float value);
  virtual void SetPoint(float x, float y);
  virtual void Changed();

  TColor Color = clRed;
  TZeltIconObject *Owner;
  float X = 0, Y = 0;
  std::function<void(TZeltIconVertex *)> OnChange;
};

// Equal within single-precision resolution.
bool SameFloat(float a, float b);

// The persisted base of shapes and figures: identity, name, visibility and an update bracket.
class TZeltIconItem {
 public:
  explicit TZeltIconItem(int32_t kind);
  virtual ~TZeltIconItem() = default;
  TZeltIconItem(const TZeltIconItem &) = delete;
  TZeltIconItem &operator=(const TZeltIconItem &) = delete;

  virtual float GetBottom() const = 0;
  virtual Gdiplus::RectF GetBoundsRect() const;
  virtual int32_t FieldCount() const { return 2; }
  virtual TFloat2D GetCenter() const;
  virtual float GetHeight() const { return GetBottom() - GetTop(); }
  virtual float GetLeft() const = 0;
  virtual TFloat2D GetPosition() const { return TFloat2D(GetLeft(), GetTop()); }
  virtual TZeltIconGraphic *GetGraphic() const = 0;
  virtual float GetRight() const = 0;
  virtual bool IsShown() const = 0;
  virtual float GetTop() const = 0;
  virtual bool IsUpdating() const { return UpdateCount > 0; }
  virtual float GetWidth() const { return GetRight() - GetLeft(); }
  virtual void SetHeight(float value) = 0;
  virtual void SetLeft(float value) = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual void SetTop(float value) = 0;
  virtual void SetWidth(float value) = 0;
  // Moves the item within the graphic's canvas (modes 1..11: edges, corners, centres); true when it moved.
  virtual bool Align(int32_t mode);
  virtual void BeginUpdate() { ++UpdateCount; }
  // The first free name of the item's kind in its graphic; empty without one.
  virtual QString MakeDefaultName() const = 0;
  virtual void EndUpdate();
  virtual bool Flip(bool) { return false; }
  virtual void Load(TNamedValueReader &reader);
  virtual bool Offset(float dx, float dy) = 0;
  virtual bool Reverse() { return false; }
  virtual bool Rotate(float) { return false; }
  virtual void Save(TNamedValueWriter &writer);
  virtual bool Scale(float sx, float sy) = 0;
  // The filling that paints the item's outline, for its SVG text; none for the shapes themselves.
  virtual class TZeltIconFilling *GetFilling() const { return nullptr; }

  QUuid guid;
  int32_t Kind;
  QString name;
  int32_t UpdateCount = 0;
  bool visible = true;
};

// The shape types.
enum : int32_t {
  itRect = 1,
  itEllipse = 2,
  itArc = 3,
  itPolygon = 4,
  itCurve = 5,
  itString = 6,
  itUnity = 7
};

// A typed shape with its own vertices.
class TZeltIconObject : public TZeltIconItem {
 public:
  TZeltIconObject(TZeltIconFigure *owner, int32_t type);
  ~TZeltIconObject() override;

  int32_t FieldCount() const override { return 3; }
  TZeltIconGraphic *GetGraphic() const override;
  bool IsShown() const override;
  QString MakeDefaultName() const override;
  void Load(TNamedValueReader &reader) override;
  void Save(TNamedValueWriter &writer) override;

  virtual TZeltIconVertex *GetLastVertex() const { return GetVertex(GetVertexCount() - 1); }
  virtual int32_t GetVertexCount() const { return Vertices.GetCount(); }
  virtual TZeltIconVertex *GetVertex(int32_t index) const { return Vertices.GetItem(index); }
  virtual TZeltIconVertex *AddVertex();
  virtual TZeltIconVertex *AddVertexAt(float x, float y);
  virtual void DeleteVertex(int32_t index);
  virtual std::vector<TFloat2D> GetPoints() const;
  virtual int32_t IndexOfVertex(TZeltIconVertex *vertex) const { return Vertices.IndexOf(vertex); }
  // 1 to the front, 2 one place forward, 3 one place back, 4 to the end.
  virtual bool MoveVertex(TZeltIconVertex *vertex, int32_t direction);
  virtual void NewGuid();
  virtual bool RemoveVertex(TZeltIconVertex *vertex);
  virtual void Transform(const Gdiplus::Matrix &matrix) = 0;
  // Adds the shape's outline to a path.
  virtual void AddToPath(Gdiplus::GraphicsPath &) const {}
  // Appends the shape's SVG element; only rectangles and arcs have one.
  virtual void WriteSvg(TStrings &, int32_t) const {}
  // The SVG fill of the item that owns the shape's figure; "none" without one.
  QByteArray GetOwnerSvgFill() const;

  TZeltIconFigure *Owner;
  int32_t type;
  TZeltIconVertexList Vertices;
};

// A shape given by two corners, with eight handles kept on its box.
class TZeltIconBounds : public TZeltIconObject {
 public:
  TZeltIconBounds(TZeltIconFigure *owner, int32_t type);

  float GetBottom() const override;
  int32_t FieldCount() const override { return 7; }
  float GetLeft() const override;
  float GetRight() const override;
  float GetTop() const override;
  void SetHeight(float value) override;
  void SetLeft(float value) override;
  void SetPosition(float x, float y) override;
  void SetTop(float value) override;
  void SetWidth(float value) override;
  void EndUpdate() override;
  void Load(TNamedValueReader &reader) override;
  bool Offset(float dx, float dy) override;
  void Save(TNamedValueWriter &writer) override;
  bool Scale(float sx, float sy) override;
  void Transform(const Gdiplus::Matrix &matrix) override;

  virtual void SetX1(float value);
  virtual void SetX2(float value);
  virtual void SetY1(float value);
  virtual void SetY2(float value);
  virtual void HandleMoved(TZeltIconVertex *vertex);
  virtual void UpdateHandles();
  // Copies the corners only.
  virtual void Assign(const TZeltIconBounds &other);
  virtual bool Inflate(float dx, float dy);

  TZeltIconVertex *Handles[8];
  float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

class TZeltIconEllipse : public TZeltIconBounds {
 public:
  explicit TZeltIconEllipse(TZeltIconFigure *owner) : TZeltIconBounds(owner, itEllipse) {}
  void AddToPath(Gdiplus::GraphicsPath &path) const override;
};

class TZeltIconRect : public TZeltIconBounds {
 public:
  explicit TZeltIconRect(TZeltIconFigure *owner) : TZeltIconBounds(owner, itRect) {}

  int32_t FieldCount() const override { return 9; }
  void Load(TNamedValueReader &reader) override;
  void Save(TNamedValueWriter &writer) override;
  void AddToPath(Gdiplus::GraphicsPath &path) const override;
  void WriteSvg(TStrings &lines, int32_t indent) const override;

  // The stored radii clamped to 0..half the width or height.
  virtual float GetRadiusX() const;
  virtual float GetRadiusY() const;
  virtual void SetRadiusX(float value);
  virtual void SetRadiusY(float value);

  float radius_x = 0, radius_y = 0;
};

// A bounds shape drawn as an elliptic arc from a start angle through a sweep, with three angle handles.
class TZeltIconArc : public TZeltIconBounds {
 public:
  explicit TZeltIconArc(TZeltIconFigure *owner);

  int32_t FieldCount() const override { return 9; }
  void Load(TNamedValueReader &reader) override;
  void Save(TNamedValueWriter &writer) override;
  void HandleMoved(TZeltIconVertex *vertex) override;
  void UpdateHandles() override;
  void AddToPath(Gdiplus::GraphicsPath &path) const override;
  // A path element from the start point along the ellipse to the sweep's end.
  void WriteSvg(TStrings &lines, int32_t indent) const override;

  // Clamped to 0..360 and -360..360.
  virtual void SetStartAngle(float value);
  virtual void SetSweepAngle(float value);
  // Where the ray from the centre at the angle meets the ellipse of the bounds.
  TFloat2D PointAtAngle(float degrees) const;

  float start_angle = 0;
  TZeltIconVertex *StartHandle = nullptr;
  TZeltIconVertex *NegativeSweepHandle = nullptr;
  TZeltIconVertex *PositiveSweepHandle = nullptr;
  float sweep_angle = 90;
};

// A shape whose geometry is its vertex list.
class TZeltIconLine : public TZeltIconObject {
 public:
  using TZeltIconObject::TZeltIconObject;

  float GetBottom() const override;
  int32_t FieldCount() const override { return 4; }
  float GetLeft() const override;
  float GetRight() const override;
  float GetTop() const override;
  void SetHeight(float) override {}
  void SetWidth(float) override {}
  void SetLeft(float value) override;
  void SetPosition(float x, float y) override;
  void SetTop(float value) override;
  bool Flip(bool horizontal) override;
  void Load(TNamedValueReader &reader) override;
  bool Offset(float dx, float dy) override;
  bool Reverse() override;
  bool Rotate(float degrees) override;
  void Save(TNamedValueWriter &writer) override;
  bool Scale(float sx, float sy) override;
  void Transform(const Gdiplus::Matrix &matrix) override;
};

// Straight segments through the vertices.
class TZeltIconPolygon : public TZeltIconLine {
 public:
  explicit TZeltIconPolygon(TZeltIconFigure *owner) : TZeltIconLine(owner, itPolygon) {}
  void AddToPath(Gdiplus::GraphicsPath &path) const override;
};

// A cardinal spline of tension 0.5 through the vertices.
class TZeltIconCurve : public TZeltIconLine {
 public:
  explicit TZeltIconCurve(TZeltIconFigure *owner) : TZeltIconLine(owner, itCurve) {}
  void AddToPath(Gdiplus::GraphicsPath &path) const override;
};

// A text set in a font into the bounding box.
class TZeltIconString : public TZeltIconBounds {
 public:
  explicit TZeltIconString(TZeltIconFigure *owner) : TZeltIconBounds(owner, itString) {}

  int32_t FieldCount() const override { return 11; }
  void Load(TNamedValueReader &reader) override;
  void Save(TNamedValueWriter &writer) override;
  void AddToPath(Gdiplus::GraphicsPath &path) const override;

  bool IsBold() const { return style & Gdiplus::FontStyleBold; }
  bool IsItalic() const { return style & Gdiplus::FontStyleItalic; }
  void SetBold(bool value) {
    style = value ? style | Gdiplus::FontStyleBold : style & ~Gdiplus::FontStyleBold;
  }
  void SetItalic(bool value) {
    style = value ? style | Gdiplus::FontStyleItalic : style & ~Gdiplus::FontStyleItalic;
  }

  QString font_name = QStringLiteral("Courier New");
  float size = 128;
  int32_t style = 0;
  QString text = QStringLiteral("T");
};

// The geometry of an item whose bounding box is the box of its outline: the getters read GetBoundsRect, the
// size cannot be set, and left and top move the whole item through SetPosition.
template <typename Base>
class TBoxGeometry : public Base {
 public:
  using Base::Base;

  float GetBottom() const override { return this->GetTop() + this->GetHeight(); }
  float GetHeight() const override { return this->GetBoundsRect().Height; }
  float GetLeft() const override { return this->GetBoundsRect().X; }
  float GetRight() const override { return this->GetLeft() + this->GetWidth(); }
  float GetTop() const override { return this->GetBoundsRect().Y; }
  float GetWidth() const override { return this->GetBoundsRect().Width; }
  void SetHeight(float) override {}
  void SetWidth(float) override {}
  void SetLeft(float value) override { this->SetPosition(value, this->GetTop()); }
  void SetTop(float value) override { this->SetPosition(this->GetLeft(), value); }
};

// A finished GDI+ path kept as a shape.
class TZeltIconUnity : public TBoxGeometry<TZeltIconObject> {
 public:
  explicit TZeltIconUnity(TZeltIconFigure *owner) : TBoxGeometry(owner, itUnity) {}

  Gdiplus::RectF GetBoundsRect() const override;
  void SetPosition(float x, float y) override;
  bool Flip(bool horizontal) override;
  void Load(TNamedValueReader &reader) override;
  bool Offset(float dx, float dy) override;
  bool Rotate(float degrees) override;
  void Save(TNamedValueWriter &writer) override;
  bool Scale(float sx, float sy) override;
  void Transform(const Gdiplus::Matrix &matrix) override;
  void AddToPath(Gdiplus::GraphicsPath &path) const override;

  // Keeps a copy; null leaves the shape without a path.
  virtual void SetPath(const Gdiplus::GraphicsPath *path);

  std::unique_ptr<Gdiplus::GraphicsPath> Path;
};

class TZeltIconObjectList : public GenericTools::TGenericList<TZeltIconObject> {
 public:
  ~TZeltIconObjectList() override { Clear(); }
};

// An item whose geometry is the bounding box of its path.
class TZeltIconAssembly : public TBoxGeometry<TZeltIconItem> {
 public:
  TZeltIconAssembly() : TBoxGeometry(3) {}

  virtual void BuildPath(Gdiplus::GraphicsPath *path, bool visibleOnly) const = 0;
};

// Shape objects grouped into one outline, in list order; a filling's figure parents its two gradient shapes
// without holding them in its list.
class TZeltIconFigure : public TZeltIconAssembly {
 public:
  explicit TZeltIconFigure(TZeltIconItem *owner) : Owner(owner) {}
  ~TZeltIconFigure() override;

  Gdiplus::RectF GetBoundsRect() const override;
  int32_t FieldCount() const override { return 3; }
  TZeltIconGraphic *GetGraphic() const override { return Owner ? Owner->GetGraphic() : nullptr; }
  QString MakeDefaultName() const override;
  bool IsShown() const override { return visible && (!Owner || Owner->IsShown()); }
  void SetPosition(float x, float y) override;
  void Load(TNamedValueReader &reader) override;
  bool Offset(float dx, float dy) override;
  void Save(TNamedValueWriter &writer) override;
  bool Scale(float sx, float sy) override;
  void BuildPath(Gdiplus::GraphicsPath *path, bool visibleOnly) const override;

  virtual int32_t GetObjectCount() const { return Objects.GetCount(); }
  virtual TZeltIconObject *GetObject(int32_t index) const { return Objects.GetItem(index); }
  virtual bool ObjectNameExists(const QString &name) const;
  virtual TZeltIconArc *AddArc() { return Added(new TZeltIconArc(this)); }
  virtual TZeltIconCurve *AddCurve() { return Added(new TZeltIconCurve(this)); }
  virtual TZeltIconEllipse *AddEllipse() { return Added(new TZeltIconEllipse(this)); }
  // None for a type outside 1..7.
  virtual TZeltIconObject *AddObject(int32_t type);
  virtual TZeltIconPolygon *AddPolygon() { return Added(new TZeltIconPolygon(this)); }
  virtual TZeltIconRect *AddRect() { return Added(new TZeltIconRect(this)); }
  virtual TZeltIconString *AddString() { return Added(new TZeltIconString(this)); }
  virtual TZeltIconUnity *AddUnity() { return Added(new TZeltIconUnity(this)); }
  virtual bool MoveObject(TZeltIconObject *object, int32_t direction);
  virtual void NewGuids();
  virtual bool RemoveObject(TZeltIconObject *object);
  virtual void Transform(const Gdiplus::Matrix &matrix);
  // The SVG elements of the visible objects, in list order.
  virtual void WriteSvg(TStrings &lines, int32_t indent) const;

  bool closed = false;
  TZeltIconObjectList Objects;
  TZeltIconItem *Owner;

 private:
  template <typename T>
  T *Added(T *object) {
    object->name = object->MakeDefaultName();
    Objects.Add(object);
    return object;
  }
};

// ---- Icons ----

// One colour of a filling; a referenced skin colour replaces the stored colour wherever it is read.
class TZeltIconColor {
 public:
  virtual ~TZeltIconColor() = default;

  virtual uint32_t GetARGB() const;
  virtual uint8_t GetBlue() const { return GetBValue(GetRGB()); }
  virtual Gdiplus::Color GetGdiColor() const { return Gdiplus::Color(GetARGB()); }
  virtual Gdiplus::Color GetGreyGdiColor() const;
  virtual TColor GetColor() const { return skinColor ? skinColor->GetColor() : color; }
  virtual TColor GetGrey() const;
  virtual uint8_t GetGreen() const { return GetGValue(GetRGB()); }
  virtual QByteArray GetHtmlColor() const;
  virtual uint8_t GetRed() const { return GetRValue(GetRGB()); }
  virtual TColor GetRGB() const { return ColorToRGB(GetColor()); }
  // The skin reference stays.
  virtual void SetARGB(uint32_t argb);
  virtual void SetARGBNoSkin(uint32_t argb);
  virtual uint8_t Luminance() const;
  // Copies the alpha, the current colour (a skin colour's value frozen) and the skin reference.
  virtual void Assign(const TZeltIconColor *source);
  // Appends the gradient stop of this colour: offset 0 for the filling's primary colour, else 1.
  virtual void WriteSvgStop(const class TZeltIconFilling *filling, TStrings &lines, int32_t indent) const;

  uint8_t alpha = 255;
  TColor color = 0;
  TSkinColor *skinColor = nullptr;

 private:
  static uint8_t GetRValue(TColor c) { return uint8_t(c); }
  static uint8_t GetGValue(TColor c) { return uint8_t(c >> 8); }
  static uint8_t GetBValue(TColor c) { return uint8_t(c >> 16); }
};

// An element's path while it is loaded or saved: types and points as GDI+ and as the stream hold them.
struct TZeltIconPathData {
  int32_t count = 0;
  std::vector<uint8_t> types;
  std::vector<Gdiplus::PointF> points;
  std::vector<TFloat2D> floatPoints;

  void PointsFromFloats();
  void FloatsFromPoints();
};

// How an element is painted: solid, a linear gradient over a rectangle, or a path gradient from the centre
// of an ellipse outwards.
class TZeltIconFilling {
 public:
  enum : int32_t { fsSolid = 1, fsLinear = 2, fsPath = 3 };

  explicit TZeltIconFilling(TZeltIconItem *owner);
  virtual ~TZeltIconFilling();
  TZeltIconFilling(const TZeltIconFilling &) = delete;
  TZeltIconFilling &operator=(const TZeltIconFilling &) = delete;

  virtual int32_t FieldCount() const { return 8; }
  // A solid filling's colour, or a reference to the gradient named by the owner's GUID. Without an owner
  // a gradient has no name, so its primary colour stands in for it.
  virtual QByteArray GetSvgFill() const;
  // The gradient definition for the SVG "defs"; nothing for a solid filling or one without an owner.
  virtual void WriteSvgGradient(TStrings &lines, int32_t indent, int32_t step) const;
  // Brings the angle into 0 <= angle < 360.
  virtual void SetLinearAngle(float degrees);
  virtual void Assign(const TZeltIconFilling *source);
  // Paints a path already in device space; the matrix maps the gradient shapes there too.
  virtual void FillPath(Gdiplus::Graphics *graphics, const Gdiplus::GraphicsPath *path,
                        const Gdiplus::Matrix *matrix, bool enabled, bool hot);
  virtual void Load(TNamedValueReader &reader);
  virtual bool Offset(float dx, float dy);
  virtual void Save(TNamedValueWriter &writer);
  virtual bool Scale(float sx, float sy);
  virtual void Transform(const Gdiplus::Matrix &matrix);

  // The colour as painted: lighter when hot, grey at alpha 160 when disabled.
  static Gdiplus::Color PrepareColor(const TZeltIconColor &color, bool enabled, bool hot);

  std::unique_ptr<TZeltIconFigure> figure;
  TZeltIconColor gradientColor;
  std::unique_ptr<TZeltIconEllipse> gradientEllipse;
  std::unique_ptr<TZeltIconRect> gradientRect;
  float linearAngle = 0;
  TZeltIconColor primaryColor;
  TZeltIconItem *owner;
  int32_t style = fsSolid;
};

// One filled path of an icon, in icon units.
class TZeltIconElement {
 public:
  explicit TZeltIconElement(TZeltIcon *icon);
  virtual ~TZeltIconElement();
  TZeltIconElement(const TZeltIconElement &) = delete;
  TZeltIconElement &operator=(const TZeltIconElement &) = delete;

  virtual int32_t FieldCount() const { return 2; }
  virtual void SetFilling(const TZeltIconFilling *source) { filling->Assign(source); }
  // Keeps a copy; null leaves the element without a path.
  virtual void SetPath(const Gdiplus::GraphicsPath *source);
  virtual void Load(TNamedValueReader &reader);
  virtual void Save(TNamedValueWriter &writer);

  std::unique_ptr<TZeltIconFilling> filling;
  TZeltIcon *icon;
  std::unique_ptr<Gdiplus::GraphicsPath> path;
};

// One icon: its identity, size in icon units, index, name, frame style and elements in painting order.
class TZeltIcon {
 public:
  // Frame styles: none, rounded square, and the notched tag pointing left, right, up and down.
  enum : int32_t { isNone = 0, isRounded = 1, isTagLeft = 2, isTagRight = 3, isTagUp = 4, isTagDown = 5 };

  explicit TZeltIcon(TZeltIconLibrary *library);
  virtual ~TZeltIcon() = default;
  TZeltIcon(const TZeltIcon &) = delete;
  TZeltIcon &operator=(const TZeltIcon &) = delete;

  virtual int32_t FieldCount() const { return 7; }
  virtual int32_t ElementCount() const { return elements.GetCount(); }
  virtual TZeltIconElement *Element(int32_t position) const { return elements.GetItem(position); }
  virtual TZeltIconElement *AddElement();
  virtual void BuildFramePath(Gdiplus::GraphicsPath *path, float x, float y, float width, float height,
                              float radiusX, float radiusY) const;
  // A framed, enabled picture on the background; null for a size outside 1..512.
  virtual TBitmap *CreateIconBitmap(int32_t width, int32_t height, TColor background);
  virtual void RenderIcon(Gdiplus::Graphics *graphics, float x, float y, float width, float height,
                          bool frame, bool enabled, bool hot);
  virtual void Draw(Gdiplus::Graphics *graphics, const TBounds &rect, bool frame, bool enabled, bool hot);
  virtual void Draw(TCanvas *canvas, float x, float y, float width, float height, bool frame, bool enabled,
                    bool hot);
  virtual void Draw(TCanvas *canvas, const TBounds &rect, bool frame, bool enabled, bool hot);
  virtual void DrawIconFrame(Gdiplus::Graphics *graphics, float x, float y, float width, float height,
                             bool enabled, bool hot);
  // Resizes the bitmap, fills it and draws the icon inset by the margin; false for a size outside 1..512.
  virtual bool RenderToBitmap(TBitmap *bitmap, int32_t width, int32_t height, TColor background, bool frame,
                              int32_t margin);
  virtual void Load(TNamedValueReader &reader);
  // Takes identity, size, index, name and style from an editor document and makes one element of each
  // visible item (its outline and filling); false without a document.
  virtual bool AssignFromProject(const TZeltIconGraphic *graphic);
  virtual void Save(TNamedValueWriter &writer);

  TZeltIconElementList elements;
  QUuid guid;
  int32_t height = 0;
  int32_t index = -1;
  TZeltIconLibrary *library;
  QString name;
  int32_t style = isRounded;
  int32_t width = 0;
};

// All icons of the program, asked for by index.
// A new 24-bit bitmap of the size (negative sizes count as 0) filled with the colour; the caller frees it.
TBitmap *CreateSolidBitmap(int32_t width, int32_t height, TColor colour);

class TZeltIconLibrary {
 public:
  enum : int32_t { smNone = 0, smName = 1, smStyle = 2, smIndex = 3 };

  TZeltIconLibrary() = default;
  virtual ~TZeltIconLibrary() = default;
  TZeltIconLibrary(const TZeltIconLibrary &) = delete;
  TZeltIconLibrary &operator=(const TZeltIconLibrary &) = delete;

  virtual int32_t Count() const { return icons.GetCount(); }
  virtual TZeltIcon *Items(int32_t index) const { return icons.GetItem(index); }
  virtual void SetDescending(bool value);
  virtual void SetSortMode(int32_t value);
  // Frees every icon; pointers to them are invalid afterwards.
  virtual void Clear();
  virtual bool DrawIcon(TBitmap *bitmap, int32_t index, int32_t width, int32_t height, TColor background,
                        bool frame);
  virtual TZeltIcon *FindByGuid(const QUuid &guid) const;
  virtual TZeltIcon *FindByIndex(int32_t index) const;
  virtual TZeltIcon *FindByName(const QString &name) const;
  virtual bool LoadFromFile(const QString &fileName);
  virtual bool LoadFromResource(quintptr instance, const QString &resourceName);
  // As LoadFromResource, but what goes wrong is raised instead of shown: for a load that cannot show a
  // message box (one on a thread of its own).
  void ReadFromResource(quintptr instance, const QString &resourceName);
  // Raises Exception "Icon library stream is NULL." for a null stream, after the library was emptied.
  virtual void LoadFromStream(TStream *stream);
  virtual TZeltIcon *AddNew();
  virtual void Sort();
  // Writes to a temporary file beside the target and puts it in the target's place only once complete, so
  // a failed save leaves the old file as it was.
  virtual bool SaveToFile(const QString &fileName);

  // Counts the loads and clears, so that holders of icon pointers can tell that they must look again.
  uint32_t Generation() const { return FGeneration; }

  bool descending = false;
  int32_t sortMode = smNone;
  TZeltIconList icons;

 private:
  uint32_t FGeneration = 0;
};

}  // namespace ZeltIconFactory
