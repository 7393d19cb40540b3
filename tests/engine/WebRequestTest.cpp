/*
 * Tests HTTP requests against a local test server: normal answers, failures, header checks, an
 * abort, and the loading of the library underneath. SendWebRequest only starts a transfer, and its
 * end is delivered through the main-thread queue. A test therefore has to pump that queue with
 * PumpUntilDone before it reads a result, a status code or a response header.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/Error.h"
#include "engine/runtime/MainThread.h"
#include "engine/web/CurlLibrary.h"
#include "engine/web/WebRequest.h"
#include "support/TestHttpServer.h"

using namespace vantor;
using namespace vantor::engine;

namespace {

// Socket I/O finishes on another thread: pump the main-thread queue until done, bounded.
bool PumpUntilDone(WebRequest& r) {
    // The limit turns a completion that never arrives into a failed test after 20 seconds instead
    // of a hang.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!r.isDone() && std::chrono::steady_clock::now() < deadline) {
        MainThread::Drain();
        std::this_thread::yield();
    }
    return r.isDone();
}

}  // namespace

TEST(WebRequest, GetHeadAndErrorsCompleteOnTheMainThread) {
    testhttp::TestHttpServer server;
    std::string body(100000, 'x');
    server.SetContent(body, "\"e1\"");

    auto get = WebRequest::Get(server.Url());
    auto buf = std::make_shared<DownloadHandlerBuffer>();
    get->SetDownloadHandler(buf);
    get->SetRequestHeader("X-Test", "1");
    auto op = get->SendWebRequest();
    // Sending twice gives back the running operation and does not start a second one.
    EXPECT_EQ(get->SendWebRequest(), op);
    ASSERT_TRUE(PumpUntilDone(*get));
    EXPECT_EQ(get->result(), WebRequest::Result::Success);
    EXPECT_EQ(get->responseCode(), 200);
    EXPECT_EQ(buf->data().size(), body.size());
    EXPECT_EQ(get->GetResponseHeader("etag"), "\"e1\"");
    EXPECT_FLOAT_EQ(get->downloadProgress(), 1.0f);
    // The header was set as X-Test and is found as x-test, since header names ignore case.
    EXPECT_EQ(server.requests().back().Header("x-test"), "1");

    auto head = WebRequest::Head(server.Url());
    head->SendWebRequest();
    ASSERT_TRUE(PumpUntilDone(*head));
    // A HEAD answer has no body, but its Content-Length still tells the size a GET would deliver.
    EXPECT_EQ(head->GetResponseHeader("Content-Length"), "100000");

    auto missing = WebRequest::Get(server.Url("/nope"));
    missing->SendWebRequest();
    ASSERT_TRUE(PumpUntilDone(*missing));
    // A 404 is a complete answer from a reachable server, so it counts as ProtocolError with a
    // readable status, unlike the refused connection below.
    EXPECT_EQ(missing->result(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_FALSE(missing->error().empty());

    // Nothing listens on port 1.
    auto refused = WebRequest::Get("http://127.0.0.1:1/");
    refused->SendWebRequest();
    ASSERT_TRUE(PumpUntilDone(*refused));
    EXPECT_EQ(refused->result(), WebRequest::Result::ConnectionError);
}

TEST(WebRequest, RefusesHeaderInjectionAndLateHeaders) {
    auto r = WebRequest::Get("http://127.0.0.1:1/");
    // The line break would end this header and turn the rest of the value into a second one. The
    // colon in the next name would likewise move the border between name and value.
    EXPECT_THROW(r->SetRequestHeader("X", "a\r\nEvil: 1"), ArgumentError);
    EXPECT_THROW(r->SetRequestHeader("Bad:Name", "v"), ArgumentError);
    r->SendWebRequest();
    EXPECT_THROW(r->SetRequestHeader("X", "late"), InvalidOperationError);
    // The outcome does not matter here; the request is run to its end so that it does not finish
    // during a later test.
    PumpUntilDone(*r);
}

TEST(WebRequest, AbortEndsATransferThatIsStuck) {
    testhttp::TestHttpServer server;
    server.SetContent(std::string(1000, 'y'), "\"e\"");
    server.cutAfter = [] { return 10L; };  // the body stops short; curl would wait for the rest
    auto r = WebRequest::Get(server.Url());
    r->SendWebRequest();
    r->Abort();
    ASSERT_TRUE(PumpUntilDone(*r));
    EXPECT_NE(r->result(), WebRequest::Result::Success);
}

// libcurl is opened on the first request; a machine without it gets an error naming the library
// (and a library lacking a function, one naming both), never a crash at the first call.
TEST(WebRequest, AMissingHttpLibraryIsNamedInTheError) {
    // Runs open and returns the text of its LibraryError. Without an error it returns a text that
    // none of the searches below match, so the test fails and prints it. Other exception types
    // pass through and fail the test as well.
    auto message = [](auto&& open) {
        try {
            open();
        } catch (const LibraryError& e) {
            return std::string(e.what());
        }
        return std::string("(no error)");
    };
    std::string missing = message([] { CurlLibrary curl("libvantor-no-such-curl.so.4"); });
    EXPECT_NE(missing.find("HTTP requests need the shared library libvantor-no-such-curl.so.4"), std::string::npos)
        << missing;

    // This library does open, so the error has to come from the symbol lookup.
    std::string symbol = message([] { SharedLibrary("libc.so.6", "Tests").Symbol("vantor_no_such_function"); });
    EXPECT_NE(symbol.find("vantor_no_such_function from libc.so.6"), std::string::npos) << symbol;

    // The real one binds every function the worker calls.
    CurlLibrary curl;
    EXPECT_NE(curl.easy_init, nullptr);
    EXPECT_NE(curl.multi_wakeup, nullptr);
}
