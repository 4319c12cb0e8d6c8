// The vector icon library: the stored-value helpers its shapes, colours, fillings, elements, icons and
// library share. Each family has its own file: ZeltIconShapes, ZeltIconSvg, ZeltIconFilling, ZeltIconIcon,
// ZeltIconLibrary.
#include "icons/ZeltIconFactory.h"

#include <algorithm>
#include <cmath>

#include "Tools/StreamTools.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;

namespace {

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

}  // namespace

namespace Shared {

void WritePathNodes(TNamedValueWriter &writer, const GraphicsPath *path) {
  TZeltIconPathData data;
  ReadPathData(path, data);
  writer.PutInt32("count", data.count);
  writer.PutFloat2DArray("points", int32_t(data.floatPoints.size()), data.floatPoints.data());
  writer.PutUInt8Array("types", int32_t(data.types.size()), data.types.data());
}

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

Matrix RotationAbout(float degrees, const TFloat2D &centre) {
  Matrix matrix;
  matrix.Translate(centre.x, centre.y, MatrixOrderPrepend);
  matrix.Rotate(degrees, MatrixOrderPrepend);
  matrix.Translate(-centre.x, -centre.y, MatrixOrderPrepend);
  return matrix;
}

}  // namespace Shared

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

}  // namespace ZeltIconFactory
