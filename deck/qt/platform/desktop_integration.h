// What the deck leaves on the desktop at start: the program's folder in
// its settings, and a file type for tape files when none exists yet.
#pragma once

#include <QString>

namespace zoka {

// The MIME type, and the name of its icon, of tape files.
inline constexpr char kTapeMimeType[] = "application/x-enterprise-tape";
inline constexpr char kTapeIconName[] = "application-x-enterprise-tape";

// Writes "Path" = `folder` (native separators) into the program's settings
// (organisation and application "ZOKA"), and the home page address when it
// is not set yet. A value that can't be written raises PlatformError
// "Failed to set data for 'Path'".
void StoreProgramPath(const QString& folder);

// The address that "ZOKA Home Page" opens: the setting "HomePage".
QString HomePageAddress();

// True when some program (or an earlier start of this one) already gives
// "*.tap" files a type.
bool TapeFilesHaveAType();

// Writes the per-user file type of tape files under `dataHome` (the
// user's data folder): the shared-mime-info package, the icon, and the
// updated MIME cache. Returns an empty string, or what went wrong.
QString WriteTapeFileType(const QString& dataHome);

// At every start: the file type for tape files unless "*.tap" has one. A
// failure does not stop the program; it is reported once on standard error.
void RegisterTapeFileType();

}  // namespace zoka
