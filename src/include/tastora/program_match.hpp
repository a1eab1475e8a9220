#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tastora {

// Lower-cases UTF-8 text: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic capitals and the
// capital sharp s; other characters and invalid bytes pass unchanged.
std::string toLowerText(std::string_view text);

// The last path component after "\" or "/", trimmed of white space and lower-cased; "" for an
// empty path or one that ends in a separator.
std::string programName(std::string_view path);

// Whether a program (given as a path or a bare file name) is in an exclusion list. Entries match
// on their file name alone, case-insensitively; an entry without ".exe" also matches the program
// of that name with ".exe", and an entry with ".exe" the program of that name without it.
bool isExcluded(std::string_view path, const std::vector<std::string>& list);

}  // namespace tastora
