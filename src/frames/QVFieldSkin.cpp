// The skinned fields' shared sizes and painting.
#include "frames/QVFieldSkin.h"

int FieldRequiredHeight(const TQVFieldSkin &skin, int contentHeight) {
  return contentHeight + skin.Spacers->Bottom()->VisibleSize() + skin.Spacers->Top()->VisibleSize() +
         skin.Prefix->MeasureHeight();
}

int FieldMinimumWidth(const TQVFieldSkin &skin, int contentWidth) {
  return contentWidth + skin.Spacers->Left()->VisibleSize() + skin.Spacers->Right()->VisibleSize() +
         skin.Prefix->GetWidth() + skin.Suffix->GetWidth();
}

void ShrinkByFieldSkin(const TQVFieldSkin &skin, TRect &rect) {
  skin.Spacers->AdjustRect(rect);
  skin.Prefix->AdjustRect(rect);
  skin.Suffix->AdjustRect(rect);
  skin.Workspace->AlignRect(rect);
  skin.Borders->AdjustRect(rect);
}

void PaintFieldSkin(const TQVFieldSkin &skin, const TRect &client) {
  TRect r = client;
  skin.Spacers->Paint(r);
  skin.Spacers->AdjustRect(r);
  skin.Prefix->Paint(r);
  skin.Prefix->AdjustRect(r);
  skin.Suffix->Paint(r);
  skin.Suffix->AdjustRect(r);
  const TRect outer = r;
  skin.Workspace->AlignRect(r);
  skin.Workspace->PaintBackground(r, outer);
  skin.Borders->Paint(r);
}
