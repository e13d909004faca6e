// HTTP requests against a loopback server: URI building and encoding,
// signatures, refused input, answers cut short, the time-out over the whole
// exchange, synchronous and asynchronous sends with their completion on the
// main thread.
#include "Core/network/HttpRequest.h"

#include "Core/GameEngine.h"
#include "Core/files/MD5.h"
#include "LoopbackHttpServer.h"
#include "NetTestUtil.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace Orvo;
using nettest::cLoopbackHttpServer;
using nettest::sHttpAnswer;
using nettest::sHttpRequestSeen;

namespace {

// Log texts that the asynchronous test counts. A refused setURL, setField, setBody, send or
// sendAsync logs the first, a refused addParam or addSignature the second, so a changed message
// shows up there as a wrong count.
const char* const kInProgress = "Cannot set while request is in progress";
const char* const kParamInProgress = "Cannot add param while request is in progress";

// Waits (bounded) for a request's answer without running the main-thread queue.
void waitUntilDone(const cHttpRequest* r) {
    // A steady clock, so a change of the system time can neither stretch nor cut the wait. After
    // three seconds it returns without reporting anything, and the caller's own checks must notice
    // that the answer is missing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (r->getState() != cHttpRequest::eState::Done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// What the handlers of the asynchronous tests saw, on the main thread only.
struct sSeen {
    int calls = 0;
    int status = 0;
    std::string body;
    // Keeps -1 until a handler has stored the state it found.
    int state = -1;
    // A default-made id names no running thread, so the comparison with the main thread's id fails
    // if no handler ran.
    std::thread::id thread;
};

// Its address goes into the delegate, so a recorder must live until the request has completed. The
// tests declare it in the test body and pump until the handler has run.
struct cDoneRecorder {
    sSeen seen;
    void onDone(cHttpRequest* r) {
        ++seen.calls;
        seen.status = r->getResponseStatus();
        // Copied, because the request is deleted after its completion and the test reads the body
        // later. The explicit size keeps zero bytes in the body.
        seen.body.assign(r->getResponseBody(), r->getResponseBodySize());
        seen.state = r->getState();
        seen.thread = std::this_thread::get_id();
    }
    cHttpRequest::DoneDelegate delegate() { return cHttpRequest::DoneDelegate(this, &cDoneRecorder::onDone); }
};

// Gives each asynchronous test a fresh engine, which sendAsync needs: without one it refuses, as
// the last test checks. Tests that only build, refuse or send synchronously use plain TEST.
class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override { engine = new cGameEngine(0); }
    // Runs after the locals of the test body are destroyed, so the engine outlives the server and
    // the recorder of its test.
    void TearDown() override { delete engine; }
    cGameEngine* engine = nullptr;
};

}  // namespace

// Builds URIs without any network. Each case takes a fresh request, sets the base and adds the
// parameters in order. The address and port have no part in the result.
TEST(HttpRequestURI, ParametersArePercentEncoded) {
    struct Case {
        const char* base;
        std::vector<std::pair<std::string, std::string>> params;
        std::string uri;
    };
    // Long enough that a fixed buffer of a common size, such as 1024 or 2048 bytes, would show as
    // a shortened URI.
    const std::string longValue(3000, 'v');
    // An empty base becomes "/", and a base without a leading slash gets one. Encoding goes byte
    // by byte with upper-case hex digits: the two bytes C3 A9 become "%C3%A9", while "-._~" stay.
    // "50%+/" becomes "50%25%2B%2F", so a percent sign in the input is encoded as well and decodes
    // back to itself. An empty name with an empty value still yields "?=".
    const Case cases[] = {
        {"/get", {{"q", "a b"}, {"n", "1"}}, "/get?q=a%20b&n=1"},
        {"/get", {}, "/get"},
        {"", {}, "/"},
        {"data.opk", {}, "/data.opk"},
        {"/my file", {{"a", "1"}}, "/my%20file?a=1"},
        {"/x", {{"a", "1&b=2"}}, "/x?a=1%26b%3D2"},
        {"/x", {{"a", "v#frag"}, {"b", "w?c=d"}}, "/x?a=v%23frag&b=w%3Fc%3Dd"},
        {"/x", {{"a", "x\r\nX-Injected: 1"}}, "/x?a=x%0D%0AX-Injected%3A%201"},
        {"/x", {{"my name", "50%+/"}}, "/x?my%20name=50%25%2B%2F"},
        {"/x", {{"u", "\xC3\xA9-._~"}}, "/x?u=%C3%A9-._~"},
        {"/x", {{"", ""}}, "/x?="},
        {"/x", {{"long", longValue}}, "/x?long=" + longValue},  // never cut
    };
    for (const Case& c : cases) {
        cHttpRequest r;
        ASSERT_TRUE(r.setURL("127.0.0.1", c.base, 80, eHttpRequestMethod::Get));
        for (const auto& p : c.params) ASSERT_TRUE(r.addParam(p.first.c_str(), p.second.c_str()));
        EXPECT_EQ(r.buildURI(), c.uri) << c.base;
    }
}

