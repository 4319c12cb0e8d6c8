// Reading icon sources into an icon library, checking it, and drawing its contact sheet.
#include "BuildIconLibrary/IconSource.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "frames/QVSkinHandler.h"

namespace iconbuild {

using namespace ZeltIconFactory;

namespace {

// Every icon GUID is derived from its name within this namespace.
const QUuid IconNamespace("{5C0B7A41-2E38-4C4B-9D0E-7B3A1F6E2D90}");

struct TColourValue {
  uint32_t Argb = 0xFF000000u;
  TSkinColor *Skin = nullptr;
};

class TSourceReader {
 public:
  TSourceReader(const QString &sourceName, TZeltIconLibrary &library, QStringList &errors)
      : FSource(sourceName), FLibrary(library), FErrors(errors) {}

  void ReadLine(int lineNumber, const QString &line) {
    FLine = lineNumber;
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || words[0].startsWith(QLatin1Char('#'))) return;
    const QString &command = words[0];
    const QStringList args = words.mid(1);
    if (command == QLatin1String("icon") || command == QLatin1String("template"))
      StartIcon(command == QLatin1String("template"), args);
    else if (!FIcon)
      Fail(QStringLiteral("'%1' before the first icon").arg(command));
    else if (command == QLatin1String("style"))
      ReadStyle(args);
    else if (command == QLatin1String("use"))
      UseIcon(args);
    else if (command == QLatin1String("element"))
      StartElement(args);
    else if (!FElement)
      Fail(QStringLiteral("'%1' outside an element").arg(command));
    else if (command == QLatin1String("fill"))
      ReadFill(args);
    else if (command == QLatin1String("close"))
      CloseArcs();
    else
      ReadShape(command, args);
  }

  // Turns the element being read into its path: its outlines one after another, under the even-odd rule.
  void FinishElement() {
    if (!FElement) return;
    Gdiplus::GraphicsPath path(Gdiplus::FillModeAlternate);
    for (const auto &figure : FFigures) figure->BuildPath(&path, true);
    FElement->SetPath(&path);
    FElement = nullptr;
    FFigures.clear();
    FArcs = nullptr;
  }

  bool Failed() const { return FFailed; }

 private:
  void Fail(const QString &message) {
    FErrors << QStringLiteral("%1:%2: %3").arg(FSource).arg(FLine).arg(message);
    FFailed = true;
  }

  std::optional<float> Number(const QString &text) {
    bool ok = false;
    const float value = text.toFloat(&ok);
    if (ok && std::isfinite(value)) return value;
    Fail(QStringLiteral("'%1' is not a number").arg(text));
    return std::nullopt;
  }

  // All arguments as numbers; false (reported) when the count is wrong or one is not a number.
  bool Numbers(const QStringList &args, int least, int most, std::vector<float> &values,
               const QString &what) {
    if (args.size() < least || args.size() > most) {
      Fail(QStringLiteral("%1 takes %2 numbers, not %3")
               .arg(what,
                    least == most ? QString::number(least) : QStringLiteral("%1 to %2").arg(least).arg(most))
               .arg(args.size()));
      return false;
    }
    values.clear();
    for (const QString &arg : args) {
      const std::optional<float> value = Number(arg);
      if (!value) return false;
      values.push_back(*value);
    }
    return true;
  }

  std::optional<TColourValue> Colour(const QString &text) {
    TColourValue colour;
    if (text.startsWith(QLatin1String("clQV"))) {
      for (int i = 0; SkinHandler && i < SkinHandler->GetColorCount(); ++i)
        if (SkinHandler->GetColorItem(i)->Name == text) colour.Skin = SkinHandler->GetColorItem(i);
      if (!colour.Skin) {
        Fail(QStringLiteral("'%1' is no skin colour").arg(text));
        return std::nullopt;
      }
      colour.Argb = 0xFF000000u | ColorToQColor(colour.Skin->GetColor()).rgb();
      return colour;
    }
    const QStringList parts = text.split(QLatin1Char('/'));
    bool ok = parts.size() <= 2 && parts[0].size() == 7 && parts[0].startsWith(QLatin1Char('#'));
    const uint32_t rgb = ok ? parts[0].mid(1).toUInt(&ok, 16) : 0;
    uint32_t alpha = 255;
    if (ok && parts.size() == 2) {
      alpha = parts[1].toUInt(&ok);
      ok = ok && alpha <= 255;
    }
    if (!ok) {
      Fail(QStringLiteral("'%1' is no colour (#RRGGBB, #RRGGBB/alpha or a skin colour)").arg(text));
      return std::nullopt;
    }
    colour.Argb = (alpha << 24) | rgb;
    return colour;
  }

  static void SetColour(TZeltIconColor &target, const TColourValue &colour) {
    target.SetARGBNoSkin(colour.Argb);
    target.skinColor = colour.Skin;
  }

