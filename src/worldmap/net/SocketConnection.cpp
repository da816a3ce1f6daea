#include "worldmap/net/SocketConnection.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/net.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LineFramer.hpp"
#include "worldmap/net/LinkLimits.hpp"
#include "worldmap/net/MainThread.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <random>

namespace gv {

using SteadyClock = std::chrono::steady_clock;

// What the frame thread and the receive thread share. Every field is read and written under
// `mutex`, except the constants set before the thread starts. The receive thread takes the lock
// only for short steps (publishing the client, handing a parsed batch on, waiting for room or for
// the next connect); it never parses or reads the socket under it, so a send never waits for
// either. Nothing is logged under `mutex` (a host's log callback may ask for the link's state).
struct SocketConnection::Link {
    std::mutex mutex;
    std::condition_variable changed;       // stopped, a retry asked for, room in the queue, ended
    std::shared_ptr<TcpClient> connecting; // the client while its connect is under way
    std::shared_ptr<TcpClient> client;     // the connected client; null while not connected
    bool stopped = false;                  // the scene's link is gone: deliver nothing more
    bool ended = false;                    // the receive thread has ended
    State state = State::Connecting;
    SteadyClock::time_point retryAt{};
    bool retryAsked = false;
    int connections = 0;
    int failures = 0; // failed connects and connections that ended without delivering, in a row
    std::string reason;
    // Received messages handed on and not yet applied (or dropped) by the frame thread.
    std::size_t queuedBytes = 0, queuedMessages = 0;
    // Requests held until the link connects, in order, and their bytes.
    std::deque<std::string> held;
    std::size_t heldBytes = 0;
    // Orders the sends: the held requests go out before anything sent after the connect.
    std::mutex sendMutex;

    // Constants of this link.
    std::string host;
    int port = kDefaultPort;
    double connectTimeout = 10;
    LinkLimits limits;
    std::function<void(std::string_view, const MessageLimits&, ServerMessage&)> parse;
    // Whether every message goes through `parse` (replaced by a test): then no message takes the
    // short way of unit positions alone.
    bool parseReplaced = false;
    // Message storage of applied batches, for the receive thread to parse into again, so a steady
    // stream of small messages allocates nothing once warmed up. It holds at most as many message
    // slots and unit records as the queue may hold messages (`spareSlots`), as many bytes of
    // storage as the queue may hold (`spareBytes`), and no message's storage of more than
    // kKeptBytes (such storage is freed when its batch is done): what it keeps is bounded by the
    // queue's own limits.
    struct Spare {
        std::vector<ServerMessage> messages;
        std::vector<WorldWarData::UnitCell> cells;
        std::vector<ClientSocketHandler::Batch::Step> steps;
        std::size_t bytes;
    };
    std::vector<Spare> spare;
    std::size_t spareSlots = 0, spareBytes = 0;
    /// Takes a done batch's storage of `bytes` back (under `mutex`); what does not fit is freed
    /// with the batch.
    void giveBack(ClientSocketHandler::Batch& b, std::size_t bytes) {
        const std::size_t slots = b.messages.size() + b.cells.capacity();
        if (slots == 0 || spareSlots + slots > limits.maxQueuedMessages + 2 * kReceiveBuffer ||
            spareBytes + bytes > limits.maxQueuedBytes)
            return;
        spareSlots += slots;
        spareBytes += bytes;
        b.cells.clear();
        b.steps.clear();
        spare.push_back({std::move(b.messages), std::move(b.cells), std::move(b.steps), bytes});
    }
    /// Storage for the next batch (under `mutex`); left empty when none is spare.
    void takeSpare(ClientSocketHandler::Batch& b) {
        if (spare.empty()) return;
        Spare& s = spare.back();
        b.messages.swap(s.messages);
        b.cells.swap(s.cells);
        b.steps.swap(s.steps);
        spareSlots -= b.messages.size() + b.cells.capacity();
        spareBytes -= s.bytes;
        spare.pop_back();
    }
    /// Hands a batch on (the dispatcher); called under `mutex`, so it must only queue.
    std::function<void(std::shared_ptr<ClientSocketHandler::Batch>)> handOver;
    /// Tells the frame thread that connection number N is up (the dispatcher); only queues.
    std::function<void(int)> announce;

