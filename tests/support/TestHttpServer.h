#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests: one resource at /file with HEAD, GET, Range and
// If-Range, and faults a test can script (cut the body short, ignore Range, omit Content-Length).
// Every request is recorded with its headers and body.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantor::testhttp {

class TestHttpServer {
public:
    struct Request {
        std::string method, path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;  // as long as its Content-Length says
        std::string Header(const std::string& name) const {
            for (auto& [k, v] : headers)
                if (Lower(k) == Lower(name)) return v;
            return {};
        }
    };

    TestHttpServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 64);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TestHttpServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    std::string Url(const std::string& path = "/file") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // The resource and its validator.
    void SetContent(std::string body, std::string etag) {
        std::lock_guard lock(mu_);
        body_ = std::move(body);
        etag_ = std::move(etag);
    }
    std::atomic<bool> supportRange{true};
    std::atomic<bool> sendContentLength{true};
    // Per GET: a status to answer with instead of the file (0: the file), with an error page.
    std::function<int()> failWith = [] { return 0; };
    // Body bytes sent before the connection is cut, per GET; < 0 sends everything.
    std::function<long()> cutAfter = [] { return -1L; };

    std::vector<Request> requests() {
        std::lock_guard lock(mu_);
        return requests_;
    }

private:
    static std::string Lower(std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    }

    void Serve() {
        while (!stop_) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) continue;
            Handle(c);
            ::close(c);
        }
    }

    static void SendAll(int c, const char* p, size_t n) {
        while (n) {
            ssize_t w = ::send(c, p, n, MSG_NOSIGNAL);
            if (w <= 0) return;
            p += w;
            n -= size_t(w);
        }
    }

    void Handle(int c) {
        std::string in;
        char buf[4096];
        while (in.find("\r\n\r\n") == std::string::npos) {
            ssize_t r = ::recv(c, buf, sizeof buf, 0);
            if (r <= 0) return;
            in.append(buf, size_t(r));
        }
        Request req;
        std::istringstream is(in.substr(0, in.find("\r\n\r\n")));
        std::string line;
        std::getline(is, line);
        std::istringstream first(line);
        first >> req.method >> req.path;
        while (std::getline(is, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            auto colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(' '));
            req.headers.emplace_back(line.substr(0, colon), v);
        }
        size_t want = 0;
        if (std::string cl = req.Header("Content-Length"); !cl.empty())
            want = std::min<size_t>(std::stoul(cl), 1 << 20);
        req.body = in.substr(in.find("\r\n\r\n") + 4);
        while (req.body.size() < want) {
            ssize_t r = ::recv(c, buf, sizeof buf, 0);
            if (r <= 0) break;
            req.body.append(buf, size_t(r));
        }
        if (req.body.size() > want) req.body.resize(want);
        std::string body, etag;
        {
            std::lock_guard lock(mu_);
            requests_.push_back(req);
            body = body_;
            etag = etag_;
        }
        if (req.path != "/file") {
            std::string r = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(c, r.data(), r.size());
            return;
        }
        if (req.method == "GET")
            if (int status = failWith(); status != 0) {
                std::string page = "<html>server busy, try later</html>";
                std::string r = "HTTP/1.1 " + std::to_string(status) +
                                " Error\r\nContent-Length: " + std::to_string(page.size()) +
                                "\r\nConnection: close\r\n\r\n" + page;
                SendAll(c, r.data(), r.size());
                return;
            }
        size_t from = 0;
        bool partial = false;
        std::string range = req.Header("Range"), ifRange = req.Header("If-Range");
        if (supportRange && range.rfind("bytes=", 0) == 0 && (ifRange.empty() || ifRange == etag)) {
            from = std::stoul(range.substr(6));
            partial = true;
            if (from > body.size()) {
                std::string r = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
                SendAll(c, r.data(), r.size());
                return;
            }
        }
        std::string part = body.substr(from);
        std::ostringstream h;
        h << (partial ? "HTTP/1.1 206 Partial Content\r\n" : "HTTP/1.1 200 OK\r\n");
        if (sendContentLength) h << "Content-Length: " << (req.method == "HEAD" ? body.size() : part.size()) << "\r\n";
        if (partial)
            h << "Content-Range: bytes " << from << "-" << (body.empty() ? 0 : body.size() - 1) << "/" << body.size()
              << "\r\n";
        h << "ETag: " << etag << "\r\nAccept-Ranges: bytes\r\nConnection: close\r\n\r\n";
        std::string head = h.str();
        SendAll(c, head.data(), head.size());
        if (req.method == "HEAD") return;
        long cut = cutAfter();
        size_t n = cut < 0 ? part.size() : std::min(part.size(), size_t(cut));
        SendAll(c, part.data(), n);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mu_;
    std::string body_ = "hello";
    std::string etag_ = "\"v1\"";
    std::vector<Request> requests_;
};

}  // namespace vantor::testhttp
