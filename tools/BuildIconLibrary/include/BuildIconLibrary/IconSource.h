// Icon sources: the text form in which the program's own icons are drawn, read into an icon library.
//
// One source holds icons, each a list of elements painted in order; each element is a set of outlines in
// a 512 x 512 grid (y grows downwards) filled as one path under the even-odd rule, so an outline inside
// another of the same element cuts a hole:
//
//   icon <index> <name>          a new icon; its GUID is derived from the name, so it stays the same
//   template <name>              drawn like an icon but kept out of the library; only for `use`
//   style <0..5>                 frame style (default 1, the rounded button)
//   use <name>                   copies the elements of a template of this source or an icon defined before
//   element                      a new element
//   fill solid <colour>
//   fill linear <colour> <colour> <angle> <x> <y> <w> <h>
//   fill radial <colour> <colour> <x> <y> <w> <h>     from the centre colour out to the second colour
//   rect <x> <y> <w> <h> [<rx> [<ry>]]                  a closed outline of its own, as are the next three
//   ellipse <x> <y> <w> <h>
//   polygon <x> <y> <x> <y> ...   straight segments, closed
//   curve <x> <y> <x> <y> ...     a smooth closed curve through the points
//   arc <x> <y> <w> <h> <start> <sweep>   consecutive arcs join with straight segments into one outline
//   close                         closes the outline of the arcs before it
//
// A colour is #RRGGBB, optionally followed by /alpha (0..255), or the name of a skin colour (clQV...), which
// the icon then follows. Blank lines and lines starting with '#' are ignored.
#pragma once

#include <QString>
#include <QStringList>

#include "icons/ZeltIconFactory.h"

namespace iconbuild {

// Reads one source into the library (icons are appended). Errors are "<source>:<line>: <message>"; the
// library keeps what was read. Skin colours are resolved through the global skin handler, which must exist.
bool ReadIconSource(const QString &sourceName, const QByteArray &text,
                    ZeltIconFactory::TZeltIconLibrary &library, QStringList &errors);

// Checks the whole library: indexes 0 or more and unique, names unique, every icon with an element.
bool CheckIconLibrary(const ZeltIconFactory::TZeltIconLibrary &library, QStringList &errors);

// A sheet of every icon in index order: plain at 96 pixels; framed at 40 pixels enabled, hot and disabled;
// framed at 24, plain at 24 and 16 pixels; with its index and name below.
QImage DrawContactSheet(ZeltIconFactory::TZeltIconLibrary &library);

}  // namespace iconbuild