    /// Holds a request for the next connection (under `mutex`); the refusal's text, if refused.
    std::optional<std::string> hold(std::string request) {
        if (state == State::Failed)
            return "the link to the game server has failed (" + reason + "); tap the link's state to retry";
        if (held.size() >= limits.maxQueuedMessages || heldBytes + request.size() > limits.maxQueuedBytes)
            return std::to_string(held.size()) + " requests (" + std::to_string(heldBytes) +
                   " bytes) are already held until the link connects";
        heldBytes += request.size();
        held.push_back(std::move(request));
        return std::nullopt;
    }
    /// Drops every held request (under `mutex`); how many there were.
    std::size_t dropHeld() {
        const std::size_t n = held.size();
        held.clear();
        heldBytes = 0;
        return n;
    }
    Status status() {
        Status s;
        s.state = ended ? State::None : state;
        s.connections = connections;
        s.reason = reason;
        s.heldRequests = held.size();
        if (s.state == State::Offline)
            s.retryIn = std::max(0.0, std::chrono::duration<double>(retryAt - SteadyClock::now()).count());
        return s;
    }
};

namespace {

// The link of the current scene, for the host's question about its state from any thread.
std::mutex gCurrentMutex;
std::weak_ptr<SocketConnection::Link> gCurrent;

// What one parsed message counts against the queue limit: its text and its record (a whole
// message, or the unit records of a message that held unit positions alone).
std::size_t queuedSize(std::size_t textBytes) { return textBytes + sizeof(ServerMessage); }
std::size_t queuedUnitCellsSize(std::size_t textBytes, std::size_t cells) {
    return textBytes + cells * sizeof(WorldWarData::UnitCell) + sizeof(ClientSocketHandler::Batch::Step);
}

// The bytes a message's storage holds: its record and what its lists have room for.
std::size_t storageBytes(const ServerMessage& m) {
    using S = WorldWarData::Section;
    using D = ServerMessage::DataSection;
    std::size_t n = sizeof(ServerMessage) + m.data.capacity() * sizeof(D) + m.units.capacity() * sizeof(m.units[0]) +
                    m.path.capacity() * sizeof(Vec3i) + m.worldWar.sections.capacity() * sizeof(S);
    for (const S& s : m.worldWar.sections)
        n += s.units.capacity() * sizeof(WorldWarData::UnitCell) + s.hqs.capacity() * sizeof(WorldWarData::HQOwner);
    for (const D& d : m.data) n += d.cards.capacity() * sizeof(d.cards[0]) + d.hqs.capacity() * sizeof(d.hqs[0]);
    return n;
}

// A message's storage up to this size is kept for the next parse; a larger one is freed, not kept
// while small messages flow.
constexpr std::size_t kKeptBytes = 4096;

std::string seconds(double s) { return formatNumber(std::round(s * 10) / 10) + " s"; }

using Link = SocketConnection::Link;
using State = SocketConnection::State;

// ---- The phases of the receive thread ------------------------------------------------------

// Connect: one attempt. Null when it failed (`error` says why) or the link stopped meanwhile.
std::shared_ptr<TcpClient> connectOnce(Link& link, std::string& error) {
    if (link.host.empty()) {
        error = "no server address: the setting server.host is not set";
        return nullptr;
    }
    auto client = std::make_shared<TcpClient>();
    {
        std::lock_guard lock(link.mutex);
        if (link.stopped) return nullptr;
        link.connecting = client; // so that the end of the scene can abort it
        link.state = State::Connecting;
    }
    try {
        client->connect(link.host, link.port, link.connectTimeout);
    } catch (const std::exception& e) {
        error = e.what();
        std::lock_guard lock(link.mutex);
        link.connecting.reset();
        return nullptr;
    }
    std::lock_guard lock(link.mutex);
    link.connecting.reset();
    if (link.stopped) {
        client->close();
        return nullptr;
    }
    return client;
}

// Connected: sends the held requests first, in order, then publishes the client (sends from the
// frame thread wait for the held ones) and tells the frame thread. False when the held requests
// could not be sent (they stay held, the connection is given up) or the link stopped.
bool goLive(Link& link, const std::shared_ptr<TcpClient>& client, std::string& error) {
    std::lock_guard order(link.sendMutex);
    std::deque<std::string> held;
    {
        std::lock_guard lock(link.mutex);
        if (link.stopped) return false;
        held.swap(link.held);
        link.heldBytes = 0;
    }
    std::size_t sent = 0;
    try {
        for (; sent < held.size(); ++sent) client->send(SocketConnection::toAscii(held[sent]));
    } catch (const std::exception& e) {
        error = e.what();
        std::lock_guard lock(link.mutex);
        for (std::size_t i = held.size(); i-- > sent;) {
            link.heldBytes += held[i].size();
            link.held.push_front(std::move(held[i]));
        }
        return false;
    }
    int n;
    {
        std::lock_guard lock(link.mutex);
        if (link.stopped) return false;
        link.client = client;
        link.state = State::Connected;
        link.reason.clear();
        n = ++link.connections;
    }
    link.announce(n);
    Log::info("SocketConnection: Connected to the game server " + link.host + ":" + std::to_string(link.port) +
              (n > 1 ? " again" : "") + (sent ? "; sent " + std::to_string(sent) + " requests held until now" : ""));
    return true;
}

// Wait for room: while the frame thread has more than the limits waiting, nothing is read. False
// when the link stopped.
bool waitForRoom(Link& link, bool& toldFull) {
    std::unique_lock lock(link.mutex);
    const auto full = [&] {
        return link.queuedMessages > link.limits.maxQueuedMessages || link.queuedBytes > link.limits.maxQueuedBytes;
    };
    if (full() && !link.stopped && !toldFull) {
        toldFull = true;
        const std::string line = "SocketConnection: Receive queue full (" + std::to_string(link.queuedMessages) +
                                 " messages, " + std::to_string(link.queuedBytes) +
                                 " bytes): reading paused until the map catches up";
        lock.unlock();
        Log::info(line);
        lock.lock();
    }
    link.changed.wait(lock, [&] { return link.stopped || !full(); });
    return !link.stopped;
}

// Read: what has arrived is taken at once; only a quiet server is waited for, and that is worth a
// line in the log now and then (the wait goes on). 0: the server closed the connection. Throws on
// a failed read.
std::size_t readSome(const Link& link, TcpClient& client, std::vector<char>& buffer) {
    std::size_t n = 0;
    if (client.receiveNow(buffer.data(), buffer.size(), n)) return n;
    double silence = link.limits.silenceSeconds, quiet = 0;
    while (!client.waitReadable(silence)) {
        quiet += silence;
        Log::info("SocketConnection: Waiting for the game server: nothing received for " + formatNumber(quiet) + " s");
        silence = std::min(silence * 2, 600.0);
    }
    return client.receive(buffer.data(), buffer.size());
}

// Frame: the bytes of one read become messages, parsed on this thread and handed to the frame
// thread as one batch. The fault that ends the connection, if one came (the messages before it
// are handed on).
std::optional<std::string> frameAndHandOver(Link& link, const std::weak_ptr<Link>& weak, LineFramer& framer,
                                            std::vector<char>& buffer, std::size_t n) {
    auto batch = std::make_shared<ClientSocketHandler::Batch>();
    {
        std::lock_guard lock(link.mutex);
        link.takeSpare(*batch);
    }
    if (batch->messages.capacity() == 0) batch->messages.reserve(8);
    if (batch->cells.capacity() == 0)
        batch->cells.reserve(SocketConnection::kReceiveBuffer / 32); // a read's worth of short messages
    std::size_t batchBytes = 0;
    // Messages whose storage is not kept once applied (more than kKeptBytes), found while the
    // receive thread still has them at hand (the frame thread then touches no other message for it).
    std::vector<std::uint32_t> bulky;
    std::size_t storage = 0; // the bytes of the batch's message storage when it goes back
    std::optional<std::string> fault;
    try {
        framer.feed(buffer.data(), n, [&](std::string_view line) {
            if (fault) return; // nothing after a faulty message is handled
            // The message the server sends most goes the short way, as its records.
            const std::size_t from = batch->cells.size();
            if (!link.parseReplaced && parseUnitPositionsOnly(line, link.limits.message.maxRecords, batch->cells)) {
                batchBytes += queuedUnitCellsSize(line.size(), batch->cells.size() - from);
                batch->keepUnitCells(from);
                return;
            }
            ServerMessage& m = batch->nextSlot();
            link.parse(line, link.limits.message, m);
            if (m.refused) {
                Log::error(*m.error);
                return;
            }
            if (m.error) fault = *m.error;
            if (m.kind == ServerMessage::Kind::Ignored) return;
            batchBytes += queuedSize(line.size());
            const std::size_t bytes = storageBytes(m);
            if (bytes > kKeptBytes) bulky.push_back(static_cast<std::uint32_t>(batch->count));
            storage += bytes > kKeptBytes ? sizeof(ServerMessage) : bytes; // as it goes back
            batch->keepSlot();
        });
    } catch (const std::exception& e) {
        fault = e.what(); // a message too long: the lines before it still go
    }
    // The slots after the counted ones hold what earlier batches left (kept only when small) or a
    // message that was ignored or refused.
    for (std::size_t i = batch->count; i < batch->messages.size(); ++i) storage += storageBytes(batch->messages[i]);
    storage += batch->cells.capacity() * sizeof(WorldWarData::UnitCell) +
               batch->steps.capacity() * sizeof(ClientSocketHandler::Batch::Step);
    const std::size_t count = batch->messageCount();
    std::lock_guard lock(link.mutex);
    if (count == 0 || link.stopped) {
        link.giveBack(*batch, storage); // nothing to hand on: the storage goes back
        return fault;
    }
    link.queuedBytes += batchBytes;
    link.queuedMessages += count;
    // Counted now, released when the frame thread is done with the batch (never under this lock:
    // the batch lives on in the dispatcher's queue).
    batch->onDone = [weak, batchBytes, count, storage, bulky = std::move(bulky)](ClientSocketHandler::Batch& b) {
        if (auto l = weak.lock()) {
            for (const std::uint32_t i : bulky) b.messages[i] = ServerMessage{};
            {
                std::lock_guard relock(l->mutex);
                l->queuedBytes -= batchBytes;
                l->queuedMessages -= count;
                l->giveBack(b, storage);
            }
            l->changed.notify_all();
        }
    };
    link.handOver(std::move(batch));
    return fault;
}

// Serve one connection until it ends: why it ended ("" when the link stopped).
std::string serve(const std::shared_ptr<Link>& link, TcpClient& client) {
    std::vector<char> buffer(SocketConnection::kReceiveBuffer); // one buffer, reused for every read
    LineFramer framer(link->limits.maxMessageBytes);            // a fresh one: nothing of the last connection
    bool toldFull = false;
    for (;;) {
        if (!waitForRoom(*link, toldFull)) return {};
        std::size_t n = 0;
        try {
            n = readSome(*link, client, buffer);
        } catch (const std::exception& e) {
            return e.what();
        }
        if (n == 0) return "the server closed the connection";
        if (auto fault = frameAndHandOver(*link, link, framer, buffer, n)) return *fault;
        std::lock_guard lock(link->mutex);
        if (link->stopped) return {};
        link->failures = 0; // this connection delivers: the next outage starts from the first delay
    }
}

// Offline: after a failed connect or the end of a connection. Logs why (an error for the first
// failure of an outage, then an information line per attempt) before the new state shows, then
// either schedules the next connect or, without reconnecting, fails for good and drops the held
// requests. False when the link stopped.
bool goOffline(Link& link, const std::string& why) {
    bool first, again;
    double delay = 0;
    {
        std::lock_guard lock(link.mutex);
        link.client.reset(); // requests are held from now on
        if (link.stopped) return false;
        first = ++link.failures == 1;
        again = link.limits.reconnect && !link.host.empty();
        if (again) {
            thread_local std::minstd_rand rng(static_cast<unsigned>(SteadyClock::now().time_since_epoch().count()));
            delay = SocketConnection::reconnectDelay(link.failures - 1, link.limits.reconnectDelay,
                                                     link.limits.reconnectMaxDelay,
                                                     std::uniform_real_distribution<double>(0, 1)(rng));
        }
    }
    const std::string next = again ? "; connecting again in " + seconds(delay) : "";
    if (first)
        Log::error("Socket Exception: " + why + next);
    else
        Log::info("SocketConnection: still offline (" + why + ")" + next);
    std::size_t dropped = 0;
    {
        std::lock_guard lock(link.mutex);
        if (link.stopped) return false;
        link.reason = why;
        if (again) {
            link.state = State::Offline;
            link.retryAt = SteadyClock::now() +
                           std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(delay));
        } else {
            link.state = State::Failed;
            dropped = link.dropHeld();
        }
    }
    if (dropped)
        Log::warning("SocketConnection: " + std::to_string(dropped) +
                     " requests held for the game server dropped: the link has failed");
    return true;
}

// Waits until the next connect is due (offline), or until a retry is asked for (offline or
// failed). False when the link stopped.
bool waitForRetry(Link& link) {
    std::unique_lock lock(link.mutex);
    const auto go = [&] { return link.stopped || link.retryAsked; };
    if (link.state == State::Failed)
        link.changed.wait(lock, go);
    else
        link.changed.wait_until(lock, link.retryAt, go);
    if (link.stopped) return false;
    link.retryAsked = false;
    link.state = State::Connecting; // requests are held again
    return true;
}

} // namespace

