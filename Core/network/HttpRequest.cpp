/*
 * Builds an HTTP request from stored host, path, parameters, header fields and body, performs it
 * over a TCP socket and keeps one response. The setters fill the members; send and sendAsync then
 * fix the URI and time-out and reach run, which passes the request text to exchange, where
 * cAnswerReader decides when the answer is complete. mState hands the request between threads:
 * while it is InProgress the sending thread owns the members, and its release store of Done gives
 * them back. After sendAsync the request deletes itself, either from pollFinish after the handler
 * or through a call the worker queues for the main thread.
 */
#include "Core/network/HttpRequest.h"

#include "Core/GameEngine.h"
#include "Core/diagnostics/Logger.h"
#include "Core/files/MD5.h"
#include "Core/loop/EventQueue.h"

#include <SFML/Network/IpAddress.hpp>
#include <SFML/Network/TcpSocket.hpp>
#include <poll.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <system_error>

namespace Orvo {

namespace {

const char* const kInProgress = "Cannot set while request is in progress";
const char* const kParamInProgress = "Cannot add param while request is in progress";

// Shared by setURL and setField, which refuse such bytes because a CR or LF inside a value would
// end its line early and start a new one in the request. Bytes from 0x80 up pass, so UTF-8 text is
// accepted.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The explicit ranges keep the set independent of the C locale, which isalnum would not. Bytes
// from 0x80 up fall outside and get escaped by encode.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The high half of the byte picks the first digit and the low half the second: 0xE9 gives 14 and
// 9, so "%E9". The parameter is unsigned because a negative char would index before the table.
void appendEscaped(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Splits "[scheme://]name[:port][/]" into the name to resolve, the port and
// whether the scheme asks for TLS. False when the port text is not a port.
bool splitHost(const std::string& text, std::string& host, int& port, bool& secure) {
    host = text;
    port = 0;
    secure = false;
    std::string scheme = host.substr(0, 8);
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme.compare(0, 7, "http://") == 0) {
        host.erase(0, 7);
    } else if (scheme == "https://") {
        host.erase(0, 8);
        secure = true;
    }
    if (!host.empty() && host.back() == '/') host.pop_back();
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos) return true;
    const std::string digits = host.substr(colon + 1);
    // Five digits reach at most 99999, so value cannot overflow an int before the range check. A
    // colon with nothing behind it is refused too.
    if (digits.empty() || digits.size() > 5) return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    host.erase(colon);
    port = value;
    return true;
}

// The cast to unsigned char is required: std::tolower has undefined behaviour for a negative char
// value.
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
    return s.substr(b, e - b);
}

// --- the exchange ---

typedef std::chrono::steady_clock Clock;

// The end of the exchange's time-out, or none.
struct sDeadline {
    // end holds a meaningful time just when this is true.
    bool limited = false;
    Clock::time_point end;

    // Zero, negative, infinite and NaN seconds all mean no limit. The clock is a steady one, so
    // setting the system time does not move the deadline.
    explicit sDeadline(float seconds) {
        if (std::isfinite(seconds) && seconds > 0.0f) {
            limited = true;
            end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        }
    }
    // For poll: -1 without a limit, 0 once passed, else the milliseconds left (rounded up).
    int pollMs() const {
        // Rounding up keeps 0 reserved for a passed deadline: with 300 microseconds left, (300 +
        // 999) / 1000 gives 1. Rounding down would report time-outs up to a millisecond early.
        if (!limited) return -1;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now()).count();
        if (left <= 0) return 0;
        const long long ms = (left + 999) / 1000;
        return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
    }
};

// The socket's handle, for waiting on it with poll.
class cExchangeSocket : public sf::TcpSocket {
public:
    // sf::Socket keeps getHandle protected, so a derived class is needed to reach the descriptor.
    int handle() const { return static_cast<int>(getHandle()); }
};

