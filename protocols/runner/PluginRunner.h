// The plug-in runner's loop: reads a request, calls the plug-in's Parser on its own buffer, writes the response.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ParserApi.h"
#include "PluginLibraries.h"
#include "PluginRunnerMessages.h"

class PluginRunner {
public:
    // Serves requests on socket; the 65,535-byte buffer is zero beyond each datagram.
    explicit PluginRunner(int socket);
    ~PluginRunner();
    PluginRunner(const PluginRunner&) = delete;
    PluginRunner& operator=(const PluginRunner&) = delete;

    // Answers requests until the program closes its end; the exit status of the runner.
    int Serve();

private:
    // Reads one request into m_path and the buffer; false at the end of the stream or on a bad request.
    bool ReadRequest(std::uint32_t& length);
    // Runs Parser for the request just read.
    RunnerStatus Call(std::uint32_t length, std::string& summary, std::string& detail);
    bool WriteResponse(RunnerStatus status, const std::string& summary, const std::string& detail);

    int m_socket;
    char* m_buffer = nullptr;      // the runner's view of the datagram buffer
    const char* m_view = nullptr;  // the same pages, read-only: what plug-ins are given
    std::uint32_t m_used = 0;   // bytes of the buffer the last datagram filled
    std::vector<char> m_staging;  // one request as it arrives
    std::string m_path;
    PluginLibraries m_libraries;
};