TEST(HttpRequestURI, NoByteOfANameOrValueReachesTheRequestLineRaw) {
    // Every byte value, alone and amid text: the URI keeps to printable ASCII
    // without blanks, and only unreserved characters stay as they are.
    for (int c = 1; c < 256; ++c) {
        const std::string piece = std::string("a") + static_cast<char>(c) + "b";
        // No setURL here: the base is then "/", which puts the query's question mark at index 1.
        cHttpRequest r;
        r.addParam(piece.c_str(), piece.c_str());
        const std::string uri = r.buildURI();
        for (char u : uri) {
            const unsigned char b = static_cast<unsigned char>(u);
            // Excludes the blank (0x20), the control characters below it, DEL (0x7F) and
            // everything above. The unsigned copy makes a byte such as 0xC3 compare as 195 and not
            // as a negative number.
            ASSERT_TRUE(b > 0x20 && b < 0x7F) << c;
        }
        EXPECT_EQ(uri.find('&'), std::string::npos) << c;
        EXPECT_EQ(uri.find('#'), std::string::npos) << c;
        EXPECT_EQ(uri.find('?', 2), std::string::npos) << c;  // only the one after "/"
        // The one left is the separator between name and value. For c = 61, the equals sign
        // itself, both copies must have become "%3D", or the count would be 3.
        EXPECT_EQ(std::count(uri.begin(), uri.end(), '='), 1) << c;
    }
}

// Adding a name twice keeps both entries, and a lookup returns the earlier one. An unknown name
// and a null name both give null, so callers must check before using the text.
TEST(HttpRequestURI, GetParamFindsTheFirstOfAName) {
    cHttpRequest r;
    r.addParam("a", "1");
    r.addParam("b", "2");
    r.addParam("a", "3");
    EXPECT_STREQ(r.getParam("a"), "1");
    EXPECT_STREQ(r.getParam("b"), "2");
    EXPECT_EQ(r.getParam("c"), nullptr);
    EXPECT_EQ(r.getParam(nullptr), nullptr);
}

// The signature is an MD5 stored as the parameter "sgn". It is taken when addSignature is called,
// so the parameters and the body are set before it in each block.
TEST(HttpRequestSignature, CoversValuesKeyAndTheBodyTail) {
    {
        // No parameters and no body: the MD5 of the key alone.
        cHttpRequest r;
        ASSERT_TRUE(r.addSignature("secret"));
        EXPECT_STREQ(r.getParam("sgn"), md5("secret").c_str());
        EXPECT_EQ(r.buildURI(), "/?sgn=" + md5("secret"));
    }
    {
        // Values only, in order, then the key, then the last 64 body bytes.
        std::string body;
        // 100 bytes, so the covered tail starts at index 100 - 64 = 36. Byte 36 is 'A' + 36 % 26,
        // the letter K. Hashing the whole body or its first 64 bytes would give another digest.
        for (int i = 0; i < 100; ++i) body += static_cast<char>('A' + i % 26);
        cHttpRequest r;
        r.addParam("x", "12");
        r.addParam("y", "a b");
        ASSERT_TRUE(r.setBody(body.data(), static_cast<unsigned>(body.size())));
        ASSERT_TRUE(r.addSignature("K"));
        // The hashed text opens with the values "12" and "a b", run together without names or
        // separators, then the key "K". The blank goes in as it is, not as "%20": the hash covers
        // the values before encoding.
        EXPECT_STREQ(r.getParam("sgn"), md5("12a bK" + body.substr(36)).c_str());
    }
    {
        // A body shorter than 64 bytes is covered whole; binary bytes count.
        const char body[] = {'b', 0, 'd'};
        cHttpRequest r;
        r.addParam("v", "1");
        r.setBody(body, 3);
        r.addSignature("k");
        // The length 3 is given on this side too. Built from the bare pointer, the string would
        // stop at the zero byte and lose the 'd'.
        EXPECT_STREQ(r.getParam("sgn"), md5(std::string("1k") + std::string(body, 3)).c_str());
        EXPECT_EQ(std::string(r.getParam("sgn")).size(), cHttpRequest::kSignatureLength);
    }
}

