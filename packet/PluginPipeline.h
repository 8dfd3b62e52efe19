// The plug-in step for datagrams in flight: datagrams go in in arrival order and come out in that order with their plug-in's result.
#pragma once

#include <cstddef>
#include <string>

#include "parser_api/Datagram.h"

// What the plug-in step did for one datagram.
struct PluginResult {
    enum class Kind {
        Unchanged,  // no plug-in, or none that could be loaded or had Parser: the built-in texts stand
        Texts,      // Parser answered summary and detail
        Failed,     // Parser threw, crashed or never returned
    };
    Kind kind = Kind::Unchanged;
    std::string summary;
    std::string detail;

    static constexpr const char* kErrorText = "error while processing dll function";
};

// Lets the receive thread go on with the next datagrams while earlier ones are with their plug-ins,
// a bounded number at a time.
class PluginPipeline {
public:
    virtual ~PluginPipeline() = default;

    enum class Added {
        NotNeeded,  // nothing is in the pipeline and the datagram's protocol has no plug-in: finish it at once
        Added,      // a copy is in the pipeline; it comes out after every datagram added before it
    };
    // Looks up the plug-in that the catalogue names for the datagram's protocol (as of now) and
    // takes a copy of the datagram, which is handed on to the plug-in in a batch. Not while Full.
    virtual Added Add(Datagram datagram) = 0;
    // Datagrams in the pipeline, and whether it has room for no more.
    virtual std::size_t Size() const = 0;
    virtual bool Full() const = 0;
    // Hands every datagram added so far on at once, without waiting for a batch to fill.
    virtual void Flush() = 0;
    // Whether the oldest datagram's result is there (never waits). It may say no for a moment
    // after the result came: a caller that polls sees it within a few calls.
    virtual bool FrontReady() = 0;
    // The oldest datagram's result, waited for when needed (a plug-in that overruns its time
    // fails); datagram views its copy, in a zeroed receive buffer, valid until Pop.
    virtual void Front(PluginResult& result, Datagram& datagram) = 0;
    // Drops the oldest datagram.
    virtual void Pop() = 0;
};
