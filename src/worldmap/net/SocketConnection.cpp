#include "worldmap/net/SocketConnection.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/log.hpp"
#include "platform/core/text.hpp"
#include "platform/io/net.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"
#include "worldmap/net/LineFramer.hpp"
#include "worldmap/net/LinkLimits.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace gv {

// What the frame thread and the receive thread share. Every field is read and written under
// `mutex`, except the constants set before the thread starts. The receive thread takes the lock
// only for short steps (publishing the client, handing a parsed batch on, waiting for room);
// it never parses or reads the socket under it, so a send never waits for either.
struct SocketConnection::Link {
    std::mutex mutex;
    std::shared_ptr<TcpClient> connecting; // the client while its connect is under way
    std::shared_ptr<TcpClient> client;     // set once, by the receive thread, when connected
    bool stopped = false;                  // the scene's link is gone: deliver nothing more
    bool ended = false;                    // the receive loop has ended
    std::condition_variable endedChanged;
    // Received messages handed on and not yet applied (or dropped) by the frame thread.
    std::size_t queuedBytes = 0, queuedMessages = 0;
    std::condition_variable roomChanged; // queued work went down, or the link stopped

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
};

namespace {

void endLink(SocketConnection::Link& link, const std::shared_ptr<TcpClient>& client) {
    {
        std::lock_guard lock(link.mutex);
        link.ended = true;
        link.connecting.reset();
        if (client) client->close();
    }
    link.endedChanged.notify_all();
}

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

void SocketConnection::ListenForData(const std::shared_ptr<Link>& link) {
    auto client = std::make_shared<TcpClient>();
    bool stoppedEarly;
    {
        std::lock_guard lock(link->mutex);
        stoppedEarly = link->stopped;
        if (!stoppedEarly) link->connecting = client; // so that the end of the scene can abort it
    }
    if (stoppedEarly) {
        endLink(*link, nullptr);
        return;
    }
    try {
        client->connect(link->host, link->port, link->connectTimeout);
    } catch (const std::exception& e) {
        bool stopped;
        {
            std::lock_guard lock(link->mutex);
            stopped = link->stopped;
        }
        if (stopped)
            Log::info("SocketConnection: Server link closed before it was connected");
        else
            Log::error(std::string("Socket Exception: ") + e.what());
        endLink(*link, nullptr);
        return;
    }
    {
        std::lock_guard lock(link->mutex);
        link->connecting.reset();
        if (link->stopped) {
            link->ended = true;
            client->close();
            link->endedChanged.notify_all();
            return;
        }
        link->client = client;
    }
    Log::info("SocketConnection: Connected to the game server " + link->host + ":" + std::to_string(link->port));

    std::vector<char> buffer(kReceiveBuffer); // one buffer, reused for every read
    LineFramer framer(link->limits.maxMessageBytes);
    const std::weak_ptr<Link> weak = link;
    bool toldFull = false;
    try {
        for (;;) {
            // Room first: while the frame thread has more than the limits waiting, nothing is read.
            {
                std::unique_lock lock(link->mutex);
                const auto full = [&] {
                    return link->queuedMessages > link->limits.maxQueuedMessages ||
                           link->queuedBytes > link->limits.maxQueuedBytes;
                };
                if (full() && !link->stopped && !toldFull) {
                    toldFull = true;
                    Log::info("SocketConnection: Receive queue full (" + std::to_string(link->queuedMessages) +
                              " messages, " + std::to_string(link->queuedBytes) +
                              " bytes): reading paused until the map catches up");
                }
                link->roomChanged.wait(lock, [&] { return link->stopped || !full(); });
                if (link->stopped) throw GameError("link stopped");
            }
            // What has arrived is taken at once; only a quiet server is waited for, and that is
            // worth a line in the log now and then (the wait goes on).
            std::size_t n = 0;
            if (!client->receiveNow(buffer.data(), buffer.size(), n)) {
                double silence = link->limits.silenceSeconds, quiet = 0;
                while (!client->waitReadable(silence)) {
                    quiet += silence;
                    Log::info("SocketConnection: Waiting for the game server: nothing received for " +
                              formatNumber(quiet) + " s");
                    silence = std::min(silence * 2, 600.0);
                }
                n = client->receive(buffer.data(), buffer.size());
            }
            if (n == 0) throw GameError("the server closed the connection");

            auto batch = std::make_shared<ClientSocketHandler::Batch>();
            {
                std::lock_guard lock(link->mutex);
                link->takeSpare(*batch);
            }
            if (batch->messages.capacity() == 0) batch->messages.reserve(8);
            if (batch->cells.capacity() == 0) batch->cells.reserve(kReceiveBuffer / 32); // a read's worth of short messages
            std::size_t batchBytes = 0;
            // Messages whose storage is not kept once applied (more than kKeptBytes), found while
            // the receive thread still has them at hand (the frame thread then touches no other
            // message for it).
            std::vector<std::uint32_t> bulky;
            std::size_t storage = 0; // the bytes of the batch's message storage when it goes back
            std::optional<std::string> fault;
            try {
                framer.feed(buffer.data(), n, [&](std::string_view line) {
                    if (fault) return; // nothing after a faulty message is handled
                    // The message the server sends most goes the short way, as its records.
                    const std::size_t from = batch->cells.size();
                    if (!link->parseReplaced &&
                        parseUnitPositionsOnly(line, link->limits.message.maxRecords, batch->cells)) {
                        batchBytes += queuedUnitCellsSize(line.size(), batch->cells.size() - from);
                        batch->keepUnitCells(from);
                        return;
                    }
                    ServerMessage& m = batch->nextSlot();
                    link->parse(line, link->limits.message, m);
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
            // The slots after the counted ones hold what earlier batches left (kept only when
            // small) or a message that was ignored or refused.
            for (std::size_t i = batch->count; i < batch->messages.size(); ++i)
                storage += storageBytes(batch->messages[i]);
            storage += batch->cells.capacity() * sizeof(WorldWarData::UnitCell) +
                       batch->steps.capacity() * sizeof(ClientSocketHandler::Batch::Step);
            if (const std::size_t count = batch->messageCount(); count > 0) {
                std::lock_guard lock(link->mutex);
                if (link->stopped) throw GameError("link stopped");
                link->queuedBytes += batchBytes;
                link->queuedMessages += count;
                // Counted now, released when the frame thread is done with the batch (never under
                // this lock: the batch lives on in the dispatcher's queue).
                batch->onDone = [weak, batchBytes, count, storage, bulky = std::move(bulky)](ClientSocketHandler::Batch& b) {
                    if (auto l = weak.lock()) {
                        for (const std::uint32_t i : bulky) b.messages[i] = ServerMessage{};
                        {
                            std::lock_guard lock(l->mutex);
                            l->queuedBytes -= batchBytes;
                            l->queuedMessages -= count;
                            l->giveBack(b, storage);
                        }
                        l->roomChanged.notify_all();
                    }
                };
                link->handOver(std::move(batch));
            } else {
                std::lock_guard lock(link->mutex); // nothing to hand on: the storage goes back
                link->giveBack(*batch, storage);
            }
            if (fault) throw GameError(*fault);
        }
    } catch (const std::exception& e) {
        bool stopped;
        {
            std::lock_guard lock(link->mutex);
            stopped = link->stopped;
        }
        if (stopped)
            Log::info("SocketConnection: Server link closed");
        else
            Log::error(std::string("Socket Exception: ") + e.what());
    }
    endLink(*link, client);
}

std::shared_ptr<TcpClient> SocketConnection::socketConnection() const {
    if (!link_) return nullptr;
    std::lock_guard lock(link_->mutex);
    return link_->client;
}

bool SocketConnection::isConnected() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->client && !link_->ended;
}

bool SocketConnection::isConnecting() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->connecting != nullptr;
}

bool SocketConnection::hasEnded() const {
    if (!link_) return false;
    std::lock_guard lock(link_->mutex);
    return link_->ended;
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
    std::shared_ptr<TcpClient> client;
    if (link_) {
        std::lock_guard lock(link_->mutex);
        if (!link_->ended) client = link_->client;
    }
    if (!client) return; // not connected (yet, or any more): dropped
    try {
        client->send(toAscii(clientMessage));
    } catch (const std::exception& e) {
        Log::error(std::string("Socket exception: ") + e.what());
    }
}

void SocketConnection::connectToTcpServer() {
    if (link_) return;
    auto link = std::make_shared<Link>();
    const Settings& s = Engine::current().settings();
    link->host = s.get("server.host");
    link->port = static_cast<int>(numberSetting(s, "server.port", kDefaultPort, 1, 65535));
    link->connectTimeout = numberSetting(s, "server.connectTimeout", 10, 0.001, 3600);
    link->limits = LinkLimits::fromSettings(s);
    link->parseReplaced = static_cast<bool>(parseMessage);
    link->parse = parseMessage ? parseMessage : [](std::string_view m, const MessageLimits& l, ServerMessage& out) {
        parseServerMessage(m, l, out);
    };
    link->handOver = [](std::shared_ptr<ClientSocketHandler::Batch> b) { ClientSocketHandler::handOver(std::move(b)); };
    link_ = link;
    try {
        clientReceiveThread = std::thread([link] { ListenForData(link); });
    } catch (const std::exception& e) {
        Log::error(std::string("On Client connect exception ") + e.what());
        std::lock_guard lock(link->mutex);
        link->ended = true;
    }
}

void SocketConnection::start() { connectToTcpServer(); }

SocketConnection::~SocketConnection() {
    onDestroy();
    link_.reset();
}

void SocketConnection::onDestroy() {
    if (!link_) return;
    {
        std::lock_guard lock(link_->mutex);
        link_->stopped = true;
        link_->roomChanged.notify_all();                    // wakes a receive thread waiting for room
        if (link_->client) link_->client->close();         // wakes the blocked read
        if (link_->connecting) link_->connecting->close(); // aborts a connect under way
    }
    if (!clientReceiveThread.joinable()) return;
    // The thread ends at once; only a host name that is still being resolved can hold it. It is
    // given a second, then left to end on its own: it delivers nothing more.
    bool ended;
    {
        std::unique_lock lock(link_->mutex);
        ended = link_->endedChanged.wait_for(lock, std::chrono::seconds(1), [this] { return link_->ended; });
    }
    if (ended)
        clientReceiveThread.join();
    else
        clientReceiveThread.detach();
}

} // namespace gv
