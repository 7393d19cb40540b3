/*
 * Runs the built dev server as a child process and judges it from outside: by what it prints, by
 * its exit status and by one message echoed over a real socket. The first test drives the
 * fixture's client link and its list of received messages; the other two start the program with
 * arguments that make it end by itself.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

#include "net/NetLinkFixture.h"

namespace vantor::net::testing {
namespace {

// The executable itself: it announces its port, serves a link, and ends on SIGTERM.
TEST_F(NetLinkFixture, DevServerExecutableAnnouncesItsPortAndEchoes) {
    const std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor-devserver";
    // The shell prints its own pid and then execs the server, which keeps that pid, so the first
    // line read is the process to signal; popen gives no pid. Port 0 lets the system choose a free
    // port.
    const std::string cmd = "sh -c 'echo $$; exec \"" + exe +
                            "\" --listen 127.0.0.1:0 --max-queue 65536 --max-resend 1048576 --full-timeout 0 "
                            "--idle-timeout 5000 --quiet'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int pid = 0;
    unsigned port = 0;
    char host[64] = {};
    ASSERT_EQ(std::fscanf(p, "%d\n", &pid), 1);
    ASSERT_EQ(std::fscanf(p, "listening on %63[^:]:%u", host, &port), 2);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_NE(port, 0u);
    auto link = NetManager::Instance().Connect("127.0.0.1", uint16_t(port));
    ASSERT_TRUE(PumpUntil([&] { return link->IsConnected(); }));
    ASSERT_TRUE(SendMessage(*link, 3, 33, "over the process boundary"));
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].payload, "over the process boundary");
    // The signal has to come before pclose, which waits for the child to end. A result of 0 means
    // a normal exit with status 0; death by the signal itself would give another value.
    kill(pid, SIGTERM);
    EXPECT_EQ(pclose(p), 0);
}

// Limits out of range are usage errors, before anything listens.
TEST(DevServerExecutable, RefusesLimitsOutOfRange) {
    const std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor-devserver";
    for (const char* args : {"--max-queue 0", "--max-queue 12x", "--max-resend 1048577", "--max-resend 0",
                             "--full-timeout -1", "--idle-timeout", "--idle-timeout 1e3"}) {
        SCOPED_TRACE(args);
        const int status = std::system(("\"" + exe + "\" " + args + " >/dev/null 2>&1").c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
    }
}

// --help and --version exit 0 and name the project's version, as the client and the packer do.
TEST(DevServerExecutable, HelpAndVersionNameTheProjectVersion) {
    const std::string exe = std::string(VANTOR_BINARY_DIR) + "/src/main/vantor-devserver";
    auto run = [&](const char* args, std::string& out) {
        FILE* p = popen(("\"" + exe + "\" " + args + " 2>&1").c_str(), "r");
        if (!p) return -1;
        char buf[4096];
        out.clear();
        // Output is read to its end before pclose, so the child cannot be cut off while still
        // writing.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        const int status = pclose(p);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::string out;
    ASSERT_EQ(run("--version", out), 0);
    EXPECT_EQ(out, "vantor-devserver " VANTOR_VERSION "\n");
    ASSERT_EQ(run("--help", out), 0);
    EXPECT_EQ(out.substr(0, out.find('\n')),
              "vantor-devserver " VANTOR_VERSION ": the loopback game server of the Vantor client");
    EXPECT_NE(out.find("\n  --version "), std::string::npos) << out;
}

}  // namespace
}  // namespace vantor::net::testing
