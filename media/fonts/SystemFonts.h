// System font lookup: the file of an installed font face, by name. The
// developer windows locate their fonts with it and load them with
// TFreetypeFont::LoadFont.
//
// On Linux the installed fonts are fontconfig's: the candidates are the
// fonts fontconfig sorts for the name (best match first), and the first whose
// family name begins with the face name, compared case-insensitively over the
// face name's length, wins. An empty name gives the first font; a name no
// family begins with gives "". Nothing is cached.
#pragma once

#include <string>

std::string FindSystemFontFile(const std::string& faceName);