// Waits until the socket is ready for `events` (or has an error to report);
// false when the deadline passed first.
bool waitFor(const cExchangeSocket& socket, short events, const sDeadline& deadline) {
    for (;;) {
        // Computed anew on each round, so a poll interrupted by a signal continues with the time
        // that is left instead of starting the whole wait over. A poll that runs out returns 0 and
        // comes back here, where the deadline check ends the loop.
        const int ms = deadline.pollMs();
        if (ms == 0) return false;
        pollfd p;
        p.fd = socket.handle();
        p.events = events;
        p.revents = 0;
        const int ready = ::poll(&p, 1, ms);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Progress of an answer read so far.
struct eAnswer {
    enum Enum { Incomplete, Complete, Invalid };
};

// Reads an HTTP/1.x answer as its bytes arrive: the status line, the header
// fields, then a body framed by chunks, by Content-Length or by the end of
// the connection.
class cAnswerReader {
public:
    // Takes more bytes; what is known now.
    eAnswer::Enum add(const char* data, size_t size) {
        // Keeps every byte in mIn and parses from there, so the way the network splits the answer
        // does not matter. Once the answer is Complete or Invalid, step returns that stored result
        // and further bytes change nothing.
        mIn.append(data, size);
        return step();
    }
    // The connection ended: only a body that runs to the close is complete then.
    eAnswer::Enum closed() {
        eAnswer::Enum now = step();
        if (now != eAnswer::Incomplete) return now;
        // Without a length or chunks the close is the end marker, so whatever follows the head is
        // the body, possibly nothing. With the other framings an answer still incomplete at this
        // point was cut short and is Invalid, as is a head that never finished.
        if (mHaveHead && mFraming == eFraming::UntilClose) {
            mBody.assign(mIn, mBodyStart, std::string::npos);
            return eAnswer::Complete;
        }
        return eAnswer::Invalid;
    }
    int status() const { return mStatus; }
    std::string& body() { return mBody; }

private:
    struct eFraming {
        enum Enum { None, Length, Chunked, UntilClose };
    };

    // The next line from `pos` without its line break; false when it has not all arrived.
    bool line(size_t& pos, std::string& out) const {
        // pos moves on just when a whole line is present, so a caller can retry from the same
        // place after more bytes arrive. Both CRLF and a bare LF end a line.
        const size_t end = mIn.find('\n', pos);
        if (end == std::string::npos) return false;
        out.assign(mIn, pos, end - pos);
        if (!out.empty() && out.back() == '\r') out.pop_back();
        pos = end + 1;
        return true;
    }

    eAnswer::Enum step() {
        if (mResult != eAnswer::Incomplete) return mResult;
        if (!mHaveHead) {
            const eAnswer::Enum head = readHead();
            // The size limit applies while the head is still unfinished; after that mIn may grow
            // past it with the body.
            if (head == eAnswer::Incomplete && mIn.size() > kMaxHead) return mResult = eAnswer::Invalid;
            if (head != eAnswer::Complete) return mResult = head;
        }
        switch (mFraming) {
            case eFraming::None:
                return mResult = eAnswer::Complete;
            case eFraming::Length:
                // Both sides count from the start of the body. mBodyStart never exceeds the size
                // of mIn, so the subtraction cannot wrap.
                if (mIn.size() - mBodyStart < mLength) return eAnswer::Incomplete;
                mBody.assign(mIn, mBodyStart, static_cast<size_t>(mLength));  // bytes past it are not the answer's
                return mResult = eAnswer::Complete;
            case eFraming::Chunked:
                return mResult = readChunks();
            case eFraming::UntilClose:
                return eAnswer::Incomplete;
        }
        return mResult = eAnswer::Invalid;
    }

    eAnswer::Enum readHead() {
        // Starts from the first byte on each call and sets no member until the blank line is
        // found, so an attempt on a partial head leaves no trace. For "HTTP/1.1 200 OK" the code
        // sits at positions 9 to 11.
        size_t pos = 0;
        std::string text;
        if (!line(pos, text)) return eAnswer::Incomplete;
        // "HTTP/x.y code reason"
        if (text.size() < 12 || lowerCase(text.substr(0, 5)) != "http/" || !std::isdigit(static_cast<unsigned char>(text[5])) ||
            text[6] != '.' || !std::isdigit(static_cast<unsigned char>(text[7])) || text[8] != ' ')
            return eAnswer::Invalid;
        int code = 0;
        for (int i = 9; i < 12; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[static_cast<size_t>(i)]))) return eAnswer::Invalid;
            code = code * 10 + (text[static_cast<size_t>(i)] - '0');
        }
        // Rejects a code of more than three digits: "HTTP/1.1 2000" has a digit at position 12
        // where a blank or the end of the line must be.
        if (text.size() > 12 && text[12] != ' ') return eAnswer::Invalid;
        bool chunked = false, haveLength = false;
        uint64_t length = 0;
        for (;;) {
            if (!line(pos, text)) return eAnswer::Incomplete;
            if (text.empty()) break;
            const size_t colon = text.find(':');
            if (colon == std::string::npos) continue;
            const std::string name = lowerCase(trimmed(text.substr(0, colon)));
            const std::string value = trimmed(text.substr(colon + 1));
            if (name == "transfer-encoding") {
                const std::string codings = lowerCase(value);
                // Chunked has to be the last coding to frame the body, so the end of the value is
                // compared: "gzip, chunked" matches, "chunked, gzip" does not.
                chunked = codings.size() >= 7 && codings.compare(codings.size() - 7, 7, "chunked") == 0;
            } else if (name == "content-length") {
                uint64_t n = 0;
                // Eighteen decimal digits stay below 2^64, so the sum below cannot overflow. A
                // repeated field with the same number is accepted.
                if (value.empty() || value.size() > 18) return eAnswer::Invalid;
                for (char c : value) {
                    if (c < '0' || c > '9') return eAnswer::Invalid;
                    n = n * 10 + static_cast<uint64_t>(c - '0');
                }
                if (haveLength && n != length) return eAnswer::Invalid;  // two lengths that disagree
                haveLength = true;
                length = n;
            }
        }
        mHaveHead = true;
        mStatus = code;
        mBodyStart = pos;
        // The order of these cases is the rule: statuses defined to have no body end at the blank
        // line whatever their fields say, and chunked framing wins over a Content-Length sent with
        // it.
        if ((code >= 100 && code < 200) || code == 204 || code == 304)
            mFraming = eFraming::None;
        else if (chunked)
            mFraming = eFraming::Chunked;
        else if (haveLength)
            mFraming = eFraming::Length;
        else
            mFraming = eFraming::UntilClose;
        mLength = length;
        mChunkPos = pos;
        return eAnswer::Complete;
    }

    // Chunks: a hexadecimal size line (extensions after ';'), the data and a
    // line break; a chunk of size 0 and the trailer lines end the body.
    eAnswer::Enum readChunks() {
        std::string text;
        for (;;) {
            // mChunkPos advances past a chunk just when its size line, data and closing line break
            // have all arrived. A partial chunk is therefore read again from its size line on the
            // next call, and none of its data is appended twice.
            size_t pos = mChunkPos;
            if (mInTrailer) {
                if (!line(pos, text)) return eAnswer::Incomplete;
                mChunkPos = pos;
                if (text.empty()) return eAnswer::Complete;
                continue;
            }
            if (!line(pos, text)) return eAnswer::Incomplete;
            const std::string digits = trimmed(text.substr(0, text.find(';')));
            // Fifteen hexadecimal digits are 60 bits, so size cannot overflow. A line "1A;name=x"
            // is cut at the semicolon and gives 1 * 16 + 10 = 26 bytes.
            if (digits.empty() || digits.size() > 15) return eAnswer::Invalid;
            uint64_t size = 0;
            for (char c : digits) {
                int h;
                if (c >= '0' && c <= '9')
                    h = c - '0';
                else if (c >= 'a' && c <= 'f')
                    h = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    h = c - 'A' + 10;
                else
                    return eAnswer::Invalid;
                size = size * 16 + static_cast<uint64_t>(h);
            }
            if (size == 0) {
                mChunkPos = pos;
                mInTrailer = true;
                continue;
            }
            // Compares by subtraction because pos + size could wrap for a huge announced size.
            // Past this check the size is known to fit in size_t.
            if (mIn.size() - pos < size) return eAnswer::Incomplete;
            const size_t dataEnd = pos + static_cast<size_t>(size);
            size_t after = dataEnd;
            if (!line(after, text)) return eAnswer::Incomplete;
            if (!text.empty()) return eAnswer::Invalid;  // the data must end where its size says
            mBody.append(mIn, pos, static_cast<size_t>(size));
            mChunkPos = after;
        }
    }

    static constexpr size_t kMaxHead = 64 * 1024;  // a head that never ends is no answer

    std::string mIn;
    std::string mBody;
    eAnswer::Enum mResult = eAnswer::Incomplete;
    bool mHaveHead = false;
    int mStatus = 0;
    size_t mBodyStart = 0;
    eFraming::Enum mFraming = eFraming::UntilClose;
    uint64_t mLength = 0;
    size_t mChunkPos = 0;
    // Set by the chunk of size 0; from then on lines are skipped until an empty one. It has to be
    // a member because the trailer may arrive over several calls.
    bool mInTrailer = false;
};

