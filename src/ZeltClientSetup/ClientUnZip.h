// The unpacking side of the client update kept apart from the forms: the archive component's names clash
// with the window layer's colour names, so only this unit sees both the component and the archive.
#pragma once

#include <QString>
#include <functional>

class TComponent;
class TStream;
class TZipForge;

// The unpacking archive component with the client update's settings: no damaged entries, a prompt before
// each entry, flushed writes, names without the UTF-8 flag in the OEM code page. The events go to the
// given handlers (progress in percent; the confirm flag cleared skips the entry).
TZipForge *CreateClientUnZip(TComponent *owner, std::function<void(double percent)> progress,
                             std::function<void(const QString &fileName, bool &confirm)> confirm);
QString GetUnZipBaseDir(const TZipForge &zip);
void SetUnZipBaseDir(TZipForge &zip, const QString &folder);
// Extracts every entry of the archive held in the stream below the base folder. An archive that does not
// hold the file's plain name (compared without case), a damaged archive or an entry name that would leave
// the folder raise an exception; the archive is closed on every way out.
void ExtractClientArchive(TZipForge &zip, TStream &archive, const QString &plainName);
