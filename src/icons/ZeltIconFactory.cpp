// The vector icon library: shapes, colours, fillings, elements, icons and the library.
#include "ZeltIconFactory.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

#include "ColorTools.h"
#include "FileTools.h"
#include "GdiplusTools.h"
#include "GuidTools.h"
#include "MessageTools.h"
#include "PathTools.h"
#include "StreamTools.h"
#include "SysUtils.h"

namespace ZeltIconFactory {

using namespace Gdiplus;
using GdiplusTools::ARGB;
using namespace MessageTools;
using FileTools::FileExistsNotDir;
using FileTools::ForceDirectory;

namespace {

// The skin colours a new filling starts from.
const QUuid DarkBlueGuid("{9CE0986B-6466-4EAE-9990-886B13E61A3C}");
const QUuid HotLightGuid("{A0D62CBA-A538-4980-B297-E5DEB5E5BC9F}");

// A group is always ended, also when it could not be begun: the writer keeps the pairing and writes
// nothing for such a group, and the writes inside it are skipped.
template <typename Body>
void WriteGroup(TNamedValueWriter &writer, const QString &name, int32_t capacity, Body body) {
  if (writer.BeginGroup(name, capacity)) body();
  writer.EndGroup();
}

template <typename Body>
void ReadGroup(TNamedValueReader &reader, const QString &name, Body body) {
  if (!reader.OpenGroup(name)) return;
  body();
  reader.CloseGroup();
}

// Opens each child group of the current group by position, whatever its name.
template <typename Body>
void ReadChildGroups(TNamedValueReader &reader, Body body) {
  for (int32_t i = 0; i < reader.Current->Count(); ++i) {
    if (!reader.OpenGroup(i)) continue;
    body();
    reader.CloseGroup();
  }
}

QString ShownText(const char *text) {
  return TranslateShownText(QString::fromLatin1(text));
}

// Runs a load or save and reports what escapes it in the error box.
template <typename Body>
bool RunReported(const char *failure, const char *unknown, Body body) {
  QString reason;
  try {
    body();
    return true;
  } catch (const Exception &e) {
    reason = e.Message();
  } catch (const std::exception &e) {
    reason = QString::fromUtf8(e.what());
  } catch (...) {
    reason = ShownText(unknown);
  }
  ShowMessageBox(MB_ICONERROR, ShownText(failure) + QStringLiteral("\r\n\r\n") + reason);
  return false;
}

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

// The path as its points and types, which a GDI+ path iterator hands out.
void ReadPathData(const GraphicsPath *path, TZeltIconPathData &data) {
  data.count = path ? path->GetPointCount() : 0;
  data.points.clear();
  data.types.clear();
  if (data.count > 0) {
    data.points.resize(size_t(data.count));
    data.types.resize(size_t(data.count));
    path->GetPathPoints(data.points.data(), data.count);
    path->GetPathTypes(data.types.data(), data.count);
  }
  data.FloatsFromPoints();
}

void WritePathNodes(TNamedValueWriter &writer, const GraphicsPath *path) {
  TZeltIconPathData data;
  ReadPathData(path, data);
  writer.PutInt32("count", data.count);
  writer.PutFloat2DArray("points", int32_t(data.floatPoints.size()), data.floatPoints.data());
  writer.PutUInt8Array("types", int32_t(data.types.size()), data.types.data());
}

// Reads "count", "points" and "types"; arrays of different lengths are cut to the shorter one, so no point
// is built from bytes that were never read.
std::unique_ptr<GraphicsPath> ReadPathNodes(TNamedValueReader &reader) {
  TZeltIconPathData data;
  data.count = reader.GetInt32("count", 0);
  if (data.count > 0) {
    int32_t pointCount = 0, typeCount = 0;
    std::unique_ptr<TFloat2D[]> points;
    std::unique_ptr<uint8_t[]> types;
    reader.GetFloat2DArray("points", pointCount, points);
    reader.GetUInt8Array("types", typeCount, types);
    data.count = std::min(pointCount, typeCount);
    data.floatPoints.assign(points.get(), points.get() + data.count);
    data.types.assign(types.get(), types.get() + data.count);
    data.PointsFromFloats();
  } else {
    data.count = 0;
  }
  return std::make_unique<GraphicsPath>(data.points.data(), data.types.data(), data.count, FillModeAlternate);
}

// A rotation about a point, clockwise on the screen.
Matrix RotationAbout(float degrees, const TFloat2D &centre) {
  Matrix matrix;
  matrix.Translate(centre.x, centre.y, MatrixOrderPrepend);
  matrix.Rotate(degrees, MatrixOrderPrepend);
  matrix.Translate(-centre.x, -centre.y, MatrixOrderPrepend);
  return matrix;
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

int32_t ReadByteEnum(TNamedValueReader &reader, const QString &name, int32_t defaultValue) {
  NavaTools::TNamedValue *node = reader.Current->Find(name);
  if (!node || node->Tag != NavaTools::nvTag21) return defaultValue;
  reader.Stream->SetPosition(node->Position);
  uint8_t value = 0;
  return StreamTools::ReadUInt8(*reader.Stream, value) ? value : defaultValue;
}

bool WriteByteEnum(TNamedValueWriter &writer, const QString &name, int32_t value) {
  NavaTools::TNamedValue *node = writer.Current->AddTag21(name);
  return node->WriteHeader(*writer.Stream) && StreamTools::WriteUInt8(*writer.Stream, uint8_t(value));
}

bool SameFloat(float a, float b) {
  const float epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 0.0001f, 0.0001f);
  return std::fabs(a - b) <= epsilon;
}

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

TZeltIconObject::TZeltIconObject(TZeltIconFigure *owner, int32_t type)
    : TZeltIconItem(4), Owner(owner), type(type) {}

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

TZeltIconBounds::TZeltIconBounds(TZeltIconFigure *owner, int32_t type) : TZeltIconObject(owner, type) {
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

bool TZeltIconFigure::ObjectNameExists(const QString &name) const {
  for (int32_t i = 0; i < GetObjectCount(); ++i)
    if (GetObject(i)->name.compare(name, Qt::CaseInsensitive) == 0) return true;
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

// ---- SVG text ----

namespace {

QByteArray SvgNumber(float value) {
  return GenericTools::FloatToText(value, 3);
}

// name="value" preceded by a blank.
QByteArray SvgAttribute(const char *name, const QByteArray &value) {
  return QByteArray(" ") + name + "=\"" + value + "\"";
}

QString Indented(int32_t indent, const QByteArray &text) {
  return QString(std::max(0, indent), QLatin1Char(' ')) + QString::fromLatin1(text);
}

}  // namespace

QByteArray TZeltIconObject::GetOwnerSvgFill() const {
  const TZeltIconFilling *filling = Owner && Owner->Owner ? Owner->Owner->GetFilling() : nullptr;
  return filling ? filling->GetSvgFill() : QByteArray("none");
}

void TZeltIconRect::WriteSvg(TStrings &lines, int32_t indent) const {
  lines.Add(QString());
  lines.Add(Indented(
      indent, "<rect" + SvgAttribute("x", SvgNumber(GetLeft())) + SvgAttribute("y", SvgNumber(GetTop())) +
                  SvgAttribute("rx", SvgNumber(GetRadiusX())) + SvgAttribute("ry", SvgNumber(GetRadiusY())) +
                  SvgAttribute("width", SvgNumber(GetWidth())) +
                  SvgAttribute("height", SvgNumber(GetHeight())) + SvgAttribute("stroke", "none") +
                  SvgAttribute("fill", GetOwnerSvgFill()) + " />"));
}

void TZeltIconArc::WriteSvg(TStrings &lines, int32_t indent) const {
  const float rx = GetWidth() * 0.5f, ry = GetHeight() * 0.5f;
  const TFloat2D centre = GetCenter();
  const auto at = [&](float degrees) {
    const float a = degrees * float(M_PI) / 180.0f;
    return SvgNumber(centre.x + std::cos(a) * rx) + " " + SvgNumber(centre.y + std::sin(a) * ry);
  };
  // A sweep of more than half the ellipse takes the large arc; the sign of the sweep gives its direction.
  const float sweep = std::clamp(sweep_angle, -359.9f, 359.9f);
  const QByteArray flags =
      QByteArray("0 ") + (std::fabs(sweep) > 180 ? "1 " : "0 ") + (sweep >= 0 ? "1" : "0");
  const QByteArray data = "M " + at(start_angle) + " A " + SvgNumber(rx) + " " + SvgNumber(ry) + " " + flags +
                          " " + at(start_angle + sweep);
  lines.Add(QString());
  lines.Add(Indented(indent, "<path" + SvgAttribute("d", data) + SvgAttribute("stroke", "none") +
                                 SvgAttribute("fill", GetOwnerSvgFill()) + " />"));
}

void TZeltIconFigure::WriteSvg(TStrings &lines, int32_t indent) const {
  for (int32_t i = 0; i < GetObjectCount(); ++i)
    if (GetObject(i)->visible) GetObject(i)->WriteSvg(lines, indent);
}

void TZeltIconColor::WriteSvgStop(const TZeltIconFilling *filling, TStrings &lines, int32_t indent) const {
  const float offset = filling && &filling->primaryColor == this ? 0.0f : 1.0f;
  lines.Add(Indented(indent, "<stop" + SvgAttribute("offset", SvgNumber(offset)) +
                                 SvgAttribute("stop-color", GetHtmlColor()) +
                                 SvgAttribute("stop-opacity", SvgNumber(alpha / 255.0f)) + " />"));
}

QByteArray TZeltIconFilling::GetSvgFill() const {
  if (style == fsSolid || ((style == fsLinear || style == fsPath) && !owner))
    return primaryColor.GetHtmlColor();
  if (style == fsLinear || style == fsPath) return "url(#" + GuidTools::GuidToText(owner->guid) + ")";
  return "none";
}

void TZeltIconFilling::WriteSvgGradient(TStrings &lines, int32_t indent, int32_t step) const {
  if ((style != fsLinear && style != fsPath) || !owner) return;
  const QByteArray id = SvgAttribute("id", GuidTools::GuidToText(owner->guid));
  const char *element = style == fsLinear ? "linearGradient" : "radialGradient";
  lines.Add(QString());
  if (style == fsLinear)
    lines.Add(Indented(indent, "<linearGradient" + id + SvgAttribute("x1", SvgNumber(0)) +
                                   SvgAttribute("y1", SvgNumber(0)) + SvgAttribute("x2", SvgNumber(0)) +
                                   SvgAttribute("y2", SvgNumber(1)) + " >"));
  else
    lines.Add(Indented(indent, "<radialGradient" + id + " >"));
  primaryColor.WriteSvgStop(this, lines, indent + step);
  gradientColor.WriteSvgStop(this, lines, indent + step);
  lines.Add(Indented(indent, QByteArray("</") + element + ">"));
}

// ---- Colour and path data ----

uint32_t TZeltIconColor::GetARGB() const {
  return (uint32_t(alpha) << 24) | (uint32_t(GetRed()) << 16) | (uint32_t(GetGreen()) << 8) | GetBlue();
}

Gdiplus::Color TZeltIconColor::GetGreyGdiColor() const {
  const uint32_t grey = Luminance();
  return Gdiplus::Color((uint32_t(alpha) << 24) | (grey << 16) | (grey << 8) | grey);
}

TColor TZeltIconColor::GetGrey() const {
  const uint8_t grey = Luminance();
  return RGB(grey, grey, grey);
}

QByteArray TZeltIconColor::GetHtmlColor() const {
  return "#" + GenericTools::ByteToHexA(GetRed()) + GenericTools::ByteToHexA(GetGreen()) +
         GenericTools::ByteToHexA(GetBlue());
}

void TZeltIconColor::SetARGB(uint32_t argb) {
  alpha = uint8_t(argb >> 24);
  color = RGB(uint8_t(argb >> 16), uint8_t(argb >> 8), uint8_t(argb));
}

void TZeltIconColor::SetARGBNoSkin(uint32_t argb) {
  SetARGB(argb);
  skinColor = nullptr;
}

uint8_t TZeltIconColor::Luminance() const {
  return uint8_t(ColorTools::GetLuminance(GetRed(), GetGreen(), GetBlue()));
}

void TZeltIconColor::Assign(const TZeltIconColor *source) {
  if (!source) return;
  alpha = source->alpha;
  color = source->GetColor();
  skinColor = source->skinColor;
}

void TZeltIconPathData::PointsFromFloats() {
  points.clear();
  if (count < 1 || floatPoints.empty()) return;
  const size_t n = std::min(size_t(count), floatPoints.size());
  for (size_t i = 0; i < n; ++i) points.emplace_back(floatPoints[i].x, floatPoints[i].y);
}

void TZeltIconPathData::FloatsFromPoints() {
  floatPoints.clear();
  if (count < 1 || points.empty()) return;
  const size_t n = std::min(size_t(count), points.size());
  for (size_t i = 0; i < n; ++i) floatPoints.emplace_back(points[i].X, points[i].Y);
}

// ---- Filling ----

TZeltIconFilling::TZeltIconFilling(TZeltIconItem *owner)
    : figure(new TZeltIconFigure(owner)),
      gradientEllipse(new TZeltIconEllipse(figure.get())),
      gradientRect(new TZeltIconRect(figure.get())),
      owner(owner) {
  gradientColor.skinColor = FindSkinColor(HotLightGuid);
  primaryColor.skinColor = FindSkinColor(DarkBlueGuid);
  // The gradients span the canvas of the owner's document; without one (every filling of the running
  // program) they are empty.
  const TZeltIconGraphic *graphic = owner ? owner->GetGraphic() : nullptr;
  for (TZeltIconBounds *shape : {static_cast<TZeltIconBounds *>(gradientRect.get()),
                                 static_cast<TZeltIconBounds *>(gradientEllipse.get())}) {
    shape->BeginUpdate();
    shape->SetX1(0);
    shape->SetY1(0);
    shape->SetX2(graphic ? graphic->width : 0);
    shape->SetY2(graphic ? graphic->height : 0);
    shape->EndUpdate();
  }
}

TZeltIconFilling::~TZeltIconFilling() {
  gradientEllipse.reset();
  gradientRect.reset();
  figure.reset();
}

void TZeltIconFilling::SetLinearAngle(float degrees) {
  degrees = std::fmod(degrees, 360.0f);
  if (degrees < 0) degrees += 360.0f;
  if (degrees >= 360.0f) degrees = 0;
  linearAngle = degrees;
}

void TZeltIconFilling::Assign(const TZeltIconFilling *source) {
  if (!source) return;
  primaryColor.Assign(&source->primaryColor);
  gradientColor.Assign(&source->gradientColor);
  gradientEllipse->Assign(*source->gradientEllipse);
  gradientRect->Assign(*source->gradientRect);
  linearAngle = source->linearAngle;
  style = source->style;
}

Gdiplus::Color TZeltIconFilling::PrepareColor(const TZeltIconColor &color, bool enabled, bool hot) {
  ARGB argb;
  if (enabled) {
    argb = color.GetGdiColor().GetValue();
    if (hot) GdiplusTools::LightenARGB(argb, 30);
  } else {
    argb = color.GetGreyGdiColor().GetValue();
    GdiplusTools::SetARGBAlpha(argb, 160);
  }
  return Gdiplus::Color(argb);
}

void TZeltIconFilling::FillPath(Graphics *graphics, const GraphicsPath *path, const Matrix *matrix,
                                bool enabled, bool hot) {
  if (!graphics || !path) return;
  const Gdiplus::Color primary = PrepareColor(primaryColor, enabled, hot);
  switch (style) {
    case fsSolid: {
      SolidBrush brush(primary);
      graphics->FillPath(&brush, path);
      break;
    }
    case fsLinear: {
      const RectF bounds = gradientRect->GetBoundsRect();
      PointF corners[2] = {PointF(bounds.X, bounds.Y), PointF(bounds.GetRight(), bounds.GetBottom())};
      if (matrix) matrix->TransformPoints(corners, 2);
      const RectF rect(corners[0].X, corners[0].Y, corners[1].X - corners[0].X, corners[1].Y - corners[0].Y);
      LinearGradientBrush brush(rect, primary, PrepareColor(gradientColor, enabled, hot), linearAngle, false);
      brush.SetWrapMode(WrapModeTile);
      graphics->FillPath(&brush, path);
      break;
    }
    case fsPath: {
      GraphicsPath ellipse(FillModeAlternate);
      ellipse.AddEllipse(gradientEllipse->GetBoundsRect());
      if (matrix) ellipse.Transform(matrix);
      PathGradientBrush brush(&ellipse);
      brush.SetCenterColor(primary);
      Gdiplus::Color surround = PrepareColor(gradientColor, enabled, hot);
      INT count = 1;
      brush.SetSurroundColors(&surround, &count);
      graphics->FillPath(&brush, path);
      break;
    }
    default:
      break;
  }
}

void TZeltIconFilling::Load(TNamedValueReader &reader) {
  primaryColor.SetARGB(reader.GetUInt32("primary_argb", primaryColor.GetARGB()));
  primaryColor.skinColor = FindSkinColor(reader.GetGuid("primary_skin", QUuid()));
  gradientColor.SetARGB(reader.GetUInt32("gradient_argb", gradientColor.GetARGB()));
  gradientColor.skinColor = FindSkinColor(reader.GetGuid("gradient_skin", QUuid()));
  style = ReadByteEnum(reader, "style", style);
  linearAngle = reader.GetFloat("linear_angle", linearAngle);
  ReadGroup(reader, "gradient_rect", [&] { gradientRect->Load(reader); });
  ReadGroup(reader, "gradient_ellipse", [&] { gradientEllipse->Load(reader); });
}

bool TZeltIconFilling::Offset(float dx, float dy) {
  if (dx == 0 && dy == 0) return false;
  gradientEllipse->Offset(dx, dy);
  gradientRect->Offset(dx, dy);
  return true;
}

void TZeltIconFilling::Save(TNamedValueWriter &writer) {
  const auto skinGuid = [](const TZeltIconColor &c) { return c.skinColor ? c.skinColor->Guid : QUuid(); };
  writer.PutUInt32("primary_argb", primaryColor.GetARGB());
  writer.PutGuid("primary_skin", skinGuid(primaryColor));
  writer.PutUInt32("gradient_argb", gradientColor.GetARGB());
  writer.PutGuid("gradient_skin", skinGuid(gradientColor));
  WriteByteEnum(writer, "style", style);
  writer.PutFloat("linear_angle", linearAngle);
  WriteGroup(writer, "gradient_rect", gradientRect->FieldCount(), [&] { gradientRect->Save(writer); });
  WriteGroup(writer, "gradient_ellipse", gradientEllipse->FieldCount(),
             [&] { gradientEllipse->Save(writer); });
}

bool TZeltIconFilling::Scale(float sx, float sy) {
  if (sx <= 0 || sy <= 0) return false;
  gradientEllipse->Scale(sx, sy);
  gradientRect->Scale(sx, sy);
  return true;
}

void TZeltIconFilling::Transform(const Matrix &matrix) {
  gradientEllipse->Transform(matrix);
  gradientRect->Transform(matrix);
}

// ---- Element ----

TZeltIconElement::TZeltIconElement(TZeltIcon *icon) : filling(new TZeltIconFilling(nullptr)), icon(icon) {}

TZeltIconElement::~TZeltIconElement() {
  filling.reset();
  path.reset();
}

void TZeltIconElement::SetPath(const GraphicsPath *source) {
  path.reset(source ? source->Clone() : nullptr);
}

void TZeltIconElement::Load(TNamedValueReader &reader) {
  ReadGroup(reader, "filling", [&] { filling->Load(reader); });
  ReadGroup(reader, "path", [&] { path = ReadPathNodes(reader); });
}

void TZeltIconElement::Save(TNamedValueWriter &writer) {
  WriteGroup(writer, "filling", filling->FieldCount(), [&] { filling->Save(writer); });
  // An element without a path is stored as an empty one.
  WriteGroup(writer, "path", 3, [&] { WritePathNodes(writer, path.get()); });
}

// ---- Icon ----

TZeltIcon::TZeltIcon(TZeltIconLibrary *library) : library(library) {}

TZeltIconElement *TZeltIcon::AddElement() {
  auto *element = new TZeltIconElement(this);
  elements.Add(element);
  return element;
}

void TZeltIcon::BuildFramePath(GraphicsPath *path, float x, float y, float w, float h, float rx,
                               float ry) const {
  if (!path) return;
  const float d = 2 * rx, e = 2 * ry;
  switch (style) {
    case isRounded:
      GdipAddPathArc(path, x, y, d, e, 180, 90);
      GdipAddPathArc(path, x + w - d, y, d, e, 270, 90);
      GdipAddPathArc(path, x + w - d, y + h - e, d, e, 0, 90);
      GdipAddPathArc(path, x, y + h - e, d, e, 90, 90);
      path->CloseFigure();
      break;
    case isTagLeft:
    case isTagRight:
    case isTagUp:
    case isTagDown: {
      GdipAddPathArc(path, x + d, y, d, e, 200, 70);
      GdipAddPathArc(path, x + w - d, y, d, e, 270, 90);
      GdipAddPathArc(path, x + w - d, y + h - e, d, e, 0, 90);
      GdipAddPathArc(path, x + d, y + h - e, d, e, 90, 70);
      GdipAddPathArc(path, x, y + (h - e) * 0.5f, d, e, 160, 40);
      path->CloseFigure();
      if (style == isTagLeft) break;
      const float angle = style == isTagRight ? 180.0f : style == isTagUp ? 90.0f : -90.0f;
      const Matrix turn = RotationAbout(angle, TFloat2D(x + w * 0.5f, y + h * 0.5f));
      path->Transform(&turn);
      break;
    }
    default:
      break;
  }
}

void TZeltIcon::RenderIcon(Graphics *graphics, float x, float y, float w, float h, bool frame, bool enabled,
                           bool hot) {
  // The drawing space must not be empty: it is the divisor of the scale below.
  if (!graphics || width < 1 || height < 1 || w <= 0 || h <= 0) return;
  graphics->SetSmoothingMode(SmoothingModeAntiAlias);
  graphics->SetPixelOffsetMode(PixelOffsetModeHalf);
  const bool withFrame = frame && style != isNone;
  if (withFrame) {
    DrawIconFrame(graphics, x, y, w, h, enabled, hot);
    x += 1;
    y += 1;
    w -= 2;
    h -= 2;
  }
  const float margin = withFrame ? 1.0f / 15.0f : 0.0f;
  const float scale = 1 - 2 * margin;
  Matrix matrix;
  matrix.Scale(scale * w / float(width), scale * h / float(height), MatrixOrderPrepend);
  matrix.Translate(x + margin * w, y + margin * h, MatrixOrderAppend);
  for (int32_t i = 0; i < ElementCount(); ++i) {
    TZeltIconElement *element = Element(i);
    if (!element->path) continue;
    std::unique_ptr<GraphicsPath> copy(element->path->Clone());
    copy->Transform(&matrix);
    element->filling->FillPath(graphics, copy.get(), &matrix, enabled, hot);
  }
}

void TZeltIcon::Draw(Graphics *graphics, const TBounds &rect, bool frame, bool enabled, bool hot) {
  RenderIcon(graphics, float(rect.GetLeft()), float(rect.GetTop()), float(rect.GetWidth()),
             float(rect.GetHeight()), frame, enabled, hot);
}

void TZeltIcon::Draw(TCanvas *canvas, float x, float y, float w, float h, bool frame, bool enabled,
                     bool hot) {
  if (!canvas || !canvas->Handle()) return;
  Graphics graphics(canvas->Handle());
  RenderIcon(&graphics, x, y, w, h, frame, enabled, hot);
}

void TZeltIcon::Draw(TCanvas *canvas, const TBounds &rect, bool frame, bool enabled, bool hot) {
  if (!canvas || !canvas->Handle()) return;
  Graphics graphics(canvas->Handle());
  Draw(&graphics, rect, frame, enabled, hot);
}

void TZeltIcon::DrawIconFrame(Graphics *graphics, float x, float y, float w, float h, bool enabled,
                              bool hot) {
  if (!graphics) return;
  const auto shade = [&](TColor color) {
    ARGB argb = GdiplusTools::ColorToARGB(color, 255);
    if (!enabled)
      GdiplusTools::GreyARGB(argb);
    else if (hot)
      GdiplusTools::LightenARGB(argb, 30);
    return Gdiplus::Color(argb);
  };
  const float rx = w / 12, ry = h / 12;
  GraphicsPath framePath(FillModeAlternate);
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  LinearGradientBrush edge(RectF(x, y, w, h), shade(clQVToolShadowLite), shade(clQVToolShadowDark), 45,
                           false);
  edge.SetWrapMode(WrapModeTile);
  graphics->FillPath(&edge, &framePath);

  x += 1, y += 1, w -= 2, h -= 2;
  framePath.Reset();
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  edge.SetLinearColors(shade(clQVToolBorderLite), shade(clQVToolBorderDark));
  graphics->FillPath(&edge, &framePath);

  x += 1, y += 1, w -= 2, h -= 2;
  framePath.Reset();
  BuildFramePath(&framePath, x, y, w, h, rx, ry);
  GraphicsPath light(FillModeAlternate);
  light.AddEllipse(x - 2.0f / 3.0f * w, y - 2.0f / 3.0f * h, 3 * w, 3 * h);
  PathGradientBrush face(&light);
  face.SetCenterColor(shade(clQVToolButtonLite));
  Gdiplus::Color surround = shade(clQVToolButtonDark);
  INT count = 1;
  face.SetSurroundColors(&surround, &count);
  graphics->FillPath(&face, &framePath);
}

namespace {

bool IsBitmapSize(int32_t width, int32_t height) {
  return width >= 1 && width <= 512 && height >= 1 && height <= 512;
}

void FillBitmap(TBitmap &bitmap, TColor background) {
  TCanvas *canvas = bitmap.Canvas();
  canvas->Brush()->SetColor(background);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(TRect(0, 0, bitmap.Width(), bitmap.Height()));
}

}  // namespace

TBitmap *CreateSolidBitmap(int32_t w, int32_t h, TColor colour) {
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetPixelFormat(pf24bit);
  bitmap->SetSize(std::max(0, w), std::max(0, h));
  FillBitmap(*bitmap, colour);
  return bitmap.release();
}

TBitmap *TZeltIcon::CreateIconBitmap(int32_t w, int32_t h, TColor background) {
  if (!IsBitmapSize(w, h)) return nullptr;
  TBitmap *bitmap = CreateSolidBitmap(w, h, background);
  Draw(bitmap->Canvas(), 0, 0, float(w), float(h), true, true, false);
  return bitmap;
}

bool TZeltIcon::RenderToBitmap(TBitmap *bitmap, int32_t w, int32_t h, TColor background, bool frame,
                               int32_t margin) {
  if (!bitmap || !IsBitmapSize(w, h)) return false;
  bitmap->SetSize(w, h);
  FillBitmap(*bitmap, background);
  Draw(bitmap->Canvas(), float(margin), float(margin), float(w - 2 * margin), float(h - 2 * margin), frame,
       true, false);
  return true;
}

void TZeltIcon::Load(TNamedValueReader &reader) {
  guid = reader.GetGuid("guid", guid);
  width = reader.GetInt32("width", width);
  height = reader.GetInt32("height", height);
  index = reader.GetInt32("index", index);
  name = reader.GetString("name", name);
  style = ReadByteEnum(reader, "style", style);
  ReadGroup(reader, "elements", [&] { ReadChildGroups(reader, [&] { AddElement()->Load(reader); }); });
}

bool TZeltIcon::AssignFromProject(const TZeltIconGraphic *graphic) {
  if (!graphic) return false;
  guid = graphic->guid;
  height = int32_t(graphic->height);
  width = int32_t(graphic->width);
  index = graphic->index;
  name = graphic->name;
  style = graphic->style;
  elements.Clear();
  for (int32_t i = 0; i < graphic->ItemCount(); ++i) {
    const TZeltIconAssembly *item = graphic->Item(i);
    if (!item || !item->visible) continue;
    GraphicsPath outline(FillModeAlternate);
    item->BuildPath(&outline, true);
    TZeltIconElement *element = AddElement();
    element->SetFilling(item->GetFilling());
    element->SetPath(&outline);
  }
  return true;
}

void TZeltIcon::Save(TNamedValueWriter &writer) {
  writer.PutGuid("guid", guid);
  writer.PutInt32("width", width);
  writer.PutInt32("height", height);
  writer.PutInt32("index", index);
  writer.PutString("name", name);
  WriteByteEnum(writer, "style", style);
  WriteGroup(writer, "elements", ElementCount(), [&] {
    for (int32_t i = 0; i < ElementCount(); ++i)
      WriteGroup(writer, "element", Element(i)->FieldCount(), [&] { Element(i)->Save(writer); });
  });
}

// ---- Library ----

void TZeltIconLibrary::SetDescending(bool value) {
  if (descending == value) return;
  descending = value;
  Sort();
}

void TZeltIconLibrary::SetSortMode(int32_t value) {
  if (sortMode == value) return;
  sortMode = value;
  Sort();
}

void TZeltIconLibrary::Clear() {
  icons.Clear();
  ++FGeneration;
}

bool TZeltIconLibrary::DrawIcon(TBitmap *bitmap, int32_t index, int32_t w, int32_t h, TColor background,
                                bool frame) {
  TZeltIcon *icon = bitmap ? FindByIndex(index) : nullptr;
  return icon && icon->RenderToBitmap(bitmap, w, h, background, frame, 0);
}

TZeltIcon *TZeltIconLibrary::FindByGuid(const QUuid &guid) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->guid == guid) return Items(i);
  return nullptr;
}

TZeltIcon *TZeltIconLibrary::FindByIndex(int32_t index) const {
  if (index < 0) return nullptr;
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->index == index) return Items(i);
  return nullptr;
}

TZeltIcon *TZeltIconLibrary::FindByName(const QString &name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items(i)->name == name) return Items(i);
  return nullptr;
}