// One exchange: connect, send the request, read the whole answer, all before the deadline.
cHttpRequest::sResponse exchange(const std::string& host, unsigned short port, const std::string& request,
                                 float timeout) {
    // Returned by each early exit below, so a partly read body never reaches the caller.
    cHttpRequest::sResponse failed;
    failed.status = cHttpRequest::kStatusConnectionFailed;
    const sDeadline deadline(timeout);
    const sf::IpAddress address(host);
    if (address == sf::IpAddress::None) return failed;
    cExchangeSocket socket;
    sf::Time connectTime = sf::Time::Zero;
    if (deadline.limited) {
        const int ms = deadline.pollMs();
        // Resolving the name may have used up the time already. This must be caught here, because
        // SFML takes a connect time of zero as no limit.
        if (ms == 0) return failed;
        connectTime = sf::milliseconds(ms);
    }
    if (socket.connect(address, port ? port : 80, connectTime) != sf::Socket::Done) return failed;
    // From here on send and receive return NotReady instead of blocking, and waitFor does the
    // waiting with the deadline applied. A blocking receive could hang past it on a silent server.
    socket.setBlocking(false);

    size_t sentTotal = 0;
    while (sentTotal < request.size()) {
        std::size_t sent = 0;
        const sf::Socket::Status st = socket.send(request.data() + sentTotal, request.size() - sentTotal, sent);
        // After a Partial send this is how far SFML got, so the next round continues with the
        // first unsent byte and repeats nothing.
        sentTotal += sent;
        if (st == sf::Socket::Done) continue;
        if (st != sf::Socket::Partial && st != sf::Socket::NotReady) return failed;
        if (!waitFor(socket, POLLOUT, deadline)) return failed;
    }

    cAnswerReader answer;
    char buffer[4096];
    for (;;) {
        std::size_t received = 0;
        const sf::Socket::Status st = socket.receive(buffer, sizeof(buffer), received);
        eAnswer::Enum now = eAnswer::Incomplete;
        if (st == sf::Socket::Done) {
            now = answer.add(buffer, received);
        } else if (st == sf::Socket::NotReady) {
            if (!waitFor(socket, POLLIN, deadline)) return failed;
            continue;
        } else {
            now = answer.closed();  // the end of the connection, or an error on it
        }
        // Leads back to receive just after add: closed answers Complete or Invalid, so the end of
        // the connection ends this loop.
        if (now == eAnswer::Incomplete) continue;
        cHttpRequest::sResponse response;
        if (now == eAnswer::Invalid) {
            response.status = cHttpRequest::kStatusInvalidResponse;
        } else {
            response.status = answer.status();
            response.body.swap(answer.body());
        }
        return response;
    }
}

}  // namespace

