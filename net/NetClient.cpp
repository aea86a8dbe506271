#include "net/NetClient.h"

#include "engine/Debug.h"
#include "engine/Time.h"
#include "net/MessageDistributer.h"
#include "net/TypeName.h"

#include <algorithm>
#include <exception>
#include <fmt/format.h>
#include <stdexcept>
#include <typeinfo>

namespace Tolvik::Network {

namespace {

using engine::Debug;

// "<exception type>: <text>", the full text the connection's log lines carry.
std::string FullText(const std::exception& e) { return detail::TypeName(typeid(e)) + ": " + e.what(); }

MessageDistributer<>& Hub() { return *MessageDistributer<>::Instance(); }

} // namespace

NetClient::NetClient() : receiveBuffer(new std::uint8_t[DEF_RECV_BUFFER_SIZE]) {}

NetClient::~NetClient() = default;

void NetClient::RaiseConnected(int result, const std::string& reason) { OnConnect.Invoke(result, reason); }

void NetClient::RaiseDisonnected(int result, const std::string& reason) {
    OnDisconnect.Invoke(result, reason);
}

void NetClient::RaiseExpectPackageTimeout() { OnExpectPackageTimeout.Invoke(); }

void NetClient::RaiseExpectPackageResume() { OnExpectPackageResume.Invoke(); }

void NetClient::Start() {
    running_ = true;
    // A handler's exception leaves the pump, so that the engine reports it.
    Hub().ThrowException = true;
}

void NetClient::Update() {
    if (!running_) return;
    if (!KeepConnect()) return;
    if (!ProcessRecv()) return;
    if (Connected()) {
        ProcessSend();
        ProceeMessage();
    }
}

void NetClient::OnDestroy() {
    Debug::Log("NetClient.OnDestroy: closing the game-server connection");
    CloseConnection(NET_ERROR_ON_DESTROY);
}

bool NetClient::Connected() const { return clientSocket && clientSocket->Connected(); }

void NetClient::Init(const std::string& serverIP, int port) { address = IPEndPoint::Parse(serverIP, port); }

bool NetClient::KeepConnect() {
    if (connecting) return false;
    if (!address) return false;
    if (Connected()) {
        established = true;
        return true;
    }
    if (retryTimes < retryTimesTotal) Connect();
    return false;
}

void NetClient::Connect(int /*times*/) {
    if (connecting) return;
    if (clientSocket) clientSocket->Close();
    established = false;
    // A new attempt is a new stream: nothing half sent or half received on the old one goes on.
    packageHandler.Reset();
    ResetSendState();
    if (!address) throw std::runtime_error("Please Init first.");
    LogAttempt("DoConnect");
    connecting = true;
    DoConnect();
}

void NetClient::DoConnect() {
    // The attempt ends when this does, whatever a subscriber or the socket layer throws: a
    // `connecting` left set would keep every later attempt, and so the pump, from running.
    struct EndAttempt {
        bool& connecting;
        ~EndAttempt() { connecting = false; }
    } endAttempt{connecting};
    // An OnConnect subscriber's exception is logged, like a failing engine callback, and goes no
    // further: the connection, made or not, goes on pumping.
    auto raiseConnected = [this](int result, const char* reason) {
        try {
            RaiseConnected(result, reason);
        } catch (...) {
            Debug::LogException(std::current_exception(), "Tolvik.Network.NetClient.OnConnect subscriber");
        }
    };

    const std::string endpoint = address->ToString();
    LogAttempt("NetClient.DoConnect on " + endpoint);
    try {
        if (clientSocket) clientSocket->Close();
        clientSocket = std::make_unique<Socket>();
        LogAttempt(fmt::format("Connect[{0}] to server {1}", retryTimes, endpoint) + "\n");
        clientSocket->ConnectWithin(*address, connectTimeoutMs);
    } catch (const SocketException& e) {
        if (e.SocketErrorCode() == SocketError::ConnectionRefused) {
            CloseConnection(NET_ERROR_FAIL_TO_CONNECT);
            // The close ends the connection, not the attempt: its OnConnect subscribers still run
            // inside it, so that a retry or a send from one of them is ignored, not nested.
            connecting = true;
        }
        Debug::LogError(fmt::format("DoConnect SocketException:[{0},{1},{2}]{3} ", e.ErrorCode(),
                                    SocketErrorName(e.SocketErrorCode()), e.NativeErrorCode(), FullText(e)));
    } catch (const std::exception& e) {
        Debug::Log("DoConnect Exception:" + FullText(e) + "\n");
    }

    if (Connected()) {
        clientSocket->SetBlocking(false);
        established = true;
        raiseConnected(0, "Success");
    } else {
        ++retryTimes;
        if (retryTimes >= retryTimesTotal) raiseConnected(1, "Cannot connect to server");
    }
}

// A connect that completed after its attempt stopped waiting leaves the socket in blocking mode,
// where one send of a large package would hold the frame until the peer reads. The pump uses such
// a connection only once it is non-blocking, like one made within the wait.
void NetClient::LeaveBlockingMode() {
    if (!clientSocket->Blocking()) return;
    Debug::Log("this.clientSocket.Blocking = true\n");
    clientSocket->SetBlocking(false);
}

bool NetClient::ProcessRecv() {
    int closeCode = 0;
    try {
        LeaveBlockingMode();
        if (clientSocket->Poll(0, SelectMode::SelectError)) {
            LogFailureDetail("ProcessRecv Poll SelectError\n");
            closeCode = NET_ERROR_SEND_EXCEPTION;
        } else if (packageHandler.FreeSpace() == 0) {
            // Full with one package that can never complete: reading more could only overflow,
            // and a receive of 0 bytes would look like the peer closing.
            throw std::runtime_error(detail::kWriteBufferOverflow);
        } else if (clientSocket->Poll(0, SelectMode::SelectRead)) {
            // At most what the framing buffer can take behind the unfinished package it holds, so
            // that a burst from the server is read over several frames instead of overflowing.
            const int room = std::min(packageHandler.FreeSpace(), DEF_RECV_BUFFER_SIZE);
            const int received = clientSocket->Receive(receiveBuffer.get(), room);
            if (received <= 0)
                closeCode = NET_ERROR_ZERO_BYTE;
            else
                packageHandler.ReceiveData({receiveBuffer.get(), static_cast<size_t>(DEF_RECV_BUFFER_SIZE)},
                                           0, received);
        }
    } catch (const std::exception& e) {
        LogFailureDetail("ProcessReceive exception:" + FullText(e) + "\n");
        closeCode = NET_ERROR_ILLEGAL_PACKAGE;
    }
    // Closed outside the guard: a disconnect subscriber's exception leaves the pump as it is.
    if (closeCode == 0) return true;
    CloseConnection(closeCode);
    return false;
}

bool NetClient::ProcessSend() {
    int closeCode = 0;
    try {
        LeaveBlockingMode();
        if (clientSocket->Poll(0, SelectMode::SelectError)) {
            LogFailureDetail("ProcessSend Poll SelectError\n");
            closeCode = NET_ERROR_SEND_EXCEPTION;
        } else if (clientSocket->Poll(0, SelectMode::SelectWrite)) {
            const int framed = static_cast<int>(sendBuffer.size());
            if (sendOffset < framed) {
                const int sent = clientSocket->Send(sendBuffer.data() + sendOffset, framed - sendOffset);
                if (sent <= 0) {
                    closeCode = NET_ERROR_ZERO_BYTE;
                } else {
                    sendOffset += sent;
                    if (sendOffset >= framed) {
                        ResetSendState();
                        if (!sendQueue.empty()) {
                            queuedBytes -= sendQueue.front().bytes;
                            sendQueue.pop_front();
                        }
                    }
                }
            } else if (!sendQueue.empty()) {
                sendBuffer = PackageHandler<>::PackMessage(sendQueue.front().message);
            }
        }
    } catch (const std::exception& e) {
        LogFailureDetail("ProcessSend exception:" + FullText(e) + "\n");
        closeCode = NET_ERROR_SEND_EXCEPTION;
    }
    if (closeCode == 0) return true;
    CloseConnection(closeCode);
    return false;
}

void NetClient::ProceeMessage() { Hub().Distribute(); }

void NetClient::SendMessage(Velmora::Message::NetMessage message) {
    if (!running_) return;
    if (!Connected()) {
        packageHandler.Reset();
        ResetSendState();
        Connect();
        Debug::Log("Connect Server before Send Message!");
        return;
    }
    const std::size_t bytes = message.ByteSizeLong() + DEF_PACKAGE_HEADER_LENGTH;
    if (bytes > sendQueueLimit || queuedBytes > sendQueueLimit - bytes) {
        // A peer that reads slower than the game writes: the queue would only grow.
        Debug::LogError(fmt::format("NetClient.SendMessage: a package of {} bytes would take the send queue "
                                    "to {} bytes, past its limit of {}; closing the connection",
                                    bytes, queuedBytes + bytes, sendQueueLimit));
        CloseConnection(NET_ERROR_SEND_EXCEPTION);
        return;
    }
    sendQueue.push_back({std::move(message), bytes});
    queuedBytes += bytes;
}

void NetClient::ResetSendState() {
    sendOffset = 0;
    sendBuffer.clear();
}

bool NetClient::FailureLogMuted() const {
    return failureLoggedAt && engine::Time::realtimeSinceStartup() - *failureLoggedAt < 1.0;
}

// The lines that lead up to a failure of the pump: left out while the last failure written is
// less than a second old, as that failure will be.
void NetClient::LogFailureDetail(const std::string& line) const {
    if (!FailureLogMuted()) Debug::Log(line);
}

// The lines of an attempt: left out when it follows, within the second, a failure that was left
// out.
void NetClient::LogAttempt(const std::string& line) const {
    if (failuresNotLogged == 0 || !FailureLogMuted()) Debug::Log(line);
}

void NetClient::LogClose(int errCode) {
    const std::string line = "CloseConnection(), errorCode: " + std::to_string(errCode);
    const bool pumpFailure = errCode == NET_ERROR_SEND_EXCEPTION || errCode == NET_ERROR_ILLEGAL_PACKAGE ||
                             errCode == NET_ERROR_ZERO_BYTE;
    if (!established || !pumpFailure) {
        Debug::LogWarning(line);
        return;
    }
    if (FailureLogMuted()) {
        ++failuresNotLogged;
        return;
    }
    if (failuresNotLogged > 0)
        Debug::LogWarning(fmt::format("{} ({} more failures of the connection not logged since the last one)",
                                      line, failuresNotLogged));
    else
        Debug::LogWarning(line);
    failuresNotLogged = 0;
    failureLoggedAt = engine::Time::realtimeSinceStartup();
}

void NetClient::CloseConnection(int errCode) {
    LogClose(errCode);
    established = false;
    connecting = false;
    if (clientSocket) clientSocket->Close();
    Hub().Clear();
    sendQueue.clear();
    queuedBytes = 0;
    packageHandler.Reset();
    ResetSendState();
    switch (errCode) {
    case NET_ERROR_UNKNOW_PROTOCOL:
        running_ = false;
        return;
    case NET_ERROR_PROXY_TIMEOUT:
    case NET_ERROR_FAIL_TO_CONNECT:
    case NET_ERROR_PROXY_ERROR:
        return;
    default:
        RaiseDisonnected(errCode, "");
    }
}

void NetClient::Reset() {
    const bool cutShort = sendOffset > 0 && sendOffset < static_cast<int>(sendBuffer.size()) && Connected();
    Hub().Clear();
    sendQueue.clear();
    queuedBytes = 0;
    connecting = false;
    retryTimes = 0;
    ResetSendState();
    OnConnect.Clear();
    OnDisconnect.Clear();
    OnExpectPackageTimeout.Clear();
    OnExpectPackageResume.Clear();
    if (cutShort) {
        // The peer has part of a package that will never be finished: the stream is unusable.
        Debug::LogWarning("Reset: a package was cut short mid-send, closing the connection");
        clientSocket->Close();
        packageHandler.Reset();
    }
}

} // namespace Tolvik::Network
