/*
 * Expands a batch's paths into one flat list of files. CurveFiles goes through them in order and
 * hands each folder to ListFolder, which filters names with IsCurveFileName and calls itself for
 * subfolders, appending to the same vector. Sorting comes once, after the tree below a folder is
 * collected, so it spans the subfolders.
 */
#include "curvefiles.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace cellsim::batch {

const char* const CurveFileExtensions[7] = {".csv", ".txt", ".dat", ".tsv", ".prn", ".lgt", ".iv"};

namespace {

namespace fs = std::filesystem;

bool IsCurveFileName(const std::string& name)
{
    // The last dot decides, so "a.b.CSV" is tested as ".csv". A name whose only dot comes first
    // has no extension.
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return std::find(std::begin(CurveFileExtensions), std::end(CurveFileExtensions), extension) !=
           std::end(CurveFileExtensions);
}

// The curve files below folder, as paths relative to it ("a.csv",
// "sub/b.csv"); false when the folder itself cannot be listed.
bool ListFolder(const fs::path& folder, const std::string& prefix, bool recursive, std::vector<std::string>& out)
{
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(error)) {
        if (error)
            return false;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // The entry itself, never what a link points to.
        const fs::file_status status = it->symlink_status(error);
        // An entry whose status cannot be read is skipped, and the listing goes on with the next
        // one.
        if (error)
            continue;
        if (fs::is_regular_file(status) && IsCurveFileName(name))
            out.push_back(prefix + name);
        else if (recursive && fs::is_directory(status))
            ListFolder(it->path(), prefix + name + "/", true, out); // an unreadable subfolder holds nothing
    }
    return true;
}

} // namespace

std::vector<std::string> CurveFiles(const std::vector<std::string>& paths, bool recursive)
{
    std::vector<std::string> files;
    for (const std::string& path : paths) {
        std::error_code error;
        // status follows links, so a given path that links to a folder is expanded, unlike links
        // found inside one. The error_code overload keeps a missing path from throwing.
        if (!fs::is_directory(fs::status(path, error))) {
            files.push_back(path);
            continue;
        }
        std::vector<std::string> inside;
        if (!ListFolder(path, "", recursive, inside)) {
            files.push_back(path);
            continue;
        }
        // std::string compares its chars as unsigned bytes.
        std::sort(inside.begin(), inside.end());
        // Both "data" and "data/" give "data/a.csv", without a doubled slash.
        const std::string folder = !path.empty() && path.back() == '/' ? path : path + "/";
        for (const std::string& name : inside)
            files.push_back(folder + name);
    }
    return files;
}

} // namespace cellsim::batch
