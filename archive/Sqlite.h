#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/Errors.h"

struct sqlite3;
struct sqlite3_stmt;

namespace velmaro::archive {

// A failure reported by SQLite. Code() is the extended result code; PrimaryCode()
// the basic one (11 = damaged, 26 = not a database), which callers compare.
class SqliteError : public Error {
public:
    SqliteError(int code, const std::string& message) : Error(message), code_(code) {}
    // The error with SQLite's own text for the code.
    static SqliteError FromCode(int code);
    int Code() const { return code_; }
    int PrimaryCode() const { return code_ & 0xFF; }

private:
    int code_;
};

// One bound value: SQL NULL, an integer or a text.
class SqlValue {
public:
    SqlValue() = default;
    SqlValue(std::nullptr_t) {}
    SqlValue(std::int64_t v) : value_(v) {}
    SqlValue(int v) : value_(static_cast<std::int64_t>(v)) {}
    SqlValue(std::string v) : value_(std::move(v)) {}
    SqlValue(const char* v) : value_(std::string(v)) {}
    SqlValue(const std::optional<std::string>& v) {
        if (v) value_ = *v;
    }

    bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
    const std::int64_t* Int() const { return std::get_if<std::int64_t>(&value_); }
    const std::string* Text() const { return std::get_if<std::string>(&value_); }
    bool operator==(const SqlValue&) const = default;

private:
    std::variant<std::monostate, std::int64_t, std::string> value_;
};

// Named parameters ("$j", "$t", ...) with their values.
using SqlParams = std::vector<std::pair<std::string, SqlValue>>;

// Whether a file can be a database: missing, empty or starting with SQLite's
// header. Checked before opening, because SQLite rewrites the "-shm" file of a
// file that is not a database while it finds out.
bool HasDatabaseHeader(const std::string& path);

// One prepared statement; text reaches SQLite only through bound parameters.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    void Bind(const SqlParams& params);
    // Advances to the next row: true while a row is there.
    bool Step();
    // Ready to run again with new bindings.
    void Reset();
    bool IsNull(int column) const;
    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::optional<std::string> OptionalText(int column) const;
    SqlValue Value(int column) const;
    int ColumnCount() const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// One connection to a database file, closed with the object.
class SqliteConnection {
public:
    // Opens (creating when missing) the file for reading and writing.
    static SqliteConnection Open(const std::string& path);

    SqliteConnection() = default;
    ~SqliteConnection();
    SqliteConnection(SqliteConnection&& other) noexcept;
    SqliteConnection& operator=(SqliteConnection&& other) noexcept;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // Runs every statement of the text for its effect, each with the parameters it names.
    void Exec(std::string_view sql, const SqlParams& params = {});
    // The first column of the first row, or nothing when there is no row.
    std::optional<SqlValue> Scalar(std::string_view sql, const SqlParams& params = {});
    SqliteStatement Prepare(std::string_view sql);
    // Frees the page cache of this connection.
    void ReleaseMemory();
    void Close();
    sqlite3* Handle() const { return db_; }

private:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    sqlite3* db_ = nullptr;
};

// A write transaction begun IMMEDIATE, so another connection waits for the busy
// timeout at the start instead of failing at commit. Rolled back unless committed.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteConnection& connection);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void Commit();

private:
    SqliteConnection& connection_;
    bool open_ = true;
};

// Throws SqliteError for a result code that is not a success.
void ThrowOnSqliteError(sqlite3* db, int rc);

}  // namespace velmaro::archive
