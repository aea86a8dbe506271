#include "net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Tolvik::Network {

const char* SocketErrorName(SocketError error) {
    switch (error) {
    case SocketError::Success:
        return "Success";
    case SocketError::Interrupted:
        return "Interrupted";
    case SocketError::AccessDenied:
        return "AccessDenied";
    case SocketError::Fault:
        return "Fault";
    case SocketError::InvalidArgument:
        return "InvalidArgument";
    case SocketError::TooManyOpenSockets:
        return "TooManyOpenSockets";
    case SocketError::WouldBlock:
        return "WouldBlock";
    case SocketError::InProgress:
        return "InProgress";
    case SocketError::AlreadyInProgress:
        return "AlreadyInProgress";
    case SocketError::NotSocket:
        return "NotSocket";
    case SocketError::MessageSize:
        return "MessageSize";
    case SocketError::ProtocolType:
        return "ProtocolType";
    case SocketError::ProtocolNotSupported:
        return "ProtocolNotSupported";
    case SocketError::AddressFamilyNotSupported:
        return "AddressFamilyNotSupported";
    case SocketError::AddressAlreadyInUse:
        return "AddressAlreadyInUse";
    case SocketError::AddressNotAvailable:
        return "AddressNotAvailable";
    case SocketError::NetworkDown:
        return "NetworkDown";
    case SocketError::NetworkUnreachable:
        return "NetworkUnreachable";
    case SocketError::ConnectionAborted:
        return "ConnectionAborted";
    case SocketError::ConnectionReset:
        return "ConnectionReset";
    case SocketError::NoBufferSpaceAvailable:
        return "NoBufferSpaceAvailable";
    case SocketError::IsConnected:
        return "IsConnected";
    case SocketError::NotConnected:
        return "NotConnected";
    case SocketError::Shutdown:
        return "Shutdown";
    case SocketError::TimedOut:
        return "TimedOut";
    case SocketError::ConnectionRefused:
        return "ConnectionRefused";
    case SocketError::HostDown:
        return "HostDown";
    case SocketError::HostUnreachable:
        return "HostUnreachable";
    case SocketError::SocketError:
        break;
    }
    return "SocketError";
}

SocketError SocketErrorFromErrno(int error) {
    switch (error) {
    case 0:
        return SocketError::Success;
    case EINTR:
        return SocketError::Interrupted;
    case EACCES:
    case EPERM:
        return SocketError::AccessDenied;
    case EFAULT:
        return SocketError::Fault;
    case EINVAL:
        return SocketError::InvalidArgument;
    case EMFILE:
    case ENFILE:
        return SocketError::TooManyOpenSockets;
    case EWOULDBLOCK:
        return SocketError::WouldBlock;
    case EINPROGRESS:
        return SocketError::InProgress;
    case EALREADY:
        return SocketError::AlreadyInProgress;
    case ENOTSOCK:
    case EBADF:
        return SocketError::NotSocket;
    case EMSGSIZE:
        return SocketError::MessageSize;
    case EPROTOTYPE:
        return SocketError::ProtocolType;
    case EPROTONOSUPPORT:
        return SocketError::ProtocolNotSupported;
    case EAFNOSUPPORT:
        return SocketError::AddressFamilyNotSupported;
    case EADDRINUSE:
        return SocketError::AddressAlreadyInUse;
    case EADDRNOTAVAIL:
        return SocketError::AddressNotAvailable;
    case ENETDOWN:
        return SocketError::NetworkDown;
    case ENETUNREACH:
        return SocketError::NetworkUnreachable;
    case ECONNABORTED:
        return SocketError::ConnectionAborted;
    case ECONNRESET:
        return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM:
        return SocketError::NoBufferSpaceAvailable;
    case EISCONN:
        return SocketError::IsConnected;
    case ENOTCONN:
        return SocketError::NotConnected;
    case EPIPE:
    case ESHUTDOWN:
        return SocketError::Shutdown;
    case ETIMEDOUT:
        return SocketError::TimedOut;
    case ECONNREFUSED:
        return SocketError::ConnectionRefused;
    case EHOSTDOWN:
        return SocketError::HostDown;
    case EHOSTUNREACH:
        return SocketError::HostUnreachable;
    default:
        return SocketError::SocketError;
    }
}

SocketException::SocketException(int nativeError)
    : std::runtime_error(std::strerror(nativeError)), code_(SocketErrorFromErrno(nativeError)),
      native_(nativeError) {}

