// The helpers the icon library's implementation files (ZeltIcon*.cpp) share. Internal to the icons
// library: nothing outside those files includes it.
#pragma once

#include <memory>

#include "icons/ZeltIconFactory.h"

namespace ZeltIconFactory::Shared {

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

void WritePathNodes(TNamedValueWriter &writer, const Gdiplus::GraphicsPath *path);
// Reads "count", "points" and "types"; arrays of different lengths are cut to the shorter one, so no point
// is built from bytes that were never read.
std::unique_ptr<Gdiplus::GraphicsPath> ReadPathNodes(TNamedValueReader &reader);

// A rotation about a point, clockwise on the screen.
Gdiplus::Matrix RotationAbout(float degrees, const TFloat2D &centre);

}  // namespace ZeltIconFactory::Shared
