#pragma once
// Asio stays inside the net library: only its sources include this header, never a public one.
#include <asio.hpp>

namespace vantor::net {

// The manager's I/O context, on which every socket, timer and resolver of every link runs (the
// manager's I/O thread), and the guard that keeps it running while no work is queued.
class NetIo {
public:
    NetIo() : work(asio::make_work_guard(context)) {}
    asio::io_context context;
    asio::executor_work_guard<asio::io_context::executor_type> work;
};

// The socket of one link. Opened, read, written and closed on the I/O thread only.
struct LinkSocket {
    explicit LinkSocket(NetIo& io) : socket(io.context) {}
    asio::ip::tcp::socket socket;
};

}  // namespace vantor::net
