// norvalix-service-standin: the remote service on 127.0.0.1 for running the app without the real
// one. It prints the port on its first line of standard output, then serves until it receives
// SIGINT or SIGTERM, and then stops cleanly (exit status 0). One port serves both the API host and the recognition host.
//
//   norvalix-service-standin [--port N] [--ocr-latex TEXT] [--examples FILE]
#include "StandInService.hpp"

#include "Classes/Examples/ExamplesModel.hpp"
#include "StopSignal.hpp"
#include "support/ServiceStandIn.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef NORVALIX_DEFAULT_EXAMPLES
// Used only when the build defines no path of its own; being relative, it is looked up in the
// directory the program is started from.
#define NORVALIX_DEFAULT_EXAMPLES "mobile_examples.json"
#endif

namespace {

constexpr const char* kDefaultOCRLatex = "x^2-5x+6=0";

struct Options {
    // Zero means that no port was given. parsePort refuses 0, so this value can only come from
    // leaving --port out.
    int port = 0;
    std::string ocrLatex = kDefaultOCRLatex;
    std::string examples = NORVALIX_DEFAULT_EXAMPLES;
    bool quiet = false;
};

// Goes to standard error, because standard output is kept for the port line.
void usage() {
    std::cerr << "usage: norvalix-service-standin [--port N] [--ocr-latex TEXT] [--examples FILE] [--quiet]\n"
                 "  --port N          listen on 127.0.0.1:N (default: a free port)\n"
                 "  --ocr-latex TEXT  the LaTeX that every recognition returns (default: "
              << kDefaultOCRLatex
              << ")\n"
                 "  --examples FILE   the app's examples file (default: the app's resource)\n"
                 "  --quiet           no line per request on standard error\n";
}

// The length and digit checks come first so that std::stoi can neither throw nor overflow: at most
// it sees 99999. The range check then refuses values such as 0 or 65536, but `port` has already
// been overwritten by that time, so callers must not use it after a false result.
bool parsePort(const std::string& text, int& port) {
    if (text.empty() || text.size() > 5) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    port = std::stoi(text);
    return port > 0 && port < 65536;
}

// An option that needs a value but stands last, as in "--quiet --port", has hasValue false, falls
// through to the final branch and fails like an unknown option. A value is taken as it stands,
// even if it starts with "--", and a repeated option overrides the earlier one.
bool parseOptions(int argc, char** argv, Options& options) {
    for (int index = 1; index < argc; ++index) {
        const std::string argument = argv[index];
        const bool hasValue = index + 1 < argc;
        if (argument == "--port" && hasValue) {
            if (!parsePort(argv[++index], options.port)) return false;
        } else if (argument == "--ocr-latex" && hasValue) {
            options.ocrLatex = argv[++index];
        } else if (argument == "--examples" && hasValue) {
            options.examples = argv[++index];
        } else if (argument == "--quiet") {
            options.quiet = true;
        } else {
            return false;
        }
    }
    return true;
}

// The examples file read into the app's own model; a file that does not validate is an error.
bool loadTopics(const std::string& path, std::vector<norvalix::Topic>& topics) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::cerr << "norvalix-service-standin: cannot read " << path << "\n";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    // With exceptions turned off, malformed JSON gives a discarded value, which is not an array,
    // so the check below catches syntax errors and wrong top-level types alike.
    const auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
    if (!parsed.is_array()) {
        std::cerr << "norvalix-service-standin: " << path << " is not a JSON array\n";
        return false;
    }
    for (const auto& element : parsed) {
        std::optional<norvalix::SerializationError> error;
        auto topic = norvalix::Topic::fromJson(element, error);
        if (!topic) {
            std::cerr << "norvalix-service-standin: " << path << ": a topic has no valid \""
                      << (error ? error->key() : std::string("object")) << "\"\n";
            return false;
        }
        // Topics read before a bad element stay in the vector when the function fails; main exits
        // in that case.
        topics.push_back(std::move(*topic));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseOptions(argc, argv, options)) {
        usage();
        // Status 2 marks a bad command line; failures during startup return 1.
        return 2;
    }
    std::vector<norvalix::Topic> topics;
    if (!loadTopics(options.examples, topics)) return 1;

    const int stopSignals = norvalix::installStopSignalPipe();
    if (stopSignals < 0) return 1;

    // Declared before the server because the handler holds a reference to it: locals are destroyed
    // in reverse order, so the service outlives the server on every return path.
    standin::StandInService service(std::move(topics), options.ocrLatex);
    auto server = testsupport::ServiceStandIn::listeningOn(options.port);
    if (!server) {
        std::cerr << "norvalix-service-standin: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    server->setRecording(false);
    const bool quiet = options.quiet;
    server->setHandler([&service, quiet](const testsupport::RecordedRequest& request) {
        auto reply = service.answer(request);
        // Method, path and status only: queries, forms and cookies carry problems, passwords and tokens.
        if (!quiet) {
            // An empty reply is logged as 404, the status of a route the service does not have.
            std::fprintf(stderr, "%s %s %d\n", request.method.c_str(), request.path.c_str(), reply ? reply->status : 404);
        }
        return reply;
    });

    // Asks the server for the port, since options.port is still 0 when the system picked a free
    // one.
    std::printf("%d\n", server->port());
    std::printf("Service stand-in on http://127.0.0.1:%d (API and recognition host), %zu examples\n", server->port(),
                service.exampleCount());
    // Standard output is normally fully buffered when it is a pipe, and main blocks next, so
    // without the flush a launching process could wait for the port indefinitely.
    std::fflush(stdout);

    char byte = 0;
    // Blocks main until a byte arrives. Only a read interrupted by a signal is retried; end of
    // file or another error also ends the wait.
    while (::read(stopSignals, &byte, 1) < 0 && errno == EINTR) {
    }
    server.reset();
    return 0;
}
