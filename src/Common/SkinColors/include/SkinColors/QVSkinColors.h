// The named skin colours: the colour variables every skinned control and icon reads, and the list through
// which icon data refers to a skin colour by its fixed GUID and reads its current value. The list is the
// process's one, in table order, from first use to the end of the process.
#pragma once

#include <QString>
#include <QUuid>

#include "Tools/GenericTools.h"
#include "vcl/Graphics.h"

// The skin colour variables; every reader sees their current value.
extern TColor clQVAppWorkSpace;
extern TColor clQVBtnFace;
extern TColor clQVLightBlue;
extern TColor clQVDarkBlue;
extern TColor clQVBtnBlue;
extern TColor clQVHighlight;
extern TColor clQVHighlightText;
extern TColor clQVWindow;
extern TColor clQVWindowText;
extern TColor clQVInfoBk;
extern TColor clQVInfoText;
extern TColor clQVBtnShadow;
extern TColor clQVBtnHighlight;
extern TColor clQVBtnHot;
extern TColor clQVHotLight;
extern TColor clQVLightGreen;
extern TColor clQVLightRed;
extern TColor clQVHintBk;
extern TColor clQVHintText;
extern TColor clQVHighlightFrom;
extern TColor clQVHighlightTo;
extern TColor clQVHighlightBorder;
extern TColor clQVToolShadowLite;
extern TColor clQVToolShadowDark;
extern TColor clQVToolBorderLite;
extern TColor clQVToolBorderDark;
extern TColor clQVToolButtonLite;
extern TColor clQVToolButtonDark;
extern TColor clQVItemDivider;

// One named skin colour: its fixed identity, its name and the variable holding its value.
class TSkinColor {
 public:
  TSkinColor(const QUuid &guid, const QString &name, TColor *variable)
      : Guid(guid), Name(name), Variable(variable) {}
  // The variable's current value; clNone without a variable.
  TColor GetColor() const { return Variable ? *Variable : clNone; }

  QUuid Guid;
  QString Name;
  TColor *Variable;
};

class TSkinColorList : public GenericTools::TGenericList<TSkinColor> {
 public:
  ~TSkinColorList() override { Clear(); }
};

// The 29 skin colours in table order.
const TSkinColorList &SkinColors();
// The first skin colour whose GUID equals the given one; none otherwise.
TSkinColor *FindSkinColor(const QUuid &guid);