IPEndPoint IPEndPoint::Parse(const std::string& address, int port) {
    if (port < 0 || port > 65535)
        throw std::out_of_range("port " + std::to_string(port) + " is outside 0-65535");
    IPEndPoint endpoint;
    endpoint.port_ = port;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&endpoint.storage_);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&endpoint.storage_);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
    } else {
        throw std::invalid_argument("An invalid IP address was specified: '" + address + "'");
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (endpoint.IsIPv6()) {
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        // Appended piece by piece: GCC 12 warns (-Wrestrict, wrongly) on "[" + std::string(...).
        endpoint.text_.append("[").append(text).append("]:").append(std::to_string(port));
    } else {
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        endpoint.text_ = std::string(text) + ":" + std::to_string(port);
    }
    return endpoint;
}

socklen_t IPEndPoint::AddressLength() const { return IsIPv6() ? sizeof(sockaddr_in6) : sizeof(sockaddr_in); }

std::string IPEndPoint::ToString() const { return text_; }

Socket::Socket() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd_ < 0) throw SocketException(errno);
}

Socket::~Socket() { Close(); }

void Socket::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    connected_ = false;
    pending_ = false;
}

void Socket::ApplyBlocking(bool blocking) {
    const int flags = ::fcntl(fd_, F_GETFL, 0);
    if (flags < 0) throw SocketException(errno);
    const int wanted = blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
    if (wanted != flags && ::fcntl(fd_, F_SETFL, wanted) < 0) throw SocketException(errno);
}

void Socket::SetBlocking(bool blocking) {
    if (fd_ < 0) throw SocketException(EBADF);
    ApplyBlocking(blocking);
    blocking_ = blocking;
}

bool Socket::ConnectWithin(const IPEndPoint& endpoint, int timeoutMs) {
    if (fd_ < 0) throw SocketException(EBADF);
    ApplyBlocking(false);
    int result = ::connect(fd_, endpoint.Address(), endpoint.AddressLength());
    if (result == 0) {
        ApplyBlocking(blocking_);
        connected_ = true;
        return true;
    }
    const int started = errno;
    if (started != EINPROGRESS && started != EINTR) {
        ApplyBlocking(blocking_);
        throw SocketException(started);
    }
    pollfd entry{fd_, POLLOUT, 0};
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        const int failed = errno;
        ApplyBlocking(blocking_);
        throw SocketException(failed);
    }
    ApplyBlocking(blocking_);
    if (result == 0) {
        pending_ = true;
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) < 0) throw SocketException(errno);
    if (error != 0) throw SocketException(error);
    connected_ = true;
    return true;
}

bool Socket::Connected() const {
    if (fd_ < 0) return false;
    if (connected_ || !pending_) return connected_;
    // A connect that outlived its wait: it counts once the socket has a peer.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
        connected_ = true;
        pending_ = false;
    }
    return connected_;
}

bool Socket::Poll(int microSeconds, SelectMode mode) const {
    if (fd_ < 0) throw SocketException(EBADF);
    short events = 0;
    short wanted = 0;
    switch (mode) {
    case SelectMode::SelectRead:
        events = POLLIN;
        wanted = POLLIN | POLLHUP | POLLERR;
        break;
    case SelectMode::SelectWrite:
        events = POLLOUT;
        wanted = POLLOUT;
        break;
    case SelectMode::SelectError:
        events = POLLPRI;
        wanted = POLLPRI | POLLERR;
        break;
    }
    pollfd entry{fd_, events, 0};
    const int timeoutMs = microSeconds <= 0 ? 0 : (microSeconds + 999) / 1000;
    int result;
    do {
        result = ::poll(&entry, 1, timeoutMs);
    } while (result < 0 && errno == EINTR);
    if (result < 0) throw SocketException(errno);
    return result > 0 && (entry.revents & wanted) != 0;
}

void Socket::Fail(int error) {
    if (error != EWOULDBLOCK && error != EAGAIN) connected_ = false;
    throw SocketException(error);
}

int Socket::Receive(std::uint8_t* buffer, int size) {
    if (fd_ < 0) throw SocketException(EBADF);
    ssize_t n;
    do {
        n = ::recv(fd_, buffer, static_cast<size_t>(size), 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail(errno);
    return static_cast<int>(n);
}

int Socket::Send(const std::uint8_t* buffer, int size) {
    if (fd_ < 0) throw SocketException(EBADF);
    ssize_t n;
    do {
        n = ::send(fd_, buffer, static_cast<size_t>(size), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0) Fail(errno);
    return static_cast<int>(n);
}

} // namespace Tolvik::Network