// Each refused call returns false and logs one line, while the two accepted calls log none.
// Whoever adds a case here must adjust the total at the end.
TEST(HttpRequestInput, TextThatWouldBreakTheRequestIsRefused) {
    testsupport::LogCapture log;
    cHttpRequest r;
    EXPECT_FALSE(r.setField("X-A", "v\r\nX-Injected: 1"));
    EXPECT_FALSE(r.setField("X-A\r\nX-B", "v"));
    EXPECT_FALSE(r.setField("X:A", "v"));
    EXPECT_FALSE(r.setField("X A", "v"));
    EXPECT_FALSE(r.setField("", "v"));
    EXPECT_FALSE(r.setField(nullptr, "v"));
    // A tab is the control character that a field value may contain, unlike the line breaks
    // refused above.
    EXPECT_TRUE(r.setField("X-Tab", "a\tb"));
    EXPECT_FALSE(r.setURL("127.0.0.1", "/a\r\nX-Injected: 1", 80, eHttpRequestMethod::Get));
    EXPECT_FALSE(r.setURL("bad host", "/", 80, eHttpRequestMethod::Get));
    EXPECT_FALSE(r.setURL(nullptr, "/", 80, eHttpRequestMethod::Get));
    // Ports end at 65535, whether they come as the argument or, as in the next case, behind the
    // host.
    EXPECT_FALSE(r.setURL("127.0.0.1", "/", 70000, eHttpRequestMethod::Get));
    EXPECT_FALSE(r.setURL("127.0.0.1:99999", "/", 0, eHttpRequestMethod::Get));
    // A colon announces a port, so nothing after it is an error and not a request for the default
    // port.
    EXPECT_FALSE(r.setURL("127.0.0.1:", "/", 0, eHttpRequestMethod::Get));
    EXPECT_FALSE(r.setBody(nullptr, 4));
    // Null is accepted only with size 0, which stands for an empty body. With size 4, as above,
    // there would be nothing to read the bytes from.
    EXPECT_TRUE(r.setBody(nullptr, 0));
    // Six refused setField calls, six refused setURL calls and one refused setBody make 13.
    EXPECT_EQ(log.count("cHttpRequest: "), 13u) << log.dump();
}