cHttpRequest::cHttpRequest() {}

cHttpRequest::~cHttpRequest() {
    // Deleting in this state is a caller's error, but the join below still waits for the thread,
    // so it does not go on using freed memory.
    if (getState() == eState::InProgress) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest deleted while its send is in progress");
    }
    // The thread has published its last access (or is about to end): joining
    // costs nothing and leaves no thread running over a freed request.
    if (mThread && mThread->joinable()) mThread->join();
    mThread.reset();
    // The engine may be gone or have another first queue by now, which would leave mQueue
    // dangling. The pointer is compared with the live queue before it is used.
    if (mScheduled && cGameEngine::getSingleton() && &cGameEngine::getSingleton()->getFirstQueue() == mQueue) {
        mQueue->unSchedule(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish));
    }
    mScheduled = false;
}

bool cHttpRequest::refuseWhileInProgress(const char* message) const {
    if (getState() != eState::InProgress) return false;
    cLogger::logInternal(eLogSeverity::CodeError, "%s", message);
    return true;
}

bool cHttpRequest::setURL(const char* host, const char* uri, int port, eHttpRequestMethod::Enum method) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!host || !*host) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: no host");
        return false;
    }
    // The checks all come before the first assignment to a member, so a refused call leaves the
    // earlier URL in place.
    for (const char* p = host; *p; ++p) {
        if (isControl(static_cast<unsigned char>(*p)) || *p == ' ') {
            cLogger::logInternal(eLogSeverity::CodeError,
                                 "cHttpRequest: refused a host with blanks or control characters");
            return false;
        }
    }
    const char* path = uri ? uri : "";
    for (const char* p = path; *p; ++p) {
        if (isControl(static_cast<unsigned char>(*p))) {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused a URI with control characters");
            return false;
        }
    }
    std::string name;
    int hostPort = 0;
    bool secure = false;
    if (!splitHost(host, name, hostPort, secure) || port < 0 || port > 65535) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused the port of %s", host);
        return false;
    }
    mHost = name;
    mSecure = secure;
    // An explicit port wins over the one in the host text: "example.org:8080" with port 0 gives
    // 8080, with port 9000 gives 9000. If neither names one, 0 stays and exchange uses 80.
    mPort = static_cast<unsigned short>(port != 0 ? port : hostPort);
    mBaseURI = path;
    mPost = method != eHttpRequestMethod::Get;
    return true;
}

