// Saving the object database: project files as XML or, under the extension
// "peb", in the binary form; the clipboard's XML text; savegame data (binary)
// into a writer. Files are replaced safely: the new data goes to the path
// with ".tmp" appended and only a complete file takes the old one's place,
// which is kept as the path with ".bak" appended.
#pragma once

#include <string>

class EventHandler;
class TPellucine;
class TProjectFileWriter;

// The binary form when the extension is exactly "peb", else XML. False, with
// the existing file untouched, when anything fails; a successful XML save
// makes the saved file the project's path and file name, makes its folder
// the current directory and clears the modified flag.
[[nodiscard]] bool SaveToFile(TPellucine& db, const std::u16string& path, EventHandler* progress);

// Through any project writer: the binary form for a writer marked as
// savegame data (into its buffer when it keeps one, else into a file at its
// file name) unless `forceXml`; otherwise the XML document.
[[nodiscard]] bool WriteProject(TPellucine& db, TProjectFileWriter& writer, EventHandler* progress, bool forceXml);

// The project data as an XML text; empty on failure.
std::u16string WriteProjectToString(TPellucine& db);

// Marks the writer as savegame data, writes the binary form through it and
// finishes it.
[[nodiscard]] bool WriteSavegameData(TPellucine& db, TProjectFileWriter& file);