std::string SocketConnection::toAscii(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xC0) {
            out.push_back('?'); // the lead byte of a UTF-8 sequence: one character
        } else if (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80) {
            out.push_back('?'); // a stray continuation byte
        }
    }
    return out;
}

std::string SocketConnection::fromAscii(const char* bytes, std::size_t n) {
    std::string out(bytes, n);
    LineFramer::decodeAscii(out.data(), out.size());
    return out;
}

double SocketConnection::reconnectDelay(int failures, double first, double most, double r) {
    const double doubled = first * std::pow(2.0, std::clamp(failures, 0, 60));
    return std::min(most, std::min(most, doubled) * (0.8 + 0.4 * r));
}

void SocketConnection::ListenForData(const std::shared_ptr<Link>& link) {
    for (;;) {
        std::string why;
        if (auto client = connectOnce(*link, why)) {
            if (goLive(*link, client, why)) {
                why = serve(link, *client);
                Log::debug("SocketConnection: connection ended: " + (why.empty() ? "the link stopped" : why));
            }
            client->close();
        }
        bool stopped;
        {
            std::lock_guard lock(link->mutex);
            stopped = link->stopped;
        }
        if (stopped) {
            Log::info(link->connections > 0 ? "SocketConnection: Server link closed"
                                             : "SocketConnection: Server link closed before it was connected");
            break;
        }
        if (!goOffline(*link, why) || !waitForRetry(*link)) break;
    }
    {
        std::lock_guard lock(link->mutex);
        link->ended = true;
        link->client.reset();
        link->connecting.reset();
    }
    link->changed.notify_all();
}

