// The one TCP connection to the game server, pumped from the per-frame update on the main thread.
//
//   NetClient* client = NetClient::Instance();         // persistent; the pump starts with Start()
//   client->OnConnect += NetClient::ConnectEventHandler(this, &Driver::OnConnected);
//   client->OnDisconnect += NetClient::ConnectEventHandler(this, &Driver::OnDisconnected);
//   MessageDistributer<>::Instance()->Subscribe<UserLoginResponse>({this, &Driver::OnLogin});
//   client->Init("10.0.0.5", 7000);
//   client->Connect();                                  // blocks up to 10 s; raises OnConnect
//   client->SendMessage(request);                       // replies reach the handlers in later frames
//   client->Reset();                                    // before another server; drops subscribers
//
// Each frame, while running: make sure there is a connection (a lost one is re-established, one
// blocking attempt per frame, until three attempts have failed since creation or the last Reset),
// read once from the socket into the package framing (at most what its buffer has room for, so a
// long burst from the server takes several frames), send part or all of at most one package,
// then have the message hub deliver what arrived. At most one package is in flight: a message is
// framed in one frame and its bytes go out from the next frame on, one send call per frame.
//
// Every failure of the socket, the framing or the decoding ends in CloseConnection with one of
// the codes below, which drops everything queued in both directions and, for most codes, raises
// OnDisconnect(code, ""). When such failures of an established connection follow each other
// within a second, only the first is written to the log, with the attempt that follows it; the
// next one written says how many were left out. Events and reconnects are not affected.
//
// What leaves the pump are exceptions of OnDisconnect subscribers and of message handlers (the
// hub passes those on, see MessageDistributer). An OnConnect subscriber's exception is written to
// the engine log and goes no further: the attempt ends with it, and the connection, made or not,
// goes on pumping.
#pragma once

#include "core/Singleton.h"
#include "engine/TypeInfo.h"
#include "net/Delegate.h"
#include "net/PackageHandler.h"
#include "net/Socket.h"
#include "net/protocol/Protocol.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvik::Network {

struct NetClientTestAccess;

class NetClient : public Singleton<NetClient> {
    ENGINE_OBJECT(NetClient, "Tolvik.Network.NetClient", engine::Component)
public:
    static constexpr int DEF_TRY_CONNECT_TIMES = 3;
    static constexpr int DEF_RECV_BUFFER_SIZE = 65536;
    static constexpr int DEF_PACKAGE_HEADER_LENGTH = 4;
    static constexpr int NetConnectTimeout = 10000; // milliseconds
    // Default of SendQueueLimit: the most bytes of packages waiting to be sent.
    static constexpr std::size_t DEF_SEND_QUEUE_LIMIT = std::size_t{16} << 20;

    static constexpr int NET_ERROR_UNKNOW_PROTOCOL = 2;
    static constexpr int NET_ERROR_ON_KICKOUT = 25;
    static constexpr int NET_ERROR_SEND_EXCEPTION = 1000;
    static constexpr int NET_ERROR_ILLEGAL_PACKAGE = 1001;
    static constexpr int NET_ERROR_ZERO_BYTE = 1002;
    static constexpr int NET_ERROR_PACKAGE_TIMEOUT = 1003;
    static constexpr int NET_ERROR_PROXY_TIMEOUT = 1004;
    static constexpr int NET_ERROR_FAIL_TO_CONNECT = 1005;
    static constexpr int NET_ERROR_PROXY_ERROR = 1006;
    static constexpr int NET_ERROR_ON_DESTROY = 1007;

    using ConnectEventHandler = Delegate<void(int result, const std::string& reason)>;
    using ExpectPackageEventHandler = Delegate<void()>;

    Event<ConnectEventHandler, NetClient> OnConnect;
    Event<ConnectEventHandler, NetClient> OnDisconnect;
    Event<ExpectPackageEventHandler, NetClient> OnExpectPackageTimeout;
    Event<ExpectPackageEventHandler, NetClient> OnExpectPackageResume;

    // The framing of received bytes; every message it queues carries a null sender.
    PackageHandler<> packageHandler{nullptr};

    NetClient();
    ~NetClient() override;

    virtual void Dispose() {}

    // Sets the server endpoint from a numeric IP address (no name lookup) and a port. A text that
    // is not an address throws std::invalid_argument and leaves the endpoint as it was.
    void Init(const std::string& serverIP, int port);
    // One blocking connect attempt (up to 10 s). Ignored while an attempt runs; throws
    // "Please Init first." without an endpoint. `times` is not consulted.
    void Connect(int times = DEF_TRY_CONNECT_TIMES);
    // Queues `message` for sending. Dropped while not running, and dropped while not connected
    // (after one blocking connect attempt and the line "Connect Server before Send Message!").
    // A message that would take the queue past SendQueueLimit bytes (packages as framed with the
    // stock encoding, headers included, the one in flight too) is not queued: the connection is
    // closed with NET_ERROR_SEND_EXCEPTION after one error line, as for a failed send.
    void SendMessage(Velmora::Message::NetMessage message);
    // Closes the socket, drops everything queued in both directions, then reports by code: 2
    // stops the pump, 1004-1006 raise nothing, every other code raises OnDisconnect(code, "").
    void CloseConnection(int errCode);
    // Clears both queues, the attempt counter and the send state, and removes every subscriber of
    // the four events. Leaves the socket and the endpoint alone, unless a package was cut short
    // mid-send, in which case the stream cannot go on and the socket is closed.
    void Reset();

    bool Connected() const;
    std::size_t SendQueueLimit() const { return sendQueueLimit; }
    void SendQueueLimit(std::size_t bytes) { sendQueueLimit = bytes; }
    bool running() const { return running_; }
    void running(bool value) { running_ = value; }

    virtual void RaiseDisonnected(int result, const std::string& reason = "");

protected:
    virtual void RaiseConnected(int result, const std::string& reason);
    virtual void RaiseExpectPackageTimeout();
    virtual void RaiseExpectPackageResume();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    friend struct NetClientTestAccess;

    bool KeepConnect();
    bool ProcessRecv();
    bool ProcessSend();
    void ProceeMessage();
    void DoConnect();
    void ResetSendState();
    void LeaveBlockingMode();
    bool FailureLogMuted() const;
    void LogFailureDetail(const std::string& line) const;
    void LogAttempt(const std::string& line) const;
    void LogClose(int errCode);

    struct QueuedMessage {
        Velmora::Message::NetMessage message;
        std::size_t bytes; // of its package
    };

    std::optional<IPEndPoint> address;
    std::unique_ptr<Socket> clientSocket;
    std::vector<std::uint8_t> sendBuffer;
    std::unique_ptr<std::uint8_t[]> receiveBuffer;
    std::deque<QueuedMessage> sendQueue;
    std::size_t queuedBytes = 0; // of the packages in sendQueue
    std::size_t sendQueueLimit = DEF_SEND_QUEUE_LIMIT;
    bool connecting = false;
    int retryTimes = 0;
    int retryTimesTotal = DEF_TRY_CONNECT_TIMES;
    int sendOffset = 0;
    bool running_ = false;
    int connectTimeoutMs = NetConnectTimeout; // how long an attempt waits; shorter only in tests
    // A connection that fails over and over (a peer that accepts and closes at once) is written
    // to the log at most once per second of real time: `established` while the socket has been
    // seen connected, the time the last failure was written, and the failures left out since.
    bool established = false;
    std::optional<double> failureLoggedAt;
    int failuresNotLogged = 0;
};

} // namespace Tolvik::Network
