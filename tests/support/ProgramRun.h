// Runs a built program of this project as a child process and collects its output and exit status.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDir.h"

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
    std::vector<std::string> unset;                                // variables the child does not get
    std::string program = "halvern";  // a file name in the build's bin folder, or an absolute path
    int timeLimitSeconds = 120;       // the child is killed after this and status stays -1
    std::optional<std::string> input;  // written to standard input through a pipe (else /dev/null)
};

// Starts the program with arguments (no shell involved) on the given descriptors; -1 on failure.
pid_t SpawnProgram(const ProgramRun& run, const std::vector<std::string>& arguments, int in, int out, int err);

// Runs the program with arguments; standard input is run.input through a pipe, else /dev/null.
ProgramRunResult RunProgram(const ProgramRun& run, const std::vector<std::string>& arguments);

// The arguments of a command line written as words separated by blanks.
std::vector<std::string> Words(const std::string& text);

// RunProgram of halvern in dir with dir/settings.ini and TMPDIR=dir; arguments are blank-separated words.
ProgramRunResult RunHalvern(const TempDir& dir, const std::string& arguments);

// The lines of a program's output.
std::vector<std::string> Lines(const std::string& text);