TEST(HttpRequestSync, GetWithParametersAndFields) {
    // Runs on the server's thread. It echoes the URI as the server read it, so the test sees the
    // encoded form come back through the answer as well.
    cLoopbackHttpServer server([](const sHttpRequestSeen& req) {
        sHttpAnswer a;
        a.body = "seen " + req.uri;
        a.fields.push_back({"X-Answer", "yes"});
        return a;
    });
    ASSERT_TRUE(server.ok());
    cHttpRequest r;
    ASSERT_TRUE(r.setURL("127.0.0.1", "/get", server.port(), eHttpRequestMethod::Get));
    r.addParam("q", "a b");
    r.addParam("n", "1");
    // Sent raw, this value would end the request line and add a field of its own, then start a
    // second parameter and a fragment. The check for "x-injected" below proves that it stayed one
    // value.
    r.addParam("evil", "x\r\nX-Injected: 1&z=2#f");
    ASSERT_TRUE(r.setField("X-Test", "42"));
    EXPECT_EQ(r.getState(), cHttpRequest::eState::Idle);
    // Before the first send there is no answer: status 0 and a null body, not an empty one.
    EXPECT_EQ(r.getResponseStatus(), 0);
    EXPECT_EQ(r.getResponseBody(), nullptr);
    ASSERT_TRUE(r.send(2.0f));
    EXPECT_EQ(r.getState(), cHttpRequest::eState::Done);
    EXPECT_EQ(r.getResponseStatus(), 200);
    const std::string uri = "/get?q=a%20b&n=1&evil=x%0D%0AX-Injected%3A%201%26z%3D2%23f";
    EXPECT_EQ(std::string(r.getResponseBody(), r.getResponseBodySize()), "seen " + uri);

    const std::vector<sHttpRequestSeen> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].uri, uri);
    EXPECT_EQ(seen[0].field("x-test"), "42");
    EXPECT_FALSE(seen[0].hasField("x-injected"));
    // The host alone, although the server listens on a port other than 80.
    EXPECT_EQ(seen[0].field("host"), "127.0.0.1");
    // The request on the wire is the one SFML's HTTP client sends.
    EXPECT_EQ(seen[0].version, "HTTP/1.0");
    // Compared line by line and in order, so an additional, missing or renamed field fails. SFML
    // lower-cases the names and keeps them sorted, which is why "X-Test" arrives as "x-test" and
    // comes last.
    const std::vector<std::string> lines = {"content-length: 0", "from: user@sfml-dev.org", "host: 127.0.0.1",
                                            "user-agent: libsfml-network/2.x", "x-test: 42"};
    EXPECT_EQ(seen[0].rawFieldLines, lines);

    // A request can be sent again from Done.
    ASSERT_TRUE(r.send(2.0f));
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST(HttpRequestSync, PostCarriesTheBodyAndThePortMayComeWithTheHost) {
    cLoopbackHttpServer server([](const sHttpRequestSeen& req) {
        sHttpAnswer a;
        a.body = req.body;
        // Reversed, so the answer differs from what was sent, and a client that handed back its
        // own request body would fail.
        std::reverse(a.body.begin(), a.body.end());
        return a;
    });
    ASSERT_TRUE(server.ok());
    // Far more than one 4096-byte read of the server, so the body must survive being split on its
    // way.
    std::string body(100000, '\0');
    // Since 7 is odd, the values run through all 256 bytes before they repeat, zero and line
    // breaks included.
    for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    cHttpRequest r;
    // Port 0 leaves the choice to the port written behind the host. The scheme in front is taken
    // off the host.
    ASSERT_TRUE(r.setURL(("http://" + server.hostAndPort()).c_str(), "/post", 0, eHttpRequestMethod::Post));
    ASSERT_TRUE(r.setBody(body.data(), static_cast<unsigned>(body.size())));
    ASSERT_TRUE(r.send(2.0f));
    ASSERT_EQ(r.getResponseStatus(), 200);
    std::string expected(body.rbegin(), body.rend());
    ASSERT_EQ(r.getResponseBodySize(), expected.size());
    // Compared as a bool, so a mismatch does not print two texts of 100000 bytes.
    EXPECT_TRUE(std::string(r.getResponseBody(), r.getResponseBodySize()) == expected);
    const std::vector<sHttpRequestSeen> seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].field("content-length"), std::to_string(body.size()));
    // The test sets no such field: it is added to the POST by the client side.
    EXPECT_EQ(seen[0].field("content-type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE(seen[0].body == body);
}

// send returns true in all three cases, because true means that the exchange ran to its end.
// Whether it succeeded is told by the status alone: the server's own code, or 1000 and 1001, with
// which SFML marks an unusable answer and a failed connection.
TEST(HttpRequestSync, FailuresCompleteWithTheClientsStatus) {
    cLoopbackHttpServer server([](const sHttpRequestSeen& req) {
        sHttpAnswer a;
        if (req.uri == "/missing") {
            a.status = 404;
            a.reason = "Not Found";
            a.body = "nope";
        } else {
            a.closeWithoutAnswer = true;
        }
        return a;
    });
    ASSERT_TRUE(server.ok());
    struct Case {
        std::string host;
        int port;
        const char* uri;
        int status;
    };
    const Case cases[] = {
        {"127.0.0.1", server.port(), "/missing", 404},
        {"127.0.0.1", server.port(), "/hangup", 1000},                // invalid response
        {"127.0.0.1", cLoopbackHttpServer::closedPort(), "/", 1001},  // connection failed
    };
    for (const Case& c : cases) {
        cHttpRequest r;
        ASSERT_TRUE(r.setURL(c.host.c_str(), c.uri, c.port, eHttpRequestMethod::Get));
        ASSERT_TRUE(r.send(1.0f));
        EXPECT_EQ(r.getState(), cHttpRequest::eState::Done);
        EXPECT_EQ(r.getResponseStatus(), c.status) << c.uri;
    }
}

// Answers framed by Content-Length or by chunks are complete only when all of
// their body is in; one cut short is a failure with no body, never a 200.
TEST(HttpRequestSync, AnAnswerCutShortIsAFailure) {
    struct Case {
        const char* what;
        std::string raw;
        // With true the server leaves the connection open after the raw bytes, so the client can
        // find the end only from the length, the chunks or the status.
        bool keepOpen;
        int status;
        std::string body;
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Chunk sizes stand on their own line before the data. In "5;x=1" the part after the semicolon
    // is skipped, then "hello" and " world" join to 11 bytes, and the 0 chunk with its trailer
    // ends the body. In "2\r\nhello" the line must end after "he", but "llo" follows, so the whole
    // answer fails. The 404 with 4 of 9 promised bytes gives 1000 too: a cut answer loses even its
    // status.
    const Case cases[] = {
        {"cut before its length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, 1000, ""},
        {"cut before the last chunk", chunked + "5\r\nhello\r\n", false, 1000, ""},
        {"cut inside a chunk", chunked + "5\r\nhel", false, 1000, ""},
        {"cut inside the trailer", chunked + "5\r\nhello\r\n0\r\nX-T: 1\r\n", false, 1000, ""},
        {"cut inside the head", "HTTP/1.0 200 OK\r\nContent-Le", false, 1000, ""},
        {"no HTTP answer", "hello\r\n\r\n", false, 1000, ""},
        {"a length that is no number", "HTTP/1.0 200 OK\r\nContent-Length: 1x\r\n\r\nabc", false, 1000, ""},
        {"a chunk size that is no number", chunked + "zz\r\nhello\r\n0\r\n\r\n", false, 1000, ""},
        {"a chunk longer than its size", chunked + "2\r\nhello\r\n0\r\n\r\n", false, 1000, ""},
        {"an error status cut short", "HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnope", false, 1000, ""},
        // Complete answers; those on a connection the server keeps open end
        // with their body, not with the time-out.
        {"chunks with extensions and a trailer", chunked + "5;x=1\r\nhello\r\n6\r\n world\r\n0\r\nX-T: 1\r\n\r\n",
         true, 200, "hello world"},
        {"chunks win over a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n"
                                     "3\r\nabc\r\n0\r\n\r\n",
         true, 200, "abc"},
        {"a length, the connection kept open", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", true, 200, "abc"},
        {"bytes past the length", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nabc", true, 200, "ab"},
        {"no body with 204", "HTTP/1.1 204 No Content\r\n\r\n", true, 204, ""},
        {"no length: the body runs to the close", "HTTP/1.0 200 OK\r\n\r\nto the end", false, 200, "to the end"},
        {"bare line feeds, lower-case field names", "HTTP/1.0 200 OK\ncontent-length: 2\n\nok", false, 200, "ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds the case by reference, which is fine because the server is destroyed at the end of
        // each round, before the case goes away.
        cLoopbackHttpServer server([&c](const sHttpRequestSeen&) {
            sHttpAnswer a;
            a.raw = c.raw;
            a.keepOpen = c.keepOpen;
            return a;
        });
        ASSERT_TRUE(server.ok());
        cHttpRequest r;
        ASSERT_TRUE(r.setURL("127.0.0.1", "/cut", server.port(), eHttpRequestMethod::Get));
        // Long on purpose: a client that waited for the close on a kept-open connection would run
        // into the time-out and report a failure status instead of the expected one.
        ASSERT_TRUE(r.send(30.0f));
        EXPECT_EQ(r.getState(), cHttpRequest::eState::Done);
        EXPECT_EQ(r.getResponseStatus(), c.status);
        EXPECT_EQ(std::string(r.getResponseBody(), r.getResponseBodySize()), c.body);
    }
}

// The time-out bounds the whole exchange: a server that accepts and then says
// nothing, or never finishes its answer, ends the request with the failure status.
TEST(HttpRequestSync, TheTimeOutBoundsTheWholeExchange) {
    struct Case {
        const char* what;
        sHttpAnswer answer;
    };
    sHttpAnswer silent;
    silent.silent = true;
    sHttpAnswer trickle;  // a byte every 20 ms, each within any per-read time-out
    // Promises 100000 bytes. At one byte every 20 ms that takes about 2000 seconds, so only the
    // limit on the whole exchange can end it.
    trickle.raw = "HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\nx";
    trickle.keepOpen = true;
    trickle.trickleMs = 20;
    sHttpAnswer endlessHead;
    // Has no blank line, so the client is still reading the head when time runs out. The server
    // goes on repeating the last byte, the 'x'.
    endlessHead.raw = "HTTP/1.0 200 OK\r\nX-Long: x";
    endlessHead.keepOpen = true;
    endlessHead.trickleMs = 20;
    const Case cases[] = {{"silent", silent}, {"a body that never ends", trickle}, {"a head that never ends", endlessHead}};
    constexpr float timeout = 0.3f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cLoopbackHttpServer server([&c](const sHttpRequestSeen&) { return c.answer; });
        ASSERT_TRUE(server.ok());
        cHttpRequest r;
        ASSERT_TRUE(r.setURL("127.0.0.1", "/quiet", server.port(), eHttpRequestMethod::Get));
        const auto start = std::chrono::steady_clock::now();
        // On its own thread, so a send that never ends fails here instead of hanging the test.
        auto sent = std::async(std::launch::async, [&r, timeout] { return r.send(timeout); });
        // A hundred times the time-out, which leaves room for a slow or busy machine.
        ASSERT_EQ(sent.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(sent.get());
        // At least 0.27 seconds must have passed. This tells a real time-out from a connection
        // that failed at once, which gives the same status, and the tenth taken off allows for
        // coarse timers.
        EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), timeout * 0.9);
        EXPECT_EQ(r.getResponseStatus(), cHttpRequest::kStatusConnectionFailed);
        // The part of the body that did arrive is dropped, as with an answer cut short.
        EXPECT_EQ(r.getResponseBodySize(), 0u);
        EXPECT_EQ(server.requestCount(), 1u);  // the request itself went out
    }
}

TEST(HttpRequestSync, HttpsIsRefusedRatherThanSentInTheClear) {
    cLoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    testsupport::LogCapture log;
    cHttpRequest r;
    // setURL accepts the scheme; the refusal comes with send. Upper case shows that the scheme is
    // recognised in any spelling, and not mistaken for part of a host name.
    ASSERT_TRUE(r.setURL("HTTPS://127.0.0.1", "/secret", server.port(), eHttpRequestMethod::Get));
    ASSERT_TRUE(r.send(2.0f));
    EXPECT_EQ(r.getResponseStatus(), cHttpRequest::kStatusConnectionFailed);
    // The status alone could also come from a failed connection. The server's count shows that no
    // request arrived, not even an unencrypted one.
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_TRUE(log.contains("cHttpRequest: HTTPS is not supported")) << log.dump();
    // The scheme of plain HTTP is read in any case.
    ASSERT_TRUE(r.setURL(("HTTP://" + server.hostAndPort()).c_str(), "/plain", 0, eHttpRequestMethod::Get));
    ASSERT_TRUE(r.send(2.0f));
    EXPECT_EQ(r.getResponseStatus(), 200);
    // A server made without a handler answers with the request's URI as the body.
    EXPECT_EQ(std::string(r.getResponseBody(), r.getResponseBodySize()), "/plain");
}

TEST_F(HttpRequestTest, AnAsyncSendToASilentServerCompletesWithTheFailureStatus) {
    cLoopbackHttpServer server([](const sHttpRequestSeen&) {
        sHttpAnswer a;
        a.silent = true;
        return a;
    });
    ASSERT_TRUE(server.ok());
    cDoneRecorder done;
    // On the heap and not deleted here: once sendAsync has returned true, the request belongs to
    // its completion. The same holds for the other tests that send this way.
    cHttpRequest* r = new cHttpRequest();
    ASSERT_TRUE(r->setURL("127.0.0.1", "/quiet", server.port(), eHttpRequestMethod::Get));
    ASSERT_TRUE(r->sendAsync(done.delegate(), 0.2f));
    // The handler is called from the main-thread queue, so the test has to keep pumping; merely
    // sleeping would never complete the request.
    ASSERT_TRUE(nettest::pumpUntil([&] { return done.seen.calls > 0; }, 30000));
    EXPECT_EQ(done.seen.status, cHttpRequest::kStatusConnectionFailed);
    EXPECT_EQ(done.seen.body, "");
    nettest::pumpFrames(2);
    // No completion check may be left in the queue once the handler has run, after a failure just
    // as after a success.
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
}

TEST_F(HttpRequestTest, AsyncCompletesOnTheMainThreadAndRefusesChangesMeanwhile) {
    cLoopbackHttpServer server([](const sHttpRequestSeen& req) {
        sHttpAnswer a;
        // Keeps the request in progress long enough for the refusals below to be tried before the
        // answer comes.
        a.delayMs = 150;
        a.body = "done " + req.uri;
        return a;
    });
    ASSERT_TRUE(server.ok());
    testsupport::LogCapture log;
    cDoneRecorder done;
    cHttpRequest* r = new cHttpRequest();
    ASSERT_TRUE(r->setURL("127.0.0.1", "/async", server.port(), eHttpRequestMethod::Get));
    r->addParam("k", "v w");
    ASSERT_TRUE(r->sendAsync(done.delegate(), 2.0f));
    // The one entry is the check that looks for the end of the sending thread's work and then
    // calls the handler.
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 1u);
    EXPECT_EQ(r->getState(), cHttpRequest::eState::InProgress);
    EXPECT_EQ(r->getResponseStatus(), 0);  // the response is the sending thread's until it is done
    EXPECT_EQ(r->getResponseBody(), nullptr);

    // The server holds its answer back: the request is still under way here.
    EXPECT_FALSE(r->setURL("127.0.0.1", "/other", server.port(), eHttpRequestMethod::Post));
    EXPECT_FALSE(r->addParam("x", "1"));
    EXPECT_FALSE(r->addSignature("k"));
    EXPECT_FALSE(r->setField("X-A", "1"));
    EXPECT_FALSE(r->setBody("b", 1));
    EXPECT_FALSE(r->send(1.0f));
    EXPECT_FALSE(r->sendAsync(done.delegate(), 1.0f));
    // From setURL, setField, setBody, send and sendAsync. The other two refusals come from
    // addParam and addSignature, which adds a parameter itself.
    EXPECT_EQ(log.count(kInProgress), 5u) << log.dump();
    EXPECT_EQ(log.count(kParamInProgress), 2u) << log.dump();
    // Still one: the refused sendAsync has not added a second completion check, which would call
    // the handler twice.
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 1u);

    ASSERT_TRUE(nettest::pumpUntil([&] { return done.seen.calls > 0; }));
    EXPECT_EQ(done.seen.calls, 1);
    EXPECT_EQ(done.seen.status, 200);
    // The original path and the single parameter: none of the refused changes has reached the
    // request.
    EXPECT_EQ(done.seen.body, "done /async?k=v%20w");
    EXPECT_EQ(done.seen.state, cHttpRequest::eState::Done);
    EXPECT_EQ(done.seen.thread, std::this_thread::get_id());
    // The request is gone with its completion check.
    nettest::pumpFrames(2);
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
    EXPECT_EQ(done.seen.calls, 1);
    EXPECT_EQ(server.requestCount(), 1u);  // the refused sends sent nothing
}

TEST_F(HttpRequestTest, AsyncWithoutAHandlerSchedulesNothingAndIsDeletedOnTheMainThread) {
    cLoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    cHttpRequest* r = new cHttpRequest();
    ASSERT_TRUE(r->setURL("127.0.0.1", "/fire", server.port(), eHttpRequestMethod::Post));
    // An empty delegate means that nobody waits for the answer. The request still deletes itself,
    // so r must not be used once the queue is pumped.
    ASSERT_TRUE(r->sendAsync(cHttpRequest::DoneDelegate(), 2.0f));
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
    // The server counts a request as soon as it has read it, before it answers. The client may
    // therefore still be busy at this point, and the frames below give it time to finish and be
    // deleted.
    ASSERT_TRUE(nettest::pumpUntil([&] { return server.requestCount() == 1; }));
    // The deletion comes through the main-thread list; the leak checker of the
    // sanitizer build sees a request that was never deleted.
    nettest::pumpFrames(20);
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
}

TEST_F(HttpRequestTest, AHandlerMaySendItsRequestAgain) {
    cLoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    struct cAgain {
        int calls = 0;
        std::vector<std::string> bodies;
        void onDone(cHttpRequest* r) {
            ++calls;
            // Copied before the next send, since during a send the request shows no response body.
            bodies.emplace_back(r->getResponseBody(), r->getResponseBodySize());
            // Without this condition each completion would start another send, and the exchange
            // would never end.
            if (calls == 1) {
                // Allowed in the handler, because the request is in the state Done by then and no
                // longer in progress.
                r->addParam("round", "2");
                EXPECT_TRUE(r->sendAsync(cHttpRequest::DoneDelegate(this, &cAgain::onDone), 2.0f));
                // The second answer may be in before the handler returns: the
                // request still belongs to the second send.
                waitUntilDone(r);
            }
        }
    } again;
    cHttpRequest* r = new cHttpRequest();
    ASSERT_TRUE(r->setURL("127.0.0.1", "/again", server.port(), eHttpRequestMethod::Get));
    ASSERT_TRUE(r->sendAsync(cHttpRequest::DoneDelegate(&again, &cAgain::onDone), 2.0f));
    // The first answer makes calls 1 and starts the second send, whose completion makes it 2. The
    // frames after it would reveal a third call.
    ASSERT_TRUE(nettest::pumpUntil([&] { return again.calls == 2; }));
    nettest::pumpFrames(2);
    EXPECT_EQ(again.calls, 2);
    ASSERT_EQ(again.bodies.size(), 2u);
    EXPECT_EQ(again.bodies[0], "/again");
    EXPECT_EQ(again.bodies[1], "/again?round=2");
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
}

TEST_F(HttpRequestTest, AHandlerMaySendAgainWithoutAHandler) {
    cLoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    struct cOnce {
        int calls = 0;
        void onDone(cHttpRequest* r) {
            ++calls;
            EXPECT_TRUE(r->sendAsync(cHttpRequest::DoneDelegate(), 2.0f));
            // Answered before the handler returns: the second send deletes the
            // request, the first completion must not (the sanitizer build sees a
            // second deletion).
            waitUntilDone(r);
        }
    } once;
    cHttpRequest* r = new cHttpRequest();
    ASSERT_TRUE(r->setURL("127.0.0.1", "/twice", server.port(), eHttpRequestMethod::Get));
    ASSERT_TRUE(r->sendAsync(cHttpRequest::DoneDelegate(&once, &cOnce::onDone), 2.0f));
    // Waits for both signs, because the second send has no handler: only the server can tell that
    // it took place.
    ASSERT_TRUE(nettest::pumpUntil([&] { return once.calls == 1 && server.requestCount() == 2; }));
    nettest::pumpFrames(5);
    EXPECT_EQ(once.calls, 1);
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
}

TEST_F(HttpRequestTest, ManyRequestsOnTheirOwnThreadsEachCompleteOnceOnTheMainThread) {
    cLoopbackHttpServer server([](const sHttpRequestSeen& req) {
        sHttpAnswer a;
        a.body = req.uri;
        return a;
    });
    ASSERT_TRUE(server.ok());
    const int kCount = 24;
    struct cMany {
        // Filled without a lock, since the handlers all run on the main thread. The collected
        // thread ids are there to prove that.
        std::vector<std::string> bodies;
        std::vector<std::thread::id> threads;
        void onDone(cHttpRequest* r) {
            bodies.emplace_back(r->getResponseBody(), r->getResponseBodySize());
            threads.push_back(std::this_thread::get_id());
        }
    } many;
    for (int i = 0; i < kCount; ++i) {
        cHttpRequest* r = new cHttpRequest();
        ASSERT_TRUE(r->setURL("127.0.0.1", "/n", server.port(), eHttpRequestMethod::Get));
        r->addParam("i", std::to_string(i).c_str());
        // Every third one has no handler: it must be deleted on this thread too.
        const cHttpRequest::DoneDelegate handler =
            i % 3 == 2 ? cHttpRequest::DoneDelegate() : cHttpRequest::DoneDelegate(&many, &cMany::onDone);
        ASSERT_TRUE(r->sendAsync(handler, 2.0f));
    }
    // 24 requests less the 8 without a handler leaves 16 completions to expect.
    const size_t withHandler = static_cast<size_t>(kCount - kCount / 3);
    ASSERT_TRUE(nettest::pumpUntil([&] { return many.bodies.size() == withHandler; }, 10000));
    // The requests without a handler add no body, so their arrival is checked at the server, where
    // all 24 must show up.
    ASSERT_TRUE(nettest::pumpUntil([&] { return server.requestCount() == static_cast<size_t>(kCount); }));
    nettest::pumpFrames(20);
    EXPECT_EQ(many.bodies.size(), withHandler);
    // Indexed by request number, because the threads may finish in any order.
    std::vector<bool> got(kCount, false);
    for (const std::string& b : many.bodies) {
        ASSERT_EQ(b.compare(0, 5, "/n?i="), 0) << b;
        // The prefix "/n?i=" has five characters, so "/n?i=16" yields 16.
        got[static_cast<size_t>(std::stoi(b.substr(5)))] = true;
    }
    // There are 16 bodies and 16 numbers that must be marked, so a request completed twice would
    // leave another number unmarked and fail here.
    for (int i = 0; i < kCount; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], i % 3 != 2) << i;
    for (const std::thread::id& t : many.threads) EXPECT_EQ(t, std::this_thread::get_id());
    EXPECT_EQ(engine->getFirstQueue().getScheduleCount(), 0u);
}

// The request lives on the stack, which is right only because sendAsync fails: ownership passes
// with success alone. Had it been taken over, it would be deleted a second time.
TEST(HttpRequestAsync, WithoutAnEngineTheRequestStaysTheCallers) {
    testsupport::LogCapture log;
    cHttpRequest r;
    ASSERT_TRUE(r.setURL("127.0.0.1", "/", cLoopbackHttpServer::closedPort(), eHttpRequestMethod::Get));
    EXPECT_FALSE(r.sendAsync(cHttpRequest::DoneDelegate(), 1.0f));
    // A refused send leaves the state as it was, so the caller can still change the request or
    // send it synchronously.
    EXPECT_EQ(r.getState(), cHttpRequest::eState::Idle);
    EXPECT_TRUE(log.contains("no engine")) << log.dump();
}
