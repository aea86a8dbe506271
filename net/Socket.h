// A TCP stream socket over POSIX sockets, with the few operations the game-server connection
// needs: a connect that waits a bounded time, polls that do not wait, one receive, one send.
//
//   Socket socket;                                   // IPv4, blocking
//   if (socket.ConnectWithin(IPEndPoint::Parse("127.0.0.1", 7000), 10000)) socket.SetBlocking(false);
//   if (socket.Poll(0, SelectMode::SelectRead)) n = socket.Receive(buffer, size);
//
// Failures throw SocketException, which carries the error both as the portable SocketError
// number (the Winsock numbering, so ConnectionRefused is 10061) and as the native errno.
// Connected() is true from a completed connect until Close or a failed receive or send; a connect
// that finished after ConnectWithin stopped waiting for it counts once the socket has a peer.
// Sends never raise SIGPIPE and never wait.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Tolvik::Network {

enum class SocketError : int {
    SocketError = -1,
    Success = 0,
    Interrupted = 10004,
    AccessDenied = 10013,
    Fault = 10014,
    InvalidArgument = 10022,
    TooManyOpenSockets = 10024,
    WouldBlock = 10035,
    InProgress = 10036,
    AlreadyInProgress = 10037,
    NotSocket = 10038,
    MessageSize = 10040,
    ProtocolType = 10041,
    ProtocolNotSupported = 10043,
    AddressFamilyNotSupported = 10047,
    AddressAlreadyInUse = 10048,
    AddressNotAvailable = 10049,
    NetworkDown = 10050,
    NetworkUnreachable = 10051,
    ConnectionAborted = 10053,
    ConnectionReset = 10054,
    NoBufferSpaceAvailable = 10055,
    IsConnected = 10056,
    NotConnected = 10057,
    Shutdown = 10058,
    TimedOut = 10060,
    ConnectionRefused = 10061,
    HostDown = 10064,
    HostUnreachable = 10065,
};

const char* SocketErrorName(SocketError error);
SocketError SocketErrorFromErrno(int error);

class SocketException : public std::runtime_error {
public:
    explicit SocketException(int nativeError);

    SocketError SocketErrorCode() const { return code_; }
    int ErrorCode() const { return static_cast<int>(code_); }
    int NativeErrorCode() const { return native_; }

private:
    SocketError code_;
    int native_;
};

// A numeric IP address (IPv4 or IPv6) and a port.
class IPEndPoint {
public:
    // Parses a numeric address text (no name lookup). Throws std::invalid_argument for a text that
    // is not one, std::out_of_range for a port outside 0-65535.
    static IPEndPoint Parse(const std::string& address, int port);

    int Port() const { return port_; }
    bool IsIPv6() const { return storage_.ss_family == AF_INET6; }
    const sockaddr* Address() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t AddressLength() const;
    // "127.0.0.1:7000", "[::1]:7000".
    std::string ToString() const;

private:
    sockaddr_storage storage_{};
    int port_ = 0;
    std::string text_;
};

enum class SelectMode { SelectRead, SelectWrite, SelectError };

class Socket {
public:
    // A new IPv4 TCP stream socket in blocking mode.
    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Starts a connect and waits up to `timeoutMs` for it. Returns true when it completed, false
    // when the wait ran out (the connect goes on in the background); throws when it failed.
    // Leaves the socket in the blocking mode it had.
    bool ConnectWithin(const IPEndPoint& endpoint, int timeoutMs);

    bool Connected() const;
    bool Blocking() const { return blocking_; }
    void SetBlocking(bool blocking);

    // Whether the socket is readable (data, or the peer closed), writable, or in an error state
    // (a pending error or urgent data), waiting up to `microSeconds` (0: not at all).
    bool Poll(int microSeconds, SelectMode mode) const;

    // One receive into buffer[0, size): the count read, 0 when the peer has closed.
    int Receive(std::uint8_t* buffer, int size);
    // One send of buffer[0, size): the count sent, which is what the socket buffer took. Never
    // waits, whatever the blocking mode; throws SocketException (WouldBlock) when nothing fits.
    int Send(const std::uint8_t* buffer, int size);

    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    void ApplyBlocking(bool blocking);
    [[noreturn]] void Fail(int error);

    int fd_ = -1;
    bool blocking_ = true;
    mutable bool connected_ = false;
    mutable bool pending_ = false; // a connect still under way after its wait ran out
};

} // namespace Tolvik::Network
