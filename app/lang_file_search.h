// Finding and loading the language file: Zendra.Lng in the current
// directory, else the file that the environment variable ZENDRA_LNG names,
// else the program's own: the one installed with it, or the one built
// beside it in the build tree (util/installed_data.h).
#ifndef ZENDRA_APP_LANG_FILE_SEARCH_H_
#define ZENDRA_APP_LANG_FILE_SEARCH_H_

#include "util/lang_table.h"

namespace zendra {

// The language file's name, in the current directory and installed.
inline constexpr std::string_view kLangFileName = "Zendra.Lng";

// Loads the first of the places above that holds a file. The file found is
// the one used: one that does not load is reported, not passed over. On
// failure writes "Unable to open language file!" and, unless the file that
// failed is the one in the current directory, the places looked at, then
// returns false.
bool LoadLanguageFile(LangTable& table);

}  // namespace zendra

#endif  // ZENDRA_APP_LANG_FILE_SEARCH_H_
