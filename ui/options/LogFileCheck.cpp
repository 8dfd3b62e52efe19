// LogFileProblem: the folder and the file a log file name leads to, looked at before the name is taken.
#include "ui/options/LogFileCheck.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

// Checks a log file name from the outside in, first the folder, then the target, then the
// permissions, and returns the first problem found. It neither opens nor creates the file, so the
// answer describes only the moment of the call.
std::string LogFileProblem(const std::string& path)
{
    if (path.empty())
        return {};
    namespace fs = std::filesystem;
    std::error_code error;
    // Made absolute first, so a bare name such as log.txt has a parent folder to check.
    const fs::path file = fs::absolute(path, error);
    if (error)
        return error.message();
    const fs::path folder = file.parent_path();
    const fs::file_status folderStatus = fs::status(folder, error);
    if (!fs::exists(folderStatus))
        return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(folderStatus))
        return folder.string() + " is not a folder";
    const fs::file_status fileStatus = fs::status(file, error);
    if (fs::is_directory(fileStatus))
        return file.string() + " is a folder";
    if (fs::exists(fileStatus))
        return ::access(file.c_str(), W_OK) == 0 ? std::string() : file.string() + " cannot be written to";
    // Creating a file takes both write and search permission on its folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::string()
                                                       : "the folder " + folder.string() + " cannot be written to";
}
