// Runs a built program of this project as a child process and collects its output and exit status.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct ProgramRunResult {
    int status = -1;  // exit status, -1 when it did not exit normally (a signal, or the time limit)
    std::string out;
    std::string err;
};

struct ProgramRun {
    ProgramRun() = default;
    ProgramRun(std::filesystem::path workDir, std::filesystem::path settingsFile, std::filesystem::path tmpDir)
        : dir(std::move(workDir)), settings(std::move(settingsFile)), tmp(std::move(tmpDir))
    {
    }

    std::filesystem::path dir;       // working directory
    std::filesystem::path settings;  // HALVERN_SETTINGS
    std::filesystem::path tmp;       // TMPDIR
    std::vector<std::pair<std::string, std::string>> environment;  // further variables to set
    std::string program = "halvern";  // a file name in the build's bin folder
    int timeLimitSeconds = 120;       // the child is killed after this and status stays -1
};

// Runs the program with arguments (no shell involved); standard input is /dev/null.
ProgramRunResult RunProgram(const ProgramRun& run, const std::vector<std::string>& arguments);

// RunProgram of halvern in dir with dir/settings.ini and TMPDIR=dir.
ProgramRunResult RunHalvern(const std::filesystem::path& dir, const std::vector<std::string>& arguments);
