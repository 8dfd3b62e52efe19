// Whether a chosen plug-in file is a shared library, judged from its ELF header without loading it.
#pragma once

#include <string>

// Why path cannot be a plug-in: it cannot be opened (the system's reason), is not a regular file,
// is not an ELF file, or is an ELF file of another kind than a shared library (ET_DYN). Empty when
// its header is a shared library's. The file is only read, never loaded.
std::string SharedLibraryProblem(const std::string& path);
