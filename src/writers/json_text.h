// JSON text: strings quoted, escaped and transcoded to UTF-8 as the Logiqx
// writer does (valid UTF-8 passes, any other byte is taken as
// Windows-1252). JSON holds every character, so nothing is replaced.
#pragma once

#include <string>
#include <string_view>

namespace quern {

// Appends text as a JSON string, quotes and all.
void append_json_string(std::string& out, std::string_view text);

}  // namespace quern
