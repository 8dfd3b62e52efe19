// gzip and zstd compression of test fixtures, through the libraries the program reads them with.
#pragma once

#include <string>

// The bytes as one gzip member (no name, no time), or as one zstd frame.
std::string GzipBytes(const std::string& bytes);
std::string ZstdBytes(const std::string& bytes);