SocketConnection::Link& SocketConnection::link() {
    if (link_) return *link_;
    auto link = std::make_shared<Link>();
    const Settings& s = Engine::current().settings();
    link->host = s.text("server.host");
    link->port = static_cast<int>(s.number("server.port"));
    link->connectTimeout = s.number("server.connectTimeout");
    link->limits = LinkLimits::fromSettings(s);
    link->handOver = [](std::shared_ptr<ClientSocketHandler::Batch> b) { ClientSocketHandler::handOver(std::move(b)); };
    link->announce = [](int connections) {
        MainThread::Call(
            [](std::any n) {
                if (auto* h = ClientSocketHandler::Instance()) h->linkUp(std::any_cast<int>(n));
            },
            connections);
    };
    link_ = link;
    std::lock_guard lock(gCurrentMutex);
    gCurrent = link;
    return *link_;
}

SocketConnection::Status SocketConnection::status() const {
    if (!link_) return {};
    std::lock_guard lock(link_->mutex);
    return link_->status();
}

SocketConnection::Status SocketConnection::current() {
    std::lock_guard lock(gCurrentMutex);
    auto link = gCurrent.lock();
    if (!link) return {};
    std::lock_guard linkLock(link->mutex);
    return link->status();
}

const char* SocketConnection::stateName(State s) {
    switch (s) {
    case State::None: return "none";
    case State::Connecting: return "connecting";
    case State::Connected: return "connected";
    case State::Offline: return "offline";
    case State::Failed: return "failed";
    }
    return "none";
}

