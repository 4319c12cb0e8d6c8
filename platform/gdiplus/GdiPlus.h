// The GDI+ drawing layer on QPainter: one include for graphics, paths, matrices, brushes, pens and text.
#pragma once

#include "GdiPlusGraphics.h"
#include "GdiPlusPath.h"
#include "GdiPlusTypes.h"
