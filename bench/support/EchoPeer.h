#pragma once
// A loopback peer for link benchmarks: every connection gets back exactly the bytes it sent, one
// write per batch read (whatever one read returned), on its own I/O thread.
#include <asio.hpp>

#include <memory>
#include <thread>
#include <vector>

namespace vantor::bench {

class EchoPeer {
public:
    EchoPeer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        Accept();
        thread_ = std::thread([this] { io_.run(); });
    }
    ~EchoPeer() {
        io_.stop();
        thread_.join();
    }
    uint16_t Port() const { return acceptor_.local_endpoint().port(); }

private:
    struct Session : std::enable_shared_from_this<Session> {
        asio::ip::tcp::socket s;
        std::vector<uint8_t> buf = std::vector<uint8_t>(256 * 1024);
        explicit Session(asio::ip::tcp::socket sock) : s(std::move(sock)) {}
        void Read() {
            s.async_read_some(asio::buffer(buf), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
                if (ec) return;
                asio::async_write(self->s, asio::buffer(self->buf.data(), n),
                                  [self](const asio::error_code& e, size_t) {
                                      if (!e) self->Read();
                                  });
            });
        }
    };
    void Accept() {
        acceptor_.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket s) {
            if (ec) return;
            s.set_option(asio::ip::tcp::no_delay(true));
            std::make_shared<Session>(std::move(s))->Read();
            Accept();
        });
    }
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

}  // namespace vantor::bench