  void StartIcon(bool asTemplate, const QStringList &args) {
    FinishElement();
    FIcon = nullptr;
    bool ok = args.size() == (asTemplate ? 1 : 2);
    const int index = ok && !asTemplate ? args[0].toInt(&ok) : 0;
    if (!ok || index < 0) {
      Fail(asTemplate ? QStringLiteral("template takes a name")
                      : QStringLiteral("icon takes an index of 0 or more and a name"));
      return;
    }
    FIcon = asTemplate ? FTemplates.AddNew() : FLibrary.AddNew();
    FIcon->index = asTemplate ? -1 : index;
    FIcon->name = args.last();
    FIcon->guid = QUuid::createUuidV5(IconNamespace, FIcon->name);
    FIcon->width = FIcon->height = 512;
    FIcon->style = TZeltIcon::isRounded;
  }

  void ReadStyle(const QStringList &args) {
    bool ok = args.size() == 1;
    const int style = ok ? args[0].toInt(&ok) : -1;
    if (!ok || style < 0 || style > 5)
      Fail(QStringLiteral("style takes one number 0 to 5"));
    else
      FIcon->style = style;
  }

  void UseIcon(const QStringList &args) {
    FinishElement();
    const TZeltIcon *source = nullptr;
    if (args.size() == 1)
      source = FTemplates.FindByName(args[0]) ? FTemplates.FindByName(args[0]) : FLibrary.FindByName(args[0]);
    if (!source || source == FIcon) {
      Fail(QStringLiteral("use takes the name of an icon or template defined before"));
      return;
    }
    for (int32_t i = 0; i < source->ElementCount(); ++i) {
      TZeltIconElement *element = FIcon->AddElement();
      element->SetFilling(source->Element(i)->filling.get());
      element->SetPath(source->Element(i)->path.get());
    }
  }

  void StartElement(const QStringList &args) {
    FinishElement();
    if (!args.isEmpty()) Fail(QStringLiteral("element takes no arguments"));
    FElement = FIcon->AddElement();
  }

  void ReadFill(const QStringList &args) {
    TZeltIconFilling &filling = *FElement->filling;
    const QString kind = args.value(0);
    std::vector<float> values;
    if (kind == QLatin1String("solid") && args.size() == 2) {
      const auto colour = Colour(args[1]);
      if (!colour) return;
      filling.style = TZeltIconFilling::fsSolid;
      SetColour(filling.primaryColor, *colour);
      return;
    }
    const bool linear = kind == QLatin1String("linear");
    if ((linear || kind == QLatin1String("radial")) && args.size() >= 3) {
      const auto from = Colour(args[1]), to = Colour(args[2]);
      if (!from || !to) return;
      if (!Numbers(args.mid(3), linear ? 5 : 4, linear ? 5 : 4, values, QStringLiteral("fill ") + kind))
        return;
      const size_t box = linear ? 1 : 0;
      TZeltIconBounds &shape = linear ? static_cast<TZeltIconBounds &>(*filling.gradientRect)
                                      : static_cast<TZeltIconBounds &>(*filling.gradientEllipse);
      shape.SetX1(values[box]);
      shape.SetY1(values[box + 1]);
      shape.SetX2(values[box] + values[box + 2]);
      shape.SetY2(values[box + 1] + values[box + 3]);
      if (linear) filling.SetLinearAngle(values[0]);
      filling.style = linear ? TZeltIconFilling::fsLinear : TZeltIconFilling::fsPath;
      SetColour(filling.primaryColor, *from);
      SetColour(filling.gradientColor, *to);
      return;
    }
    Fail(
        QStringLiteral("fill is 'solid <colour>', 'linear <colour> <colour> <angle> <x> <y> <w> <h>' or "
                       "'radial <colour> <colour> <x> <y> <w> <h>'"));
  }

  // A new outline of the element; arcs go on joining the outline they started until `close`.
  TZeltIconFigure &NewOutline(bool forArcs) {
    if (forArcs && FArcs) return *FArcs;
    FFigures.push_back(std::make_unique<TZeltIconFigure>(nullptr));
    FArcs = forArcs ? FFigures.back().get() : nullptr;
    return *FFigures.back();
  }

  void CloseArcs() {
    if (!FArcs) {
      Fail(QStringLiteral("close without arcs to close"));
      return;
    }
    FArcs->closed = true;
    FArcs = nullptr;
  }

