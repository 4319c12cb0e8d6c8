// The branding flag of the local settings file: whether the client programs refresh their icons from the
// branding library at their next start.
#pragma once

// Writes [Branding] UpdateIcons of Zelt.ini.
void SetUpdateIcons(bool flag);
