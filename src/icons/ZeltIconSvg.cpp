// The icon shapes, colours and fillings as SVG text.
#include "icons/ZeltIconFactory.h"

#include <algorithm>
#include <cmath>

#include "Tools/GuidTools.h"

#include "icons/ZeltIconFactoryShared.h"

namespace ZeltIconFactory {

using namespace Gdiplus;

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

}  // namespace ZeltIconFactory