bool cHttpRequest::addParam(const char* name, const char* value) {
    if (refuseWhileInProgress(kParamInProgress)) return false;
    // Each call adds exactly two entries, with null stored as empty text. The loops that step by
    // two rely on names at even and values at odd positions.
    mParams.emplace_back(name ? name : "");
    mParams.emplace_back(value ? value : "");
    return true;
}

const char* cHttpRequest::getParam(const char* name) const {
    if (!name) return nullptr;
    for (size_t i = 0; i + 1 < mParams.size(); i += 2) {
        if (mParams[i] == name) return mParams[i + 1].c_str();
    }
    return nullptr;
}

bool cHttpRequest::setField(const char* name, const char* value) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!name || !*name) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: a header field needs a name");
        return false;
    }
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isControl(c) || c == ' ' || c == ':') {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused a header field name");
            return false;
        }
    }
    const char* text = value ? value : "";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isControl(c) && c != '\t') {
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: refused the value of header field %s", name);
            return false;
        }
    }
    // The lower-case key makes "Host" and "host" the same entry, so a second call replaces the
    // first. requestText needs this form too, since it looks for caller-set fields by lower-case
    // name.
    mFields[lowerCase(name)] = text;
    return true;
}

bool cHttpRequest::setBody(const char* data, unsigned length) {
    if (refuseWhileInProgress(kInProgress)) return false;
    if (!data && length != 0) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: a body of %u bytes without data", length);
        return false;
    }
    // The length is explicit, so the body may contain zero bytes. The empty literal stands in for
    // null, which std::string must not be given.
    mBody.assign(data ? data : "", length);
    return true;
}

