#include "worldmap/net/SocketConnection.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/net.hpp"
#include "platform/text.hpp"
#include "worldmap/net/ClientSocketHandler.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace gv {

// What the frame thread and the receive thread share. Every field is read and written under
// `mutex`, except the constants set before the thread starts.
struct SocketConnection::Link {
    std::mutex mutex;
    std::shared_ptr<TcpClient> connecting; // the client while its connect is under way
    std::shared_ptr<TcpClient> client;     // set once, by the receive thread, when connected
    bool stopped = false;                  // the scene's link is gone: deliver nothing more
    bool ended = false;                    // the receive loop has ended
    std::condition_variable endedChanged;

    // Constants of this link.
    std::string host;
    int port = kDefaultPort;
    double connectTimeout = 10;
    std::size_t maxMessageBytes = kDefaultMaxMessageBytes;
    /// Hands one message (without its line end) on; may throw to end the link.
    std::function<void(const std::string&)> deliver;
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

GameError tooLong(std::size_t maxMessageBytes) {
    return GameError("a message is longer than " + std::to_string(maxMessageBytes) + " bytes");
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
    for (char& c : out)
        if (static_cast<unsigned char>(c) > 127) c = '?';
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
            Log::info("Server link closed before it was connected");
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
    Log::info("Connected to the game server " + link->host + ":" + std::to_string(link->port));

    std::vector<char> buffer(kReceiveBuffer); // one buffer, reused for every read
    std::string pending;                       // text after the last line end, for the next message
    try {
        for (;;) {
            const std::size_t n = client->receive(buffer.data(), buffer.size());
            if (n == 0) throw GameError("the server closed the connection");
            // Only the new text can hold a line end: a long message is not scanned again per read.
            std::size_t scanFrom = pending.size();
            pending += fromAscii(buffer.data(), n);
            std::size_t start = 0, lineEnd;
            while ((lineEnd = pending.find('\n', scanFrom)) != std::string::npos) {
                // Also a message whose line end came in the read that took it past the maximum.
                if (lineEnd - start > link->maxMessageBytes) throw tooLong(link->maxMessageBytes);
                std::string message = pending.substr(start, lineEnd - start);
                start = scanFrom = lineEnd + 1;
                std::lock_guard lock(link->mutex);
                if (link->stopped) throw GameError("link stopped");
                link->deliver(message);
            }
            if (start > 0) pending.erase(0, start);
            if (pending.size() > link->maxMessageBytes) throw tooLong(link->maxMessageBytes);
        }
    } catch (const std::exception& e) {
        bool stopped;
        {
            std::lock_guard lock(link->mutex);
            stopped = link->stopped;
        }
        if (stopped)
            Log::info("Server link closed");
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
    // Settings that do not parse are reported and replaced by their defaults.
    auto number = [&s](const char* key, double fallback, double min, double max) {
        const auto text = s.find(key);
        if (!text) return fallback;
        double v = 0;
        if (tryParseDouble(*text, v) && v >= min && v <= max) return v;
        Log::error(std::string(key) + ": \"" + *text + "\" is not a number from " + formatNumber(min) + " to " +
                   formatNumber(max) + "; using " + formatNumber(fallback));
        return fallback;
    };
    link->port = static_cast<int>(number("server.port", kDefaultPort, 1, 65535));
    link->connectTimeout = number("server.connectTimeout", 10, 0.001, 3600);
    link->maxMessageBytes = static_cast<std::size_t>(
        number("server.maxMessageBytes", static_cast<double>(kDefaultMaxMessageBytes), 1, 1e12));
    link->deliver = [](const std::string& message) { ClientSocketHandler::receiveMessageFromServer(message); };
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

void SocketConnection::describe(Fields<SocketConnection>& f) { (void)f; }

GV_REGISTER_COMPONENT(SocketConnection)

} // namespace gv
