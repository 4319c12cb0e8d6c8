// The GDI+ drawing layer on QPainter: one include for graphics, paths, matrices, brushes, pens and text.
#pragma once

#include "gdiplus/GdiPlusGraphics.h"
#include "gdiplus/GdiPlusPath.h"
#include "gdiplus/GdiPlusTypes.h"
