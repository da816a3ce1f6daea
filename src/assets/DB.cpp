#include "assets/DB.hpp"

#include "platform/core/engine.hpp"
#include "platform/core/text.hpp"

#include <sqlite3.h>
#include <sys/stat.h>

#include <deque>
#include <optional>
#include <unordered_map>

namespace gv {

namespace {

// Finalises the statement of one read, whatever way the read ends.
struct Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { if (stmt) sqlite3_finalize(stmt); }
};

// Closes the shared connection when a read ends, also after a failure, so that the next read finds
// it closed as it expects.
struct CloseOnExit {
    DB::Connection& con;
    ~CloseOnExit() { con.close(); }
};
// What identifies one state of the database file: a picture read from it stays valid while the
// file (and its write-ahead log, if any) keeps its identity, size and modification time.
struct FileStamp {
    struct Part {
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = -1;
        long long mtimeSec = 0, mtimeNsec = 0;
        bool operator==(const Part&) const = default;
    };
    std::string path;
    Part file, wal;
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp::Part> statPart(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp::Part{st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec),
                           static_cast<long long>(st.st_mtim.tv_nsec)};
}

std::optional<FileStamp> stampOf(const std::string& path) {
    auto file = statPart(path);
    if (!file) return std::nullopt;
    return FileStamp{path, *file, statPart(path + "-wal").value_or(FileStamp::Part{})};
}

// Decoded pictures by name, for the file state they were read from. A picture is found while any
// texture still shows it, and the most recently read ones are kept up to a byte budget besides.
struct PictureCache {
    static constexpr std::size_t kKeepBytes = 64u << 20;
    struct Entry {
        std::weak_ptr<Texture::Store> store;
        int width = 0, height = 0;
    };
    std::optional<FileStamp> stamp;
    std::unordered_map<std::string, Entry> byName;
    std::deque<std::shared_ptr<Texture::Store>> recent;
    std::size_t recentBytes = 0;

    void clear() {
        byName.clear();
        recent.clear();
        recentBytes = 0;
    }
    void keep(const std::string& name, const Texture& t) {
        byName[name] = Entry{t.store(), t.width(), t.height()};
        recent.push_back(t.store());
        recentBytes += t.pixels().size();
        while (recentBytes > kKeepBytes && recent.size() > 1) {
            recentBytes -= recent.front()->bytes.size();
            recent.pop_front();
        }
    }
};

PictureCache& pictures() {
    static PictureCache cache;
    return cache;
}

} // namespace

std::string DB::db_Path() {
    if (Engine::exists()) return Engine::current().settings().text("images.database");
    return kDefaultConnection;
}

std::string DB::connectionStringToPath(const std::string& connection) {
    const std::string s = trim(connection);
    static constexpr std::string_view kPrefix = "URI=file:";
    if (startsWith(s, kPrefix)) return s.substr(kPrefix.size());
    return s;
}

DB::Connection& DB::dbcon() {
    static Connection connection;
    return connection;
}

void DB::Connection::open() {
    close();
    path_ = connectionStringToPath(db_Path());
    ++openCount_;
    sqlite3* h = nullptr;
    const int rc = sqlite3_open_v2(path_.c_str(), &h, SQLITE_OPEN_READONLY, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = h ? sqlite3_errmsg(h) : sqlite3_errstr(rc);
        if (h) sqlite3_close(h);
        throw GameError("cannot open image database " + path_ + ": " + why);
    }
    handle_ = h;
}

void DB::Connection::close() {
    if (handle_) sqlite3_close(handle_);
    handle_ = nullptr;
}

std::shared_ptr<Texture> DB::readImage(const std::string& imageName) {
    // A picture read before from the same state of the file is shared, not queried and decoded
    // again; the caller still gets a texture of its own (it shares the pixels until it changes them).
    PictureCache& cache = pictures();
    const auto stamp = stampOf(connectionStringToPath(db_Path()));
    if (!stamp || cache.stamp != stamp) {
        cache.clear();
        cache.stamp = stamp;
    }
    if (stamp) {
        if (auto it = cache.byName.find(imageName); it != cache.byName.end()) {
            if (auto store = it->second.store.lock()) {
                auto tex = Texture::sharing(it->second.width, it->second.height, std::move(store));
                tex->name = imageName;
                return tex;
            }
        }
    }

    Connection& con = dbcon();
    con.open();
    CloseOnExit closer{con};

    Statement st;
    static constexpr const char* kQuery = "SELECT ImageData FROM Image WHERE ImageName = ?1";
    if (sqlite3_prepare_v2(con.handle(), kQuery, -1, &st.stmt, nullptr) != SQLITE_OK)
        throw GameError("image database " + con.path() + ": " + sqlite3_errmsg(con.handle()));
    // The name is bound as a parameter, never spliced into the statement text.
    if (sqlite3_bind_text(st.stmt, 1, imageName.data(), static_cast<int>(imageName.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK)
        throw GameError("image database: cannot bind image name: " + std::string(sqlite3_errmsg(con.handle())));

    std::shared_ptr<Texture> result;
    for (;;) {
        const int rc = sqlite3_step(st.stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW)
            throw GameError("image database: reading \"" + imageName + "\" failed: " + sqlite3_errmsg(con.handle()));
        if (sqlite3_column_type(st.stmt, 0) != SQLITE_BLOB)
            throw GameError("image database: ImageData of \"" + imageName + "\" is not a binary value");
        const auto* bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.stmt, 0));
        const auto size = static_cast<std::size_t>(sqlite3_column_bytes(st.stmt, 0));
        auto tex = std::make_shared<Texture>(64, 64);
        tex->loadImage(bytes, size);
        tex->name = imageName;
        result = std::move(tex); // the last matching row wins
    }
    if (result && stamp) cache.keep(imageName, *result);
    return result;
}

std::shared_ptr<Sprite> DB::readSprite(const std::string& FilePath, float PixelsPerUnit) {
    auto tex = readImage(FilePath);
    if (!tex) throw GameError("image database has no image named \"" + FilePath + "\"");
    tex->filterMode = FilterMode::Point;
    auto sprite = Sprite::create(tex, 0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height()),
                                 {0.5f, 0.5f}, PixelsPerUnit);
    sprite->name = FilePath;
    return sprite;
}

} // namespace gv