void TZeltIconLibrary::LoadFromStream(TStream *stream) {
  Clear();
  if (!stream) throw Exception(QStringLiteral("Icon library stream is NULL."));
  TScopedNamedValueReader reader(new TNamedValueReader(stream, -1));
  reader->GetInt32("version", 1);
  ReadGroup(*reader, "icons", [&] { ReadChildGroups(*reader, [&] { AddNew()->Load(*reader); }); });
  Sort();
}

bool TZeltIconLibrary::LoadFromResource(quintptr instance, const QString &resourceName) {
  Clear();
  return RunReported("Failed to load icon library from resource!", "Unknown reason.", [&] {
    StreamTools::TIResourceStream resource(instance, resourceName, QStringLiteral("RC_DATA"));
    TMemoryStream memory;
    memory.CopyFrom(resource, 0);
    memory.SetPosition(0);
    LoadFromStream(&memory);
  });
}

bool TZeltIconLibrary::LoadFromFile(const QString &fileName) {
  Clear();
  return RunReported("Failed to load icon library from file!", "Unknown reason.", [&] {
    if (!FileExistsNotDir(fileName))
      throw Exception(ShownText("File not found.") + QStringLiteral("\r\n\r\n") + fileName);
    StreamTools::TIFileStream file(fileName, StreamTools::STGM_SHARE_DENY_WRITE);
    TMemoryStream memory;
    memory.CopyFrom(file, 0);
    memory.SetPosition(0);
    LoadFromStream(&memory);
  });
}

