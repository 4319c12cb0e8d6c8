// Product-wide base functions: the local settings file Zelt.ini in the maker's folder.
#pragma once

class TIniFile;

// A new ini object on Zelt.ini in the maker's folder, or null when that folder cannot be created (after
// the unexpected-error report). An older Zelt.ini in the roaming application data is copied in first when
// the local one is missing. The caller frees the object and must check for null.
TIniFile *GetLIni();
