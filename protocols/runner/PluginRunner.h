// The plug-in runner's loop: takes the program's published slots in order, calls each slot's plug-in on the slot's own buffer, writes the answers.
#pragma once

#include <cstdint>
#include <string>

#include "parser_api/ParserApi.h"
#include "protocols/PluginLibraries.h"
#include "protocols/PluginRunnerMessages.h"

class PluginRunner {
public:
    // Maps the requests ring (read-only) and the answers ring from their descriptors and closes
    // them; serves on socket.
    PluginRunner(int socket, int requestsFd, int answersFd);
    ~PluginRunner();
    PluginRunner(const PluginRunner&) = delete;
    PluginRunner& operator=(const PluginRunner&) = delete;

    // Says ready, then answers slots until the program closes its end (the hang-up ends the
    // process); the exit status of the runner.
    int Serve();

private:
    // Waits until the program has published slots beyond next; their end.
    std::uint32_t WaitForSlots(std::uint32_t next);
    // Runs Parser for one slot and writes its answer.
    void Answer(std::uint32_t sequence);
    RunnerStatus Call(const RingRequest& request, const char* buffer, std::string& summary, std::string& detail);
    // One byte on the socket when the program sleeps waiting for the answers before answered
    // (given), or for fewer.
    void WakeProgram(std::uint32_t answered);
    bool WriteReady();

    int m_socket;
    const char* m_requests = nullptr;  // read-only: the program's requests and datagram buffers
    char* m_answers = nullptr;
    std::string m_path;
    PluginLibraries m_libraries;
};