void SocketConnection::retryNow() {
    if (!link_) return;
    {
        std::lock_guard lock(link_->mutex);
        if (link_->state != State::Offline && link_->state != State::Failed) return;
        link_->retryAsked = true;
    }
    link_->changed.notify_all();
    Log::info("SocketConnection: connecting to the game server again now");
}

std::shared_ptr<TcpClient> SocketConnection::socketConnection() const {
    if (!link_) return nullptr;
    std::lock_guard lock(link_->mutex);
    return link_->client;
}

bool SocketConnection::isConnected() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->client && link_->state == State::Connected && !link_->ended;
}

bool SocketConnection::isConnecting() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->connecting != nullptr;
}

bool SocketConnection::hasEnded() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->ended || link_->state == State::Offline || link_->state == State::Failed;
}

std::size_t SocketConnection::queuedMessages() const {
    if (!link_) return 0;
    std::lock_guard lock(link_->mutex);
    return link_->queuedMessages;
}

std::size_t SocketConnection::queuedBytes() const {
    if (!link_) return 0;
    std::lock_guard lock(link_->mutex);
    return link_->queuedBytes;
}

void SocketConnection::sendMessage(const std::string& clientMessage) {
    Link& l = link();
    std::lock_guard order(l.sendMutex);
    std::shared_ptr<TcpClient> client;
    std::optional<std::string> refused;
    {
        std::lock_guard lock(l.mutex);
        if (l.stopped) return; // the scene is gone
        if (l.client)
            client = l.client;
        else
            refused = l.hold(clientMessage);
    }
    if (refused) Log::warning("SocketConnection: request refused: " + *refused);
    if (!client) return;
    try {
        client->send(toAscii(clientMessage));
    } catch (const std::exception& e) {
        // The connection is broken: it is closed (the receive thread sees the end and goes
        // offline) and the request waits for the next one.
        client->close();
        {
            std::lock_guard lock(l.mutex);
            if (l.client == client) l.client.reset();
            refused = l.hold(clientMessage);
        }
        Log::error(std::string("Socket exception: ") + e.what() +
                   (refused ? "; request refused: " + *refused : "; the request is held for the next connection"));
    }
}

