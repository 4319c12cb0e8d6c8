// The icon shapes: vertices, items and objects, rectangles and ellipses, arcs, polygons and curves, text and
// stored paths, figures.
#include "icons/ZeltIconFactory.h"

#include <algorithm>
#include <cmath>

#include "Tools/GuidTools.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;
using namespace Shared;

namespace {

// Moves the item at i: 1 to the front, 2 one place forward, 3 one place back, 4 to the end.
template <typename T>
bool MoveListItem(GenericTools::TGenericList<T> &list, int32_t i, int32_t direction) {
  const int32_t last = list.GetCount() - 1;
  if (i < 0) return false;
  switch (direction) {
    case 1:
    case 2:
      if (i < 1) return false;
      list.Move(i, direction == 1 ? 0 : i - 1);
      return true;
    case 3:
    case 4:
      if (i >= last) return false;
      list.Move(i, direction == 4 ? last : i + 1);
      return true;
    default:
      return false;
  }
}

// Moving, scaling about the origin and turning about the centre, each through the shape's Transform;
// false (nothing changes) for no move, a factor not above 0 or no turn.
bool OffsetShape(TZeltIconObject &shape, float dx, float dy) {
  if (dx == 0 && dy == 0) return false;
  Matrix matrix;
  matrix.Translate(dx, dy);
  shape.Transform(matrix);
  return true;
}

bool ScaleShape(TZeltIconObject &shape, float sx, float sy) {
  if (!(sx > 0 && sy > 0)) return false;
  Matrix matrix;
  matrix.Scale(sx, sy);
  shape.Transform(matrix);
  return true;
}

bool RotateShape(TZeltIconObject &shape, float degrees) {
  if (degrees == 0) return false;
  shape.Transform(RotationAbout(degrees, shape.GetCenter()));
  return true;
}

}  // namespace

// ---- Vertex ----

TZeltIconVertex::TZeltIconVertex(TZeltIconObject *owner) : Owner(owner) {}

TZeltIconVertex::~TZeltIconVertex() {
  OnChange = nullptr;
  TZeltIconGraphic *graphic = GetGraphic();
  if (graphic && graphic->CurrentVertex == this) graphic->CurrentVertex = nullptr;
}

TZeltIconGraphic *TZeltIconVertex::GetGraphic() const {
  return Owner ? Owner->GetGraphic() : nullptr;
}

int32_t TZeltIconVertex::GetIndex() const {
  return Owner ? Owner->IndexOfVertex(const_cast<TZeltIconVertex *>(this)) : -1;
}

void TZeltIconVertex::SetX(float value) {
  if (SameFloat(X, value)) return;
  X = value;
  Changed();
}

void TZeltIconVertex::SetY(float value) {
  if (SameFloat(Y, value)) return;
  Y = value;
  Changed();
}

void TZeltIconVertex::SetPoint(float x, float y) {
  if (SameFloat(X, x) && SameFloat(Y, y)) return;
  X = x;
  Y = y;
  Changed();
}

void TZeltIconVertex::Changed() {
  if (OnChange) OnChange(this);
}

// ---- Item and object ----

TZeltIconItem::TZeltIconItem(int32_t kind) : guid(GuidTools::NewGuid()), Kind(kind) {}

