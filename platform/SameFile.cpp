// NamesReplayedFile: compares the device and inode of the replayed and the written file.
#include "platform/SameFile.h"

#include <sys/stat.h>
#include <unistd.h>

bool NamesReplayedFile(const std::string& replayPath, const std::string& writePath)
{
    struct stat replayed {};
    struct stat written {};
    const int found = replayPath == "-" ? ::fstat(STDIN_FILENO, &replayed) : ::stat(replayPath.c_str(), &replayed);
    return found == 0 && ::stat(writePath.c_str(), &written) == 0 && replayed.st_dev == written.st_dev &&
           replayed.st_ino == written.st_ino;
}