bool cHttpRequest::addSignature(const char* key) {
    if (refuseWhileInProgress(kParamInProgress)) return false;
    MD5 digest;
    // Starts at 1 to hash the values and leave out the names. The digest covers what is present
    // now, so parameters and body must be set before this call; later changes are not reflected in
    // it.
    for (size_t i = 1; i < mParams.size(); i += 2) digest.update(mParams[i].data(), mParams[i].size());
    if (key) digest.update(key, std::strlen(key));
    const std::string& body = mBody;
    // For a body of 100 bytes tail is 64 and bytes 36 to 99 are hashed; a body of 10 bytes is
    // hashed whole.
    const size_t tail = body.size() < kSignedBodyTail ? body.size() : kSignedBodyTail;
    if (tail) digest.update(body.data() + body.size() - tail, tail);
    mParams.emplace_back("sgn");
    mParams.emplace_back(digest.finalize().hexdigest());
    return true;
}

std::string cHttpRequest::encode(const char* text) {
    std::string out;
    if (!text) return out;
    // Works byte by byte, so each byte of a UTF-8 character gets its own escape. "a b&c" becomes
    // "a%20b%26c".
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (isUnreserved(c))
            out += static_cast<char>(c);
        else
            appendEscaped(out, c);
    }
    return out;
}

std::string cHttpRequest::buildURI() const {
    std::string uri;
    // Base "shop" with the parameters id=7 and q="a b" gives "/shop?id=7&q=a%20b". Just the
    // parameters go through encode; the separators are added around them unescaped.
    if (mBaseURI.empty() || mBaseURI[0] != '/') uri = "/";
    // The base path is sent as given but for blanks, which would end the request line.
    for (char c : mBaseURI) {
        if (c == ' ')
            uri += "%20";
        else
            uri += c;
    }
    for (size_t i = 0; i + 1 < mParams.size(); i += 2) {
        uri += i == 0 ? '?' : '&';
        uri += encode(mParams[i].c_str());
        uri += '=';
        uri += encode(mParams[i + 1].c_str());
    }
    return uri;
}

std::string cHttpRequest::requestText() const {
    // The fields SFML's client adds, in its order (sorted names in lower
    // case). The length is always the body's own, so the body is framed
    // as it is sent.
    std::map<std::string, std::string> fields = mFields;
    fields["content-length"] = std::to_string(mBody.size());
    if (mPost && !fields.count("content-type")) fields["content-type"] = "application/x-www-form-urlencoded";
    if (!fields.count("from")) fields["from"] = "user@sfml-dev.org";
    if (!fields.count("host")) fields["host"] = mHost;
    if (!fields.count("user-agent")) fields["user-agent"] = "libsfml-network/2.x";
    std::string text = mPost ? "POST " : "GET ";
    text += mURI;
    // Under HTTP/1.0 a server normally closes the connection after its answer, which is what ends
    // a body sent without a length.
    text += " HTTP/1.0\r\n";
    for (const auto& field : fields) {
        text += field.first;
        text += ": ";
        text += field.second;
        text += "\r\n";
    }
    text += "\r\n";
    text += mBody;
    return text;
}

void cHttpRequest::run() {
    // Needs mURI and mTimeout set beforehand by send or sendAsync. No exception may leave this
    // method, since one escaping the thread function would end the program.
    std::unique_ptr<sResponse> response;
    try {
        if (mSecure) {
            // Never sent in the clear where the caller asked for TLS.
            cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: HTTPS is not supported (%s)", mHost.c_str());
            response.reset(new sResponse());
            response->status = kStatusConnectionFailed;
        } else {
            response.reset(new sResponse(exchange(mHost, mPort, requestText(), mTimeout)));
        }
    } catch (...) {
        // Out of memory: report a failed connection.
        response.reset(new (std::nothrow) sResponse());
        // Even this small allocation can fail, leaving mResponse null while the state becomes
        // Done. The response getters therefore test the pointer and not just the state.
        if (response) response->status = kStatusConnectionFailed;
    }
    mResponse = std::move(response);
}

bool cHttpRequest::send(float timeout) {
    if (refuseWhileInProgress(kInProgress)) return false;
    // The state is not set to InProgress here, because run finishes on this same thread before
    // anything else can look at the request.
    mURI = buildURI();
    mTimeout = timeout;
    mResponse.reset();
    run();
    mState.store(eState::Done, std::memory_order_release);
    return true;
}

