// What the skinned fields (the edit and the slider edit) share: the sizes their skin objects add to the
// content, the shrinking of a rectangle by those objects, and their painting around the workspace.
#pragma once

#include "frames/QVFrameAffix.h"
#include "frames/QVFrameProperties.h"

// The skin objects of one field, owned by the field.
struct TQVFieldSkin {
  TQVFrameSpacers *Spacers = nullptr;
  TQVFramePrefix *Prefix = nullptr;
  TQVFrameSuffix *Suffix = nullptr;
  TQVFrameWorkspace *Workspace = nullptr;
  TQVFrameBorders *Borders = nullptr;
};

// The content plus the visible top and bottom spacers and a prefix standing on top.
int FieldRequiredHeight(const TQVFieldSkin &skin, int contentHeight);
// The content plus the visible side spacers, the prefix and the suffix.
int FieldMinimumWidth(const TQVFieldSkin &skin, int contentWidth);
// Spacers, prefix, suffix, workspace and borders take their share, in this order.
void ShrinkByFieldSkin(const TQVFieldSkin &skin, TRect &rect);
// Spacers, prefix and suffix in the client rectangle, the workspace's background, the borders.
void PaintFieldSkin(const TQVFieldSkin &skin, const TRect &client);