void SocketConnection::connectToTcpServer() {
    Link& l = link();
    if (clientReceiveThread.joinable() || l.parse) return;
    l.parseReplaced = static_cast<bool>(parseMessage);
    l.parse = parseMessage ? parseMessage : [](std::string_view m, const MessageLimits& lim, ServerMessage& out) {
        parseServerMessage(m, lim, out);
    };
    try {
        clientReceiveThread = std::thread([link = link_] { ListenForData(link); });
    } catch (const std::exception& e) {
        Log::error(std::string("On Client connect exception ") + e.what());
        std::lock_guard lock(l.mutex);
        l.ended = true;
    }
}

void SocketConnection::awake() { link(); }

void SocketConnection::start() { connectToTcpServer(); }

SocketConnection::~SocketConnection() {
    onDestroy();
    link_.reset();
}

void SocketConnection::onDestroy() {
    if (!link_) return;
    std::size_t dropped;
    {
        std::lock_guard lock(link_->mutex);
        if (link_->stopped) return;
        link_->stopped = true;
        dropped = link_->dropHeld();
        if (link_->client) link_->client->close();         // wakes the blocked read
        if (link_->connecting) link_->connecting->close(); // aborts a connect under way
    }
    link_->changed.notify_all(); // wakes a receive thread waiting for room or for the next connect
    {
        std::lock_guard lock(gCurrentMutex);
        if (gCurrent.lock() == link_) gCurrent.reset();
    }
    if (dropped)
        Log::info("SocketConnection: " + std::to_string(dropped) + " requests held for the game server dropped with the scene");
    if (!clientReceiveThread.joinable()) return;
    // The thread ends at once; only a host name that is still being resolved can hold it. It is
    // given a second, then left to end on its own: it delivers nothing more.
    bool ended;
    {
        std::unique_lock lock(link_->mutex);
        ended = link_->changed.wait_for(lock, std::chrono::seconds(1), [this] { return link_->ended; });
    }
    if (ended)
        clientReceiveThread.join();
    else
        clientReceiveThread.detach();
}

} // namespace gv