RectF TZeltIconItem::GetBoundsRect() const {
  return RectF(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

TFloat2D TZeltIconItem::GetCenter() const {
  return TFloat2D(GetLeft() + GetWidth() * 0.5f, GetTop() + GetHeight() * 0.5f);
}

bool TZeltIconItem::Align(int32_t mode) {
  TZeltIconGraphic *graphic = GetGraphic();
  if (!graphic || mode < 1 || mode > 11) return false;
  const float left = GetLeft(), top = GetTop();
  const float canvasWidth = graphic->width, canvasHeight = graphic->height;
  const auto horizontal = [&](int32_t m) {
    if (m == 1) SetLeft(0);
    if (m == 3) SetLeft(canvasWidth - GetWidth());
    if (m == 10) SetLeft((canvasWidth - GetWidth()) * 0.5f);
  };
  const auto vertical = [&](int32_t m) {
    if (m == 2) SetTop(0);
    if (m == 4) SetTop(canvasHeight - GetHeight());
    if (m == 11) SetTop((canvasHeight - GetHeight()) * 0.5f);
  };
  // Corner and centre modes are a horizontal and a vertical move.
  static const int32_t parts[12][2] = {{0, 0}, {1, 0}, {0, 2}, {3, 0},   {0, 4},  {1, 2},
                                       {3, 2}, {1, 4}, {3, 4}, {10, 11}, {10, 0}, {0, 11}};
  BeginUpdate();
  horizontal(parts[mode][0]);
  vertical(parts[mode][1]);
  EndUpdate();
  return !(GetLeft() == left && GetTop() == top);
}

void TZeltIconItem::EndUpdate() {
  if (UpdateCount > 0) --UpdateCount;
}

void TZeltIconItem::Load(TNamedValueReader &reader) {
  guid = reader.GetGuid("guid", guid);
  name = reader.GetString("name", name);
  visible = reader.GetBool("visible", visible);
}

void TZeltIconItem::Save(TNamedValueWriter &writer) {
  writer.PutGuid("guid", guid);
  writer.PutString("name", name);
  writer.PutBool("visible", visible);
}

TZeltIconObject::TZeltIconObject(TZeltIconFigure *owner, int32_t objectType)
    : TZeltIconItem(4), Owner(owner), type(objectType) {}

TZeltIconObject::~TZeltIconObject() {
  TZeltIconGraphic *graphic = GetGraphic();
  if (graphic && graphic->CurrentObject == this) graphic->CurrentObject = nullptr;
  // The vertices go first, while the object can still tell them its graphic.
  Vertices.Clear();
}

TZeltIconGraphic *TZeltIconObject::GetGraphic() const {
  return Owner ? Owner->GetGraphic() : nullptr;
}

QString TZeltIconObject::MakeDefaultName() const {
  static const char *const bases[] = {"Rectangle", "Ellipse", "Arc", "Polygon", "Curve", "String", "Unity"};
  TZeltIconGraphic *graphic = GetGraphic();
  if (!graphic) return QString();
  const QString base = type >= 1 && type <= 7 ? QString::fromLatin1(bases[type - 1]) : QString();
  for (int n = 1;; ++n)
    if (!graphic->ObjectNameExists(base + QString::number(n))) return base + QString::number(n);
}

bool TZeltIconObject::IsShown() const {
  return visible && (!Owner || Owner->IsShown());
}

void TZeltIconObject::Load(TNamedValueReader &reader) {
  type = ReadByteEnum(reader, "type", type);
  TZeltIconItem::Load(reader);
}

void TZeltIconObject::Save(TNamedValueWriter &writer) {
  WriteByteEnum(writer, "type", type);
  TZeltIconItem::Save(writer);
}

TZeltIconVertex *TZeltIconObject::AddVertex() {
  auto *vertex = new TZeltIconVertex(this);
  Vertices.Add(vertex);
  return vertex;
}

TZeltIconVertex *TZeltIconObject::AddVertexAt(float x, float y) {
  TZeltIconVertex *vertex = AddVertex();
  vertex->X = x;
  vertex->Y = y;
  return vertex;
}

void TZeltIconObject::DeleteVertex(int32_t index) {
  if (index >= 0 && index < Vertices.GetCount()) Vertices.Delete(index);
}

std::vector<TFloat2D> TZeltIconObject::GetPoints() const {
  std::vector<TFloat2D> points;
  for (int32_t i = 0; i < GetVertexCount(); ++i) points.push_back(GetVertex(i)->GetPoint());
  return points;
}

bool TZeltIconObject::MoveVertex(TZeltIconVertex *vertex, int32_t direction) {
  return MoveListItem(Vertices, vertex ? IndexOfVertex(vertex) : -1, direction);
}

void TZeltIconObject::NewGuid() {
  guid = GuidTools::NewGuid();
}

bool TZeltIconObject::RemoveVertex(TZeltIconVertex *vertex) {
  if (!vertex || IndexOfVertex(vertex) < 0) return false;
  Vertices.Remove(vertex);
  return true;
}

// ---- Bounds shapes ----

TZeltIconBounds::TZeltIconBounds(TZeltIconFigure *owner, int32_t objectType)
    : TZeltIconObject(owner, objectType) {
  for (TZeltIconVertex *&handle : Handles) {
    handle = AddVertex();
    handle->OnChange = [this](TZeltIconVertex *vertex) { HandleMoved(vertex); };
  }
}

float TZeltIconBounds::GetBottom() const {
  return std::max(y1, y2);
}
float TZeltIconBounds::GetLeft() const {
  return std::min(x1, x2);
}
float TZeltIconBounds::GetRight() const {
  return std::max(x1, x2);
}
float TZeltIconBounds::GetTop() const {
  return std::min(y1, y2);
}

// While Alt is held, a shape of an editor document is kept on the document's canvas.
namespace {

bool ClampsToCanvas(const TZeltIconObject &shape) {
  return shape.GetGraphic() && GenericTools::IsAltDown();
}

}  // namespace

void TZeltIconBounds::SetLeft(float value) {
  if (ClampsToCanvas(*this)) value = std::max(0.0f, std::min(value, GetGraphic()->width - GetWidth()));
  const float d = value - GetLeft();
  x1 += d;
  x2 += d;
  UpdateHandles();
}

void TZeltIconBounds::SetTop(float value) {
  if (ClampsToCanvas(*this)) value = std::max(0.0f, std::min(value, GetGraphic()->height - GetHeight()));
  const float d = value - GetTop();
  y1 += d;
  y2 += d;
  UpdateHandles();
}

void TZeltIconBounds::SetWidth(float value) {
  value = std::max(0.0f, value);
  if (ClampsToCanvas(*this)) value = std::min(value, GetGraphic()->width - GetLeft());
  // The edge with the larger coordinate moves.
  (x1 <= x2 ? x2 : x1) = GetLeft() + value;
  UpdateHandles();
}

void TZeltIconBounds::SetHeight(float value) {
  value = std::max(0.0f, value);
  if (ClampsToCanvas(*this)) value = std::min(value, GetGraphic()->height - GetTop());
  (y1 <= y2 ? y2 : y1) = GetTop() + value;
  UpdateHandles();
}

void TZeltIconBounds::SetPosition(float x, float y) {
  BeginUpdate();
  SetLeft(x);
  SetTop(y);
  EndUpdate();
}

void TZeltIconBounds::EndUpdate() {
  TZeltIconObject::EndUpdate();
  UpdateHandles();
}

void TZeltIconBounds::Load(TNamedValueReader &reader) {
  TZeltIconObject::Load(reader);
  x1 = reader.GetFloat("x1", x1);
  x2 = reader.GetFloat("x2", x2);
  y1 = reader.GetFloat("y1", y1);
  y2 = reader.GetFloat("y2", y2);
  UpdateHandles();
}

void TZeltIconBounds::Save(TNamedValueWriter &writer) {
  TZeltIconObject::Save(writer);
  writer.PutFloat("x1", x1);
  writer.PutFloat("x2", x2);
  writer.PutFloat("y1", y1);
  writer.PutFloat("y2", y2);
}

bool TZeltIconBounds::Offset(float dx, float dy) {
  return OffsetShape(*this, dx, dy);
}

bool TZeltIconBounds::Scale(float sx, float sy) {
  return ScaleShape(*this, sx, sy);
}

void TZeltIconBounds::Transform(const Matrix &matrix) {
  PointF corners[2] = {PointF(x1, y1), PointF(x2, y2)};
  matrix.TransformPoints(corners, 2);
  x1 = corners[0].X;
  y1 = corners[0].Y;
  x2 = corners[1].X;
  y2 = corners[1].Y;
  UpdateHandles();
}

void TZeltIconBounds::SetX1(float value) {
  x1 = value;
  UpdateHandles();
}
void TZeltIconBounds::SetX2(float value) {
  x2 = value;
  UpdateHandles();
}
void TZeltIconBounds::SetY1(float value) {
  y1 = value;
  UpdateHandles();
}
void TZeltIconBounds::SetY2(float value) {
  y2 = value;
  UpdateHandles();
}

void TZeltIconBounds::HandleMoved(TZeltIconVertex *vertex) {
  const int index = int(std::find(std::begin(Handles), std::end(Handles), vertex) - std::begin(Handles));
  const float x = vertex->X, y = vertex->Y;
  switch (index) {
    case 0:
      x1 = x, y1 = y;
      break;
    case 1:
      y1 = y;
      break;
    case 2:
      x2 = x, y1 = y;
      break;
    case 3:
      x1 = x;
      break;
    case 4:
      x2 = x;
      break;
    case 5:
      x1 = x, y2 = y;
      break;
    case 6:
      y2 = y;
      break;
    case 7:
      x2 = x, y2 = y;
      break;
    default:
      break;
  }
  UpdateHandles();
}

void TZeltIconBounds::UpdateHandles() {
  if (IsUpdating()) return;
  const float xm = (x2 - x1) * 0.5f + x1, ym = (y2 - y1) * 0.5f + y1;
  const TFloat2D places[8] = {{x1, y1}, {xm, y1}, {x2, y1}, {x1, ym}, {x2, ym}, {x1, y2}, {xm, y2}, {x2, y2}};
  for (int i = 0; i < 8; ++i) {
    Handles[i]->X = places[i].x;
    Handles[i]->Y = places[i].y;
  }
}

void TZeltIconBounds::Assign(const TZeltIconBounds &other) {
  x1 = other.x1;
  x2 = other.x2;
  y1 = other.y1;
  y2 = other.y2;
  UpdateHandles();
}

bool TZeltIconBounds::Inflate(float dx, float dy) {
  if (dx == 0 && dy == 0) return false;
  BeginUpdate();
  SetLeft(GetLeft() - dx);
  SetTop(GetTop() - dy);
  SetWidth(GetWidth() + 2 * dx);
  SetHeight(GetHeight() + 2 * dy);
  EndUpdate();
  return true;
}

void TZeltIconEllipse::AddToPath(GraphicsPath &path) const {
  path.AddEllipse(GetBoundsRect());
}

void TZeltIconRect::Load(TNamedValueReader &reader) {
  TZeltIconBounds::Load(reader);
  radius_x = reader.GetFloat("radius_x", radius_x);
  radius_y = reader.GetFloat("radius_y", radius_y);
}

void TZeltIconRect::Save(TNamedValueWriter &writer) {
  TZeltIconBounds::Save(writer);
  writer.PutFloat("radius_x", radius_x);
  writer.PutFloat("radius_y", radius_y);
}

float TZeltIconRect::GetRadiusX() const {
  return std::min(std::max(0.0f, radius_x), GetWidth() * 0.5f);
}
float TZeltIconRect::GetRadiusY() const {
  return std::min(std::max(0.0f, radius_y), GetHeight() * 0.5f);
}
void TZeltIconRect::SetRadiusX(float value) {
  radius_x = std::min(std::max(0.0f, value), GetWidth() * 0.5f);
}
void TZeltIconRect::SetRadiusY(float value) {
  radius_y = std::min(std::max(0.0f, value), GetHeight() * 0.5f);
}

void TZeltIconRect::AddToPath(GraphicsPath &path) const {
  const RectF r = GetBoundsRect();
  if (GetRadiusX() <= 0 || GetRadiusY() <= 0) {
    path.AddRectangle(r);
    return;
  }
  const float dx = 2 * GetRadiusX(), dy = 2 * GetRadiusY();
  path.AddArc(r.X, r.Y, dx, dy, -180, 90);
  path.AddArc(r.X + r.Width - dx, r.Y, dx, dy, -90, 90);
  path.AddArc(r.X + r.Width - dx, r.Y + r.Height - dy, dx, dy, 0, 90);
  path.AddArc(r.X, r.Y + r.Height - dy, dx, dy, 90, 90);
  path.CloseFigure();
}

// ---- Arc ----

TZeltIconArc::TZeltIconArc(TZeltIconFigure *owner) : TZeltIconBounds(owner, itArc) {
  StartHandle = AddVertex();
  PositiveSweepHandle = AddVertex();
  NegativeSweepHandle = AddVertex();
  StartHandle->Color = clGreen;
  PositiveSweepHandle->Color = clBlue;
  NegativeSweepHandle->Color = clPurple;
  for (TZeltIconVertex *handle : {StartHandle, PositiveSweepHandle, NegativeSweepHandle})
    handle->OnChange = [this](TZeltIconVertex *vertex) { HandleMoved(vertex); };
  UpdateHandles();
}

void TZeltIconArc::Load(TNamedValueReader &reader) {
  TZeltIconBounds::Load(reader);
  start_angle = reader.GetFloat("start_angle", start_angle);
  sweep_angle = reader.GetFloat("sweep_angle", sweep_angle);
  UpdateHandles();
}

void TZeltIconArc::Save(TNamedValueWriter &writer) {
  TZeltIconBounds::Save(writer);
  writer.PutFloat("start_angle", start_angle);
  writer.PutFloat("sweep_angle", sweep_angle);
}

TFloat2D TZeltIconArc::PointAtAngle(float degrees) const {
  const float a = std::pow(GetWidth() * 0.5f, 2.0f), b = std::pow(GetHeight() * 0.5f, 2.0f);
  float dx = 0, dy = 0;
  if (a > 0 && b > 0) {
    const float t = std::tan(degrees * float(M_PI) / 180.0f);
    const float d = t * t / b + 1 / a;
    dx = d > 0 ? std::sqrt(1 / d) : 0;
    if (degrees >= 90 && degrees < 270) dx = -dx;
    dy = t * dx;
  }
  const TFloat2D centre = GetCenter();
  return TFloat2D(centre.x + dx, centre.y + dy);
}

void TZeltIconArc::UpdateHandles() {
  TZeltIconBounds::UpdateHandles();
  // The bounds constructor places its handles before the arc has made its own.
  if (IsUpdating() || !StartHandle) return;
  const auto wrap = [](float angle) {
    if (angle < 0) angle += 360;
    if (angle > 360) angle -= 360;
    return angle;
  };
  const float end = wrap(start_angle + std::fabs(sweep_angle));
  const float mirrored = wrap(2 * start_angle - (start_angle + std::fabs(sweep_angle)));
  const auto place = [this](TZeltIconVertex *handle, float angle) {
    const TFloat2D p = PointAtAngle(angle);
    handle->X = p.x;
    handle->Y = p.y;
  };
  place(StartHandle, start_angle);
  place(PositiveSweepHandle, end);
  place(NegativeSweepHandle, mirrored);
}

void TZeltIconArc::HandleMoved(TZeltIconVertex *vertex) {
  if (vertex != StartHandle && vertex != PositiveSweepHandle && vertex != NegativeSweepHandle) {
    TZeltIconBounds::HandleMoved(vertex);
    return;
  }
  const TFloat2D centre = GetCenter();
  float alpha = std::atan2(vertex->Y - centre.y, vertex->X - centre.x) * 180.0f / float(M_PI);
  if (alpha < 0) alpha += 360;
  if (vertex == StartHandle) {
    start_angle = alpha;
  } else if (vertex == PositiveSweepHandle) {
    sweep_angle = alpha - start_angle;
    if (sweep_angle < 0) sweep_angle += 360;
  } else {
    sweep_angle = alpha - start_angle;
    if (sweep_angle > 0) sweep_angle -= 360;
  }
  UpdateHandles();
}

void TZeltIconArc::SetStartAngle(float value) {
  value = std::clamp(value, 0.0f, 360.0f);
  if (SameFloat(value, start_angle)) return;
  start_angle = value;
  UpdateHandles();
}

void TZeltIconArc::SetSweepAngle(float value) {
  value = std::clamp(value, -360.0f, 360.0f);
  if (SameFloat(value, sweep_angle)) return;
  sweep_angle = value;
  UpdateHandles();
}

void TZeltIconArc::AddToPath(GraphicsPath &path) const {
  path.AddArc(GetBoundsRect(), start_angle, sweep_angle);
}

// ---- Vertex shapes ----

namespace {

// The extreme of the vertices' coordinates; 0 without vertices.
float VertexExtreme(const TZeltIconObject &shape, bool ofX, bool largest) {
  if (shape.GetVertexCount() == 0) return 0;
  float result = largest ? -2147483648.0f : 2147483648.0f;
  for (int32_t i = 0; i < shape.GetVertexCount(); ++i) {
    const float v = ofX ? shape.GetVertex(i)->X : shape.GetVertex(i)->Y;
    result = largest ? std::max(result, v) : std::min(result, v);
  }
  return result;
}

}  // namespace

float TZeltIconLine::GetBottom() const {
  return VertexExtreme(*this, false, true);
}
float TZeltIconLine::GetLeft() const {
  return VertexExtreme(*this, true, false);
}
float TZeltIconLine::GetRight() const {
  return VertexExtreme(*this, true, true);
}
float TZeltIconLine::GetTop() const {
  return VertexExtreme(*this, false, false);
}

void TZeltIconLine::SetLeft(float value) {
  const float d = value - GetLeft();
  for (int32_t i = 0; i < GetVertexCount(); ++i) GetVertex(i)->X += d;
}

void TZeltIconLine::SetTop(float value) {
  const float d = value - GetTop();
  for (int32_t i = 0; i < GetVertexCount(); ++i) GetVertex(i)->Y += d;
}

void TZeltIconLine::SetPosition(float x, float y) {
  SetLeft(x);
  SetTop(y);
}

bool TZeltIconLine::Flip(bool horizontal) {
  if (!((horizontal ? GetWidth() : GetHeight()) > 0)) return false;
  const float left = GetLeft(), top = GetTop(), right = GetRight(), bottom = GetBottom();
  BeginUpdate();
  for (int32_t i = 0; i < GetVertexCount(); ++i) {
    TZeltIconVertex *v = GetVertex(i);
    if (horizontal)
      v->SetX(right - v->X + left);
    else
      v->SetY(bottom - v->Y + top);
  }
  EndUpdate();
  return true;
}

void TZeltIconLine::Load(TNamedValueReader &reader) {
  TZeltIconObject::Load(reader);
  TFloat2DValueList points;
  reader.GetFloat2DList("vertexes", points, true);
  for (int32_t i = 0; i < points.GetCount(); ++i) AddVertexAt(points.GetValues(i).x, points.GetValues(i).y);
}

void TZeltIconLine::Save(TNamedValueWriter &writer) {
  TZeltIconObject::Save(writer);
  TFloat2DValueList points;
  for (const TFloat2D &p : GetPoints()) points.AddValue(p);
  writer.PutFloat2DList("vertexes", points);
}

bool TZeltIconLine::Offset(float dx, float dy) {
  return OffsetShape(*this, dx, dy);
}

bool TZeltIconLine::Reverse() {
  if (GetVertexCount() < 2) return false;
  Vertices.Reverse();
  return true;
}

bool TZeltIconLine::Rotate(float degrees) {
  return RotateShape(*this, degrees);
}

bool TZeltIconLine::Scale(float sx, float sy) {
  return ScaleShape(*this, sx, sy);
}

void TZeltIconLine::Transform(const Matrix &matrix) {
  std::vector<PointF> points;
  for (const TFloat2D &p : GetPoints()) points.emplace_back(p.x, p.y);
  if (points.empty()) return;
  matrix.TransformPoints(points.data(), INT(points.size()));
  for (size_t i = 0; i < points.size(); ++i) {
    GetVertex(int32_t(i))->X = points[i].X;
    GetVertex(int32_t(i))->Y = points[i].Y;
  }
}

namespace {

std::vector<PointF> GdiPoints(const TZeltIconObject &shape) {
  std::vector<PointF> points;
  for (const TFloat2D &p : shape.GetPoints()) points.emplace_back(p.x, p.y);
  return points;
}

}  // namespace

void TZeltIconPolygon::AddToPath(GraphicsPath &path) const {
  const std::vector<PointF> points = GdiPoints(*this);
  if (points.size() == 1)
    path.AddLine(points[0], points[0]);
  else if (points.size() >= 2)
    path.AddLines(points.data(), INT(points.size()));
}

void TZeltIconCurve::AddToPath(GraphicsPath &path) const {
  const std::vector<PointF> p = GdiPoints(*this);
  if (p.size() == 1) {
    path.AddLine(p[0], p[0]);
    return;
  }
  if (p.size() < 2) return;
  // A cardinal spline of tension 0.5 as Bezier segments: the control points lie a third of the tension
  // along the chord through each point's neighbours.
  const float k = 0.5f / 3.0f;
  std::vector<PointF> beziers{p[0]};
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const PointF &before = p[i == 0 ? 0 : i - 1], &after = p[std::min(i + 2, p.size() - 1)];
    beziers.emplace_back(p[i].X + k * (p[i + 1].X - before.X), p[i].Y + k * (p[i + 1].Y - before.Y));
    beziers.emplace_back(p[i + 1].X - k * (after.X - p[i].X), p[i + 1].Y - k * (after.Y - p[i].Y));
    beziers.push_back(p[i + 1]);
  }
  path.AddBeziers(beziers.data(), INT(beziers.size()));
}

// ---- Text and stored path ----

void TZeltIconString::Load(TNamedValueReader &reader) {
  TZeltIconBounds::Load(reader);
  font_name = reader.GetString("font_name", font_name);
  size = reader.GetFloat("size", size);
  style = reader.GetInt32("style", style);
  text = reader.GetString("text", text);
}

void TZeltIconString::Save(TNamedValueWriter &writer) {
  TZeltIconBounds::Save(writer);
  writer.PutString("font_name", font_name);
  writer.PutFloat("size", size);
  writer.PutInt32("style", style);
  writer.PutString("text", text);
}

void TZeltIconString::AddToPath(GraphicsPath &path) const {
  FontFamily family(font_name);
  StringFormat format(0);
  format.SetAlignment(StringAlignmentCenter);
  format.SetLineAlignment(StringAlignmentCenter);
  path.AddString(text, INT(text.size()), &family, style, size, GetBoundsRect(), &format);
}

RectF TZeltIconUnity::GetBoundsRect() const {
  RectF bounds;
  if (!Path) return bounds;
  GraphicsPath flat(*Path);
  flat.Flatten(nullptr, 0.03125f);
  flat.GetBounds(&bounds);
  return bounds;
}

void TZeltIconUnity::SetPosition(float x, float y) {
  Matrix matrix;
  matrix.Translate(x - GetLeft(), y - GetTop());
  Transform(matrix);
}

bool TZeltIconUnity::Flip(bool horizontal) {
  if (!Path || Path->GetPointCount() < 2) return false;
  const RectF r = GetBoundsRect();
  std::vector<PointF> points = Path->Points();
  for (PointF &p : points) {
    if (horizontal)
      p.X = (r.X + r.Width) - (p.X - r.X);
    else
      p.Y = (r.Y + r.Height) - (p.Y - r.Y);
  }
  Path = std::make_unique<GraphicsPath>(points.data(), Path->Types().data(), INT(points.size()),
                                        FillModeAlternate);
  return true;
}

void TZeltIconUnity::Load(TNamedValueReader &reader) {
  TZeltIconObject::Load(reader);
  Path = ReadPathNodes(reader);
}

void TZeltIconUnity::Save(TNamedValueWriter &writer) {
  TZeltIconObject::Save(writer);
  WritePathNodes(writer, Path.get());
}

bool TZeltIconUnity::Offset(float dx, float dy) {
  return OffsetShape(*this, dx, dy);
}

bool TZeltIconUnity::Rotate(float degrees) {
  return RotateShape(*this, degrees);
}

bool TZeltIconUnity::Scale(float sx, float sy) {
  return ScaleShape(*this, sx, sy);
}

void TZeltIconUnity::Transform(const Matrix &matrix) {
  if (Path) Path->Transform(&matrix);
}

void TZeltIconUnity::AddToPath(GraphicsPath &path) const {
  if (Path) path.AddPath(Path.get(), true);
}

void TZeltIconUnity::SetPath(const GraphicsPath *path) {
  Path.reset(path ? path->Clone() : nullptr);
}

// ---- Figure ----

TZeltIconFigure::~TZeltIconFigure() {
  TZeltIconGraphic *graphic = GetGraphic();
  if (graphic && graphic->CurrentFigure == this) graphic->CurrentFigure = nullptr;
  Objects.Clear();
}

QString TZeltIconFigure::MakeDefaultName() const {
  TZeltIconGraphic *graphic = GetGraphic();
  if (!graphic) return QString();
  for (int n = 1;; ++n)
    if (!graphic->FigureNameExists(QStringLiteral("Figure") + QString::number(n)))
      return QStringLiteral("Figure") + QString::number(n);
}

RectF TZeltIconFigure::GetBoundsRect() const {
  GraphicsPath path;
  BuildPath(&path, true);
  path.Flatten(nullptr, 0.03125f);
  RectF bounds;
  path.GetBounds(&bounds);
  return bounds;
}

void TZeltIconFigure::SetPosition(float x, float y) {
  Matrix matrix;
  matrix.Translate(x - GetLeft(), y - GetTop());
  Transform(matrix);
}

void TZeltIconFigure::Load(TNamedValueReader &reader) {
  ReadGroup(reader, "figure", [&] {
    TZeltIconItem::Load(reader);
    closed = reader.GetBool("closed", closed);
    ReadGroup(reader, "objects", [&] {
      ReadChildGroups(reader, [&] {
        TZeltIconObject *object = AddObject(ReadByteEnum(reader, "type", 0));
        if (!object) return;
        object->BeginUpdate();
        object->Load(reader);
        object->EndUpdate();
      });
    });
  });
}

bool TZeltIconFigure::Offset(float dx, float dy) {
  if (dx == 0 && dy == 0) return false;
  for (int32_t i = 0; i < GetObjectCount(); ++i) GetObject(i)->Offset(dx, dy);
  return true;
}

void TZeltIconFigure::Save(TNamedValueWriter &writer) {
  WriteGroup(writer, "figure", FieldCount(), [&] {
    TZeltIconItem::Save(writer);
    writer.PutBool("closed", closed);
    WriteGroup(writer, "objects", GetObjectCount(), [&] {
      for (int32_t i = 0; i < GetObjectCount(); ++i)
        WriteGroup(writer, "object", GetObject(i)->FieldCount(), [&] { GetObject(i)->Save(writer); });
    });
  });
}

bool TZeltIconFigure::Scale(float sx, float sy) {
  if (!(sx > 0 && sy > 0)) return false;
  for (int32_t i = 0; i < GetObjectCount(); ++i) GetObject(i)->Scale(sx, sy);
  return true;
}

void TZeltIconFigure::BuildPath(GraphicsPath *path, bool visibleOnly) const {
  if (!path) return;
  if (GetObjectCount() > 0) path->StartFigure();
  for (int32_t i = 0; i < GetObjectCount(); ++i) {
    const TZeltIconObject *object = GetObject(i);
    if (visibleOnly && !object->visible) continue;
    object->AddToPath(*path);
  }
  if (closed) path->CloseFigure();
}

bool TZeltIconFigure::ObjectNameExists(const QString &candidate) const {
  for (int32_t i = 0; i < GetObjectCount(); ++i)
    if (GetObject(i)->name.compare(candidate, Qt::CaseInsensitive) == 0) return true;
  return false;
}

TZeltIconObject *TZeltIconFigure::AddObject(int32_t type) {
  switch (type) {
    case itRect:
      return AddRect();
    case itEllipse:
      return AddEllipse();
    case itArc:
      return AddArc();
    case itPolygon:
      return AddPolygon();
    case itCurve:
      return AddCurve();
    case itString:
      return AddString();
    case itUnity:
      return AddUnity();
    default:
      return nullptr;
  }
}

bool TZeltIconFigure::MoveObject(TZeltIconObject *object, int32_t direction) {
  return MoveListItem(Objects, object ? Objects.IndexOf(object) : -1, direction);
}

void TZeltIconFigure::NewGuids() {
  guid = GuidTools::NewGuid();
  for (int32_t i = 0; i < GetObjectCount(); ++i) GetObject(i)->NewGuid();
}

bool TZeltIconFigure::RemoveObject(TZeltIconObject *object) {
  if (!object || Objects.IndexOf(object) < 0) return false;
  Objects.Remove(object);
  return true;
}

void TZeltIconFigure::Transform(const Matrix &matrix) {
  for (int32_t i = 0; i < GetObjectCount(); ++i) GetObject(i)->Transform(matrix);
}

}  // namespace ZeltIconFactory
