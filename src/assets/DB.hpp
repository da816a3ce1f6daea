#pragma once
// Reader of the local image database: table Image (ImageName, ImageData), one row per picture.
// Every instance shares one connection; it is opened at the start of each read that queries the
// file and closed at its end. Pictures are shared by name: a picture read before from the same
// state of the file (same file, size and modification time) is handed out again without a query
// and decode, as a texture of the caller's own that shares the decoded pixels. Any change of the
// file drops what was kept.
#include "platform/components/render.hpp"

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace gv {

class DB {
public:
    /// The phone's image database, the built-in value of `images.database`.
    static constexpr const char* kDefaultConnection =
        "URI=file://data/user/0/com.brackwater.DUVO.Sundermere/databases/ww2_data.db";

    /// The one connection of the process. Its file path is taken from the `images.database`
    /// setting each time it opens, so a host can point it at another file between reads.
    class Connection {
    public:
        Connection() = default;
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { close(); }
        /// Opens the database file read-only. Throws GameError when it cannot be opened.
        void open();
        void close();
        bool isOpen() const { return handle_ != nullptr; }
        sqlite3* handle() const { return handle_; }
        /// The file path that the last open used.
        const std::string& path() const { return path_; }
        /// Number of times the connection has been opened (diagnostics and tests).
        int openCount() const { return openCount_; }

    private:
        sqlite3* handle_ = nullptr;
        std::string path_;
        int openCount_ = 0;
    };

    DB() = default;

    /// The texture decoded from the row named `imageName`; null when there is no such row. With
    /// several rows of that name the last one returned wins. Each call gives a new texture; calls
    /// for the same name share its pixels until the database file changes. Throws GameError when the database
    /// cannot be read or a row's data is not a binary value.
    static std::shared_ptr<Texture> readImage(const std::string& imageName);
    /// A sprite over the whole picture, pivot at its centre, point filtered. Throws GameError when
    /// the picture is missing.
    static std::shared_ptr<Sprite> readSprite(const std::string& FilePath, float PixelsPerUnit);
    /// readImage through an instance.
    std::shared_ptr<Texture> readTex(const std::string& FilePath) const { return readImage(FilePath); }

    /// The configured connection string or path (`images.database`).
    static std::string db_Path();
    /// A connection string "URI=file:..." or a plain path, as a file path.
    static std::string connectionStringToPath(const std::string& connection);
    /// The shared connection, created at first use and never replaced.
    static Connection& dbcon();
};

} // namespace gv
