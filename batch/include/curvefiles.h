#pragma once
// The files a batch reads: the paths given, with each folder replaced by the
// measured-data files inside it.

#include <string>
#include <vector>

namespace cellsim::batch {

// The extensions a folder's files are taken with (lower case, compared
// without regard to case): those of the open dialog's measured-data filter.
extern const char* const CurveFileExtensions[7];

// Each path as given, in the order given, except that a folder stands for
// its regular files with one of CurveFileExtensions: no hidden files (a name
// starting with "."), symbolic links neither taken nor followed, sorted by
// the bytes of their paths below the folder; with recursive, its subfolders'
// files too (not hidden ones, not through links). A file inside a folder is
// named by the folder's path as given joined with its path below it by "/".
// A path that is not a folder is kept as it is, whether or not it exists: its
// reading says what is wrong with it. So does a folder that cannot be
// listed, kept as its own path.
std::vector<std::string> CurveFiles(const std::vector<std::string>& paths, bool recursive);

} // namespace cellsim::batch
