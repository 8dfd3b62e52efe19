// Whether a capture file to be written is the one being replayed, whatever names and links lead to it.
#pragma once

#include <string>

// True when writePath exists and is the file replayPath names ("-": standard input): the same
// device and inode, so hard links, symbolic links and other spellings of one file all count.
bool NamesReplayedFile(const std::string& replayPath, const std::string& writePath);
