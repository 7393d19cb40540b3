// vantor-devserver: a loopback game server speaking the link protocol, for tests and the demo.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/EngineStates.h"
#include "main/devserver/DevServer.h"

#ifndef VANTOR_VERSION
#define VANTOR_VERSION "0.0.0"
#endif

namespace {

// The first line of --help: the tool and its version, the project's.
const char* kTitle = "vantor-devserver " VANTOR_VERSION ": the loopback game server of the Vantor client\n";

const char* kUsage =
    "usage: vantor-devserver --help | --version\n"
    "       vantor-devserver [--listen HOST:PORT] [--scenario NAME] [--count N] [--check-valid]\n"
    "                        [--ping-interval MS] [--max-queue BYTES] [--max-resend BYTES]\n"
    "                        [--full-timeout MS] [--idle-timeout MS] [--quiet]\n"
    "\n"
    "Serves game-server links on a loopback address until interrupted. Prints\n"
    "\"listening on HOST:PORT\" once ready (port 0 picks a free port).\n"
    "\n"
    "  --listen HOST:PORT   loopback address to listen on (default 127.0.0.1:0)\n"
    "  --scenario NAME      echo (default), close-after, no-pong, garbage-header, oversized,\n"
    "                       seq-gap, duplicate, refuse-reuse, stall, hold (see docs/devserver.md)\n"
    "  --count N            messages before close-after closes (default 10)\n"
    "  --check-valid        require the validity check before any message\n"
    "  --ping-interval MS   the server's own pings (default 1000; 0 = none)\n"
    "  --max-queue BYTES    a session's unwritten replies before it is no longer read\n"
    "                       (default 1048576)\n"
    "  --max-resend BYTES   a session's unacknowledged packets kept for reuse, 1 to 1048576\n"
    "                       (default 1048576)\n"
    "  --full-timeout MS    close a session whose queue stays full this long (default 10000;\n"
    "                       0 = never)\n"
    "  --idle-timeout MS    close a session that sends nothing this long (default 60000;\n"
    "                       0 = never)\n"
    "  --quiet              no log lines\n"
    "  -h, --help           this text\n"
    "  --version            the version\n";

int Usage(const std::string& error) {
    std::fprintf(stderr, "vantor-devserver: %s\n%s", error.c_str(), kUsage);
    return 2;
}

// A whole decimal number in [lo, hi].
bool Number(const std::string& s, long long lo, long long hi, long long& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoll(s.c_str(), &end, 10);
    return errno == 0 && *end == 0 && out >= lo && out <= hi;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace vantor::devserver;
    // The engine state the server uses (it runs without the client's services).
    vantor::engine::Runtime runtime({vantor::engine::EngineStates()});
    DevServerOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::fputs(kTitle, stdout);
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--version") {
            std::puts("vantor-devserver " VANTOR_VERSION);
            return 0;
        } else if (a == "--listen") {
            if (!value(v)) return Usage("--listen needs HOST:PORT");
            const auto colon = v.rfind(':');
            if (colon == std::string::npos) return Usage("--listen needs HOST:PORT");
            o.host = v.substr(0, colon);
            if (o.host.size() >= 2 && o.host.front() == '[' && o.host.back() == ']')
                o.host = o.host.substr(1, o.host.size() - 2);
            char* end = nullptr;
            const long port = std::strtol(v.c_str() + colon + 1, &end, 10);
            if (*end != 0 || port < 0 || port > 65535) return Usage("bad port in " + v);
            o.port = uint16_t(port);
        } else if (a == "--scenario") {
            if (!value(v) || !ParseScenario(v, o.scenario)) return Usage("unknown scenario '" + v + "'");
        } else if (a == "--count") {
            if (!value(v)) return Usage("--count needs a number");
            o.count = std::atoi(v.c_str());
            if (o.count <= 0) return Usage("--count must be > 0");
        } else if (a == "--ping-interval") {
            if (!value(v)) return Usage("--ping-interval needs milliseconds");
            o.pingIntervalMs = std::atoi(v.c_str());
        } else if (a == "--max-queue" || a == "--max-resend") {
            long long n = 0;
            const bool queue = a == "--max-queue";
            if (!value(v) || !Number(v, 1, queue ? (1ll << 40) : 1048576, n))
                return Usage(a + (queue ? " needs a byte count > 0" : " needs a byte count of 1 to 1048576"));
            (queue ? o.maxQueueBytes : o.maxResendBytes) = size_t(n);
        } else if (a == "--full-timeout" || a == "--idle-timeout") {
            long long n = 0;
            if (!value(v) || !Number(v, 0, 1 << 30, n)) return Usage(a + " needs milliseconds (0 = never)");
            (a == "--full-timeout" ? o.fullTimeoutMs : o.idleTimeoutMs) = int(n);
        } else if (a == "--check-valid") {
            o.checkValid = true;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            return Usage("unknown option '" + a + "'");
        }
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);  // before the server thread starts
    DevServer server(o);
    try {
        server.Start();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantor-devserver: %s\n", e.what());
        return 1;
    }
    const bool v6 = o.host.find(':') != std::string::npos;
    std::printf("listening on %s%s%s:%u\n", v6 ? "[" : "", o.host.c_str(), v6 ? "]" : "", unsigned(server.Port()));
    std::fflush(stdout);
    int sig = 0;
    sigwait(&set, &sig);
    server.Stop();
    return 0;
}