bool cHttpRequest::sendAsync(DoneDelegate onDone, float timeout) {
    if (refuseWhileInProgress(kInProgress)) return false;
    cGameEngine* engine = cGameEngine::getSingleton();
    if (!engine) {
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: no engine to report the completion to");
        return false;
    }
    // A thread of an earlier send is past its last access to the request.
    if (mThread && mThread->joinable()) mThread->join();
    // Destroying a std::thread that is still joinable calls std::terminate, so the join has to
    // come first.
    mThread.reset();

    mURI = buildURI();
    mTimeout = timeout;
    mOnDone = onDone;
    mQueue = &engine->getFirstQueue();
    mResponse.reset();
    // Must come before the thread starts: a quick worker could store Done first, and setting
    // InProgress afterwards would hide that completion for good. The old value is kept so that a
    // failed start can restore it.
    const int previous = mState.exchange(eState::InProgress, std::memory_order_acq_rel);
    try {
        mThread.reset(new std::thread(&cHttpRequest::worker, this));
    } catch (...) {
        mThread.reset();
        mState.store(previous, std::memory_order_release);
        mOnDone.clear();
        cLogger::logInternal(eLogSeverity::CodeError, "cHttpRequest: cannot start a thread for the request");
        return false;
    }
    ++mAsyncSends;
    // Without a handler nothing is scheduled, as the worker arranges the deletion itself.
    // mScheduled prevents a second entry for the same request on the queue.
    if (!mOnDone.empty() && !mScheduled) {
        mQueue->scheduleNonManaged(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish), 0.0f, false,
                                   nullptr);
        mScheduled = true;
    }
    return true;
}

void cHttpRequest::worker() {
    run();
    if (mOnDone.empty()) {
        // Deleted on the main thread, whose destructor may touch the queue.
        cEventQueue* queue = mQueue;
        // Both pointers are copied to locals before Done is published, so the lines after it read
        // no member of the request. The deletion cannot happen here either, because the destructor
        // joins this very thread.
        cHttpRequest* self = this;
        mState.store(eState::Done, std::memory_order_release);
        queue->runOnMainThread([self]() { delete self; });
        return;
    }
    // The last access to the request on this thread.
    mState.store(eState::Done, std::memory_order_release);
}

void cHttpRequest::pollFinish(float, cSmartPtrBase*) {
    // Until the send has finished the check simply stays scheduled. The acquire load in getState
    // pairs with the worker's release store, so the response is fully visible once Done is seen.
    if (getState() != eState::Done) return;
    if (mScheduled && mQueue) mQueue->unSchedule(cEventQueue::CallWithParameter(this, &cHttpRequest::pollFinish));
    mScheduled = false;
    // Copied and cleared, with mScheduled already reset, before the handler runs. A sendAsync made
    // inside the handler can then store its own delegate and schedule its own check without either
    // being wiped afterwards.
    DoneDelegate onDone = mOnDone;
    mOnDone.clear();
    const unsigned sends = mAsyncSends;
    if (!onDone.empty()) onDone(this);
    // The handler may have sent the request again: it then belongs to that
    // send, even when the answer is already in (the state alone cannot tell).
    if (mAsyncSends != sends) return;
    delete this;
}

// While a send is under way the response belongs to the sending thread.
const cHttpRequest::sResponse* cHttpRequest::response() const {
    // Testing the state first keeps the main thread from touching mResponse while the worker may
    // be replacing it.
    return getState() == eState::InProgress ? nullptr : mResponse.get();
}

int cHttpRequest::getResponseStatus() const {
    const sResponse* r = response();
    return r ? r->status : 0;
}

const char* cHttpRequest::getResponseBody() const {
    const sResponse* r = response();
    // Points into the stored response, so it becomes invalid when the next send resets that
    // response or the request is deleted. Body bytes may include zeros; take the length from
    // getResponseBodySize.
    return r ? r->body.data() : nullptr;
}

unsigned cHttpRequest::getResponseBodySize() const {
    const sResponse* r = response();
    return r ? static_cast<unsigned>(r->body.size()) : 0;
}

}  // namespace Orvo
