/*
 * Finds the ground point under a pixel by casting the main camera's ray at the scene's colliders,
 * and builds throwaway SQLite image databases. A scratch database is a file in the temporary
 * directory with one Image table, removed with its object. Each added picture is encoded as PNG
 * and inserted over a connection of its own, so no handle stays open between calls and an engine
 * can be pointed at the path.
 */
#include "stage/StageFixture.hpp"

#include "platform/components/physics.hpp"

#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <unistd.h>

namespace gv::test {

// The nearest collider counts, whatever it is: with a unit in front of the ground, the point lies
// on the unit.
Vec3 StageHarness::screenPayloadToGround(float x, float y) {
    auto hit = Physics::raycast(camera().screenPointToRay({x, y, 0}));
    if (!hit) throw GameError("test: the pixel meets no collider");
    return hit->point;
}

namespace {
void execOrThrow(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw GameError(sqlite3_errmsg(db));
}
} // namespace

ScratchImageDb::ScratchImageDb() {
    // The process id separates test processes running side by side, the counter the databases
    // within one process.
    static std::atomic<int> counter{0};
    path_ = (std::filesystem::temp_directory_path() /
             ("gv_scratch_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".db"))
                .string();
    // A file left by an earlier process with the same id would make CREATE TABLE fail.
    std::filesystem::remove(path_);
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    execOrThrow(db, "CREATE TABLE Image (ImageName TEXT, ImageData BLOB)");
    sqlite3_close(db);
}

ScratchImageDb::~ScratchImageDb() { std::filesystem::remove(path_); }

void ScratchImageDb::add(const std::string& name, int w, int h, Color color) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        // The cast truncates, so 0.5 becomes 127 (from 127.5); channels must lie within 0 to 1 to
        // fit a byte.
        rgba[i] = static_cast<std::uint8_t>(color.r * 255);
        rgba[i + 1] = static_cast<std::uint8_t>(color.g * 255);
        rgba[i + 2] = static_cast<std::uint8_t>(color.b * 255);
        rgba[i + 3] = static_cast<std::uint8_t>(color.a * 255);
    }
    const auto png = Texture::encodePng(w, h, rgba.data());
    sqlite3* db = nullptr;
    sqlite3_open(path_.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Image (ImageName, ImageData) VALUES (?1, ?2)", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_blob(st, 2, png.data(), static_cast<int>(png.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(st);
    // The statement goes first, since SQLite refuses to close a connection that still has one; the
    // result is checked only after both are released.
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) throw GameError("test: cannot add image " + name);
}

} // namespace gv::test