  void ReadShape(const QString &command, const QStringList &args) {
    std::vector<float> v;
    if (command == QLatin1String("rect")) {
      if (!Numbers(args, 4, 6, v, command)) return;
      TZeltIconRect *rect = NewOutline(false).AddRect();
      SetBox(*rect, v);
      rect->SetRadiusX(v.size() > 4 ? v[4] : 0);
      rect->SetRadiusY(v.size() > 5 ? v[5] : rect->GetRadiusX());
    } else if (command == QLatin1String("ellipse")) {
      if (Numbers(args, 4, 4, v, command)) SetBox(*NewOutline(false).AddEllipse(), v);
    } else if (command == QLatin1String("arc")) {
      if (!Numbers(args, 6, 6, v, command)) return;
      TZeltIconArc *arc = NewOutline(true).AddArc();
      SetBox(*arc, v);
      arc->SetStartAngle(v[4] < 0 ? v[4] + 360 : v[4]);
      arc->SetSweepAngle(v[5]);
    } else if (command == QLatin1String("polygon") || command == QLatin1String("curve")) {
      if (!Numbers(args, 2, 1000, v, command)) return;
      if (v.size() % 2) {
        Fail(command + QStringLiteral(" takes pairs of numbers"));
        return;
      }
      TZeltIconFigure &outline = NewOutline(false);
      outline.closed = true;
      TZeltIconObject *shape = outline.AddObject(command == QLatin1String("polygon") ? itPolygon : itCurve);
      for (size_t i = 0; i < v.size(); i += 2) shape->AddVertexAt(v[i], v[i + 1]);
    } else {
      Fail(QStringLiteral("unknown command '%1'").arg(command));
    }
  }

  static void SetBox(TZeltIconBounds &shape, const std::vector<float> &v) {
    shape.BeginUpdate();
    shape.SetX1(v[0]);
    shape.SetY1(v[1]);
    shape.SetX2(v[0] + v[2]);
    shape.SetY2(v[1] + v[3]);
    shape.EndUpdate();
  }

  QString FSource;
  TZeltIconLibrary &FLibrary;
  QStringList &FErrors;
  int FLine = 0;
  bool FFailed = false;
  // Templates are drawn like icons but only serve `use`; they do not enter the library.
  TZeltIconLibrary FTemplates;
  TZeltIcon *FIcon = nullptr;
  TZeltIconElement *FElement = nullptr;
  std::vector<std::unique_ptr<TZeltIconFigure>> FFigures;
  TZeltIconFigure *FArcs = nullptr;
};

}  // namespace

bool ReadIconSource(const QString &sourceName, const QByteArray &text, TZeltIconLibrary &library,
                    QStringList &errors) {
  TSourceReader reader(sourceName, library, errors);
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for (int i = 0; i < lines.size(); ++i) reader.ReadLine(i + 1, lines[i].trimmed());
  reader.FinishElement();
  return !reader.Failed();
}

bool CheckIconLibrary(const TZeltIconLibrary &library, QStringList &errors) {
  const int before = int(errors.size());
  std::map<int32_t, QString> indexes;
  QSet<QString> names;
  for (int32_t i = 0; i < library.Count(); ++i) {
    const TZeltIcon *icon = library.Items(i);
    const auto [other, added] = indexes.emplace(icon->index, icon->name);
    if (!added)
      errors << QStringLiteral("icon %1 (%2) has the index of %3")
                    .arg(icon->name)
                    .arg(icon->index)
                    .arg(other->second);
    if (names.contains(icon->name)) errors << QStringLiteral("icon name %1 is used twice").arg(icon->name);
    names.insert(icon->name);
    if (icon->ElementCount() == 0) errors << QStringLiteral("icon %1 has no element").arg(icon->name);
  }
  return errors.size() == before;
}

QImage DrawContactSheet(TZeltIconLibrary &library) {
  std::vector<TZeltIcon *> icons;
  for (int32_t i = 0; i < library.Count(); ++i) icons.push_back(library.Items(i));
  std::sort(icons.begin(), icons.end(), [](TZeltIcon *a, TZeltIcon *b) { return a->index < b->index; });
  const int cellWidth = 248, cellHeight = 148, columns = 4;
  const int rows = std::max<int>(1, int((icons.size() + columns - 1) / columns));
  QImage sheet(columns * cellWidth, rows * cellHeight, QImage::Format_ARGB32);
  sheet.fill(ColorToQColor(clQVBtnFace));
  for (size_t n = 0; n < icons.size(); ++n) {
    TZeltIcon &icon = *icons[n];
    const float left = float(int(n) % columns * cellWidth), top = float(int(n) / columns * cellHeight);
    {
      Gdiplus::Graphics graphics(&sheet);
      icon.RenderIcon(&graphics, left + 8, top + 8, 96, 96, false, true, false);
      icon.RenderIcon(&graphics, left + 112, top + 8, 40, 40, true, true, false);
      icon.RenderIcon(&graphics, left + 156, top + 8, 40, 40, true, true, true);
      icon.RenderIcon(&graphics, left + 200, top + 8, 40, 40, true, false, false);
      icon.RenderIcon(&graphics, left + 112, top + 56, 24, 24, true, true, false);
      icon.RenderIcon(&graphics, left + 140, top + 56, 24, 24, false, true, false);
      icon.RenderIcon(&graphics, left + 168, top + 56, 16, 16, false, true, false);
    }
    QPainter painter(&sheet);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(left + 8, top + 110, cellWidth - 16, 34), Qt::AlignLeft | Qt::TextWordWrap,
                     QStringLiteral("%1  %2").arg(icon.index).arg(icon.name));
  }
  return sheet;
}

}  // namespace iconbuild
