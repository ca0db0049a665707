// Localised texts. User texts are keys into one strings table; localized("key") gives the table's
// text, and a key missing from the table shows as the key itself.
//
// The table file is one JSON object of keys to texts, UTF-8:
//   { "tips": "Tips", "determine": "OK", "wrong_user_pwd": "Wrong user name or password" }
// Loading replaces the whole table. A file that cannot be read, does not parse, is not an object or
// holds a value that is not a text is refused as a whole: loading reports false and the table in
// use stays as it was.
//
// Lookups may come from any thread (camera status texts are built on the camera library's threads).
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace fnd {

std::string localized(std::string_view key);

bool loadLocalizationTable(const std::filesystem::path& file);
void setLocalizationTable(std::map<std::string, std::string, std::less<>> table);

}  // namespace fnd