TZeltIcon *TZeltIconLibrary::AddNew() {
  auto *icon = new TZeltIcon(this);
  icons.Add(icon);
  return icon;
}

void TZeltIconLibrary::Sort() {
  using TKey = int (*)(TZeltIcon *, TZeltIcon *);
  const TKey byName = [](TZeltIcon *a, TZeltIcon *b) {
    return a->name.compare(b->name, Qt::CaseInsensitive);
  };
  const TKey byIndex = [](TZeltIcon *a, TZeltIcon *b) {
    return a->index < b->index ? -1 : a->index > b->index;
  };
  const TKey byStyle = [](TZeltIcon *a, TZeltIcon *b) {
    return a->style < b->style ? -1 : a->style > b->style;
  };
  const TKey byGuid = [](TZeltIcon *a, TZeltIcon *b) { return GuidTools::SameGuidText(a->guid, b->guid); };
  std::vector<TKey> keys;
  switch (sortMode) {
    case smName:
      keys = {byName, byIndex, byStyle, byGuid};
      break;
    case smStyle:
      keys = {byStyle, byName, byIndex, byGuid};
      break;
    case smIndex:
      keys = {byIndex, byName, byStyle, byGuid};
      break;
    default:
      return;
  }
  const int sign = descending ? -1 : 1;
  icons.Sort([&](TZeltIcon *a, TZeltIcon *b) {
    for (TKey key : keys) {
      const int result = key(a, b);
      if (result != 0) return sign * (result < 0 ? -1 : 1);
    }
    return 0;
  });
}

bool TZeltIconLibrary::SaveToFile(const QString &fileName) {
  return RunReported("Failed to export projects to library!", "Unbekannter Fehler", [&] {
    const QString folder = PathTools::GetFolderPart(fileName, false);
    if (!ForceDirectory(folder))
      throw Exception(QStringLiteral("Cannot create directory: '") + folder + QLatin1Char('\''));
    TMemoryStream memory;
    {
      TScopedNamedValueWriter writer(new TNamedValueWriter(&memory));
      writer->PutInt32("version", 1);
      WriteGroup(*writer, "icons", Count(), [&] {
        for (int32_t i = 0; i < Count(); ++i) {
          TZeltIcon *icon = Items(i);
          if (icon->index < 0) continue;
          WriteGroup(*writer, "icon", icon->FieldCount(), [&] { icon->Save(*writer); });
        }
      });
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(memory.Bytes()) != memory.Bytes().size() ||
        !file.commit())
      throw Exception(QStringLiteral("File ") + fileName + QStringLiteral(" can not be written: ") +
                      file.errorString());
  });
}

}  // namespace ZeltIconFactory
