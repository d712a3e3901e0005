/*
 * Wraps the SQLite C interface in owning types and reports failures as SqliteError. A connection
 * prepares single statements or runs whole scripts with Exec; a statement is bound, stepped, read
 * column by column and reset before reuse. A transaction begins in its constructor and rolls back
 * in its destructor unless Commit succeeded. It refers to its connection, which must therefore
 * outlive it.
 */
#include "archive/Sqlite.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "platform/FileOps.h"

namespace velmaro::archive {

void ThrowOnSqliteError(sqlite3* db, int rc) {
    // SQLITE_ROW and SQLITE_DONE are the normal results of a step, not errors.
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE) {
        return;
    }
    const char* message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    throw SqliteError(rc, message != nullptr ? message : sqlite3_errstr(rc));
}

SqliteError SqliteError::FromCode(int code) {
    return SqliteError(code, sqlite3_errstr(code));
}

bool HasDatabaseHeader(const std::string& path) {
    // A file that cannot be opened or is empty counts as acceptable, since SQLite treats an empty
    // file as a new database. One to fifteen bytes give false. The comparison covers 16 bytes
    // because the header includes the zero byte that ends the literal.
    std::ifstream file(path, std::ios::binary);
    if (!file) return true;
    char header[16] = {};
    file.read(header, sizeof header);
    if (file.gcount() == 0) return true;
    return file.gcount() == sizeof header && std::memcmp(header, "SQLite format 3", 16) == 0;
}

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db) {
    // No tail is requested, so only the first statement of the text is compiled; scripts go
    // through Exec.
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    ThrowOnSqliteError(db, rc);
}

SqliteStatement::~SqliteStatement() {
    sqlite3_finalize(stmt_);
}

namespace {

// Binds each named parameter the statement uses; a statement of a script that
// does not name a parameter simply leaves it out.
void BindParams(sqlite3* db, sqlite3_stmt* stmt, const SqlParams& params) {
    for (const auto& [name, value] : params) {
        // SQLite compares the whole parameter name, so the keys must include their prefix
        // character, as in ":id".
        int index = sqlite3_bind_parameter_index(stmt, name.c_str());
        if (index == 0) {
            continue;
        }
        int rc = SQLITE_OK;
        if (const auto* i = value.Int()) {
            rc = sqlite3_bind_int64(stmt, index, *i);
        } else if (const auto* t = value.Text()) {
            // SQLITE_TRANSIENT makes SQLite copy the text, so the parameters need not live until
            // the statement is stepped.
            rc = sqlite3_bind_text(stmt, index, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        } else {
            rc = sqlite3_bind_null(stmt, index);
        }
        ThrowOnSqliteError(db, rc);
    }
}

// The index holds customers' names and phone numbers: the database and its
// companions are for this user alone. SQLite gives the WAL, shared-memory and
// journal files it makes later the database file's mode; those of an earlier
// version are tightened here as well.
void KeepToOwner(const std::string& path) {
    // The empty suffix stands for the database file itself.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        platform::RestrictToOwner(path + suffix);
    }
}

}  // namespace

void SqliteStatement::Bind(const SqlParams& params) {
    BindParams(db_, stmt_, params);
}

bool SqliteStatement::Step() {
    int rc = sqlite3_step(stmt_);
    ThrowOnSqliteError(db_, rc);
    return rc == SQLITE_ROW;
}

void SqliteStatement::Reset() {
    // The result of sqlite3_reset only repeats the error of the last step, which Step has already
    // thrown. Clearing the bindings makes a parameter left out next time NULL instead of its old
    // value.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

bool SqliteStatement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::int64_t SqliteStatement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string SqliteStatement::Text(int column) const {
    // The text has to be fetched before its length: this call may convert the value, and
    // sqlite3_column_bytes then measures the converted form. Using the length keeps embedded zero
    // bytes.
    const auto* text = sqlite3_column_text(stmt_, column);
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)));
}

std::optional<std::string> SqliteStatement::OptionalText(int column) const {
    if (IsNull(column)) {
        return std::nullopt;
    }
    return Text(column);
}

SqlValue SqliteStatement::Value(int column) const {
    switch (sqlite3_column_type(stmt_, column)) {
        case SQLITE_NULL: return {};
        case SQLITE_INTEGER: return SqlValue(static_cast<std::int64_t>(sqlite3_column_int64(stmt_, column)));
        // Floating-point and blob columns come back as text too.
        default: return SqlValue(Text(column));
    }
}

int SqliteStatement::ColumnCount() const {
    return sqlite3_column_count(stmt_);
}

SqliteConnection SqliteConnection::Open(const std::string& path) {
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // The message belongs to the handle, so it is copied before the close. A failed open can
        // still leave a handle that must be closed.
        std::string message = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw SqliteError(rc, message);
    }
    sqlite3_extended_result_codes(db, 1);
    KeepToOwner(path);
    return SqliteConnection(db);
}

SqliteConnection::~SqliteConnection() {
    Close();
}

SqliteConnection::SqliteConnection(SqliteConnection&& other) noexcept : db_(other.db_) {
    // Clearing the source leaves one owner, so the handle is not closed twice.
    other.db_ = nullptr;
}

SqliteConnection& SqliteConnection::operator=(SqliteConnection&& other) noexcept {
    if (this != &other) {
        Close();
        db_ = other.db_;
        other.db_ = nullptr;
    }
    return *this;
}

void SqliteConnection::Close() {
    if (db_ != nullptr) {
        // sqlite3_close_v2 defers the real close until the remaining statements are finalized, so
        // a statement may be destroyed after its connection.
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void SqliteConnection::Exec(std::string_view sql, const SqlParams& params) {
    const char* rest = sql.data();
    const char* end = sql.data() + sql.size();
    while (rest < end) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        ThrowOnSqliteError(db_, sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail));
        // The guard finalizes the statement even if binding or stepping throws.
        std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
        rest = tail;
        if (!stmt) {
            continue;  // only white space or a comment was left
        }
        BindParams(db_, stmt.get(), params);
        int rc = SQLITE_ROW;
        // Rows are discarded, but a statement has to be stepped to its end to take full effect.
        while (rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt.get());
        }
        ThrowOnSqliteError(db_, rc);
    }
}

std::optional<SqlValue> SqliteConnection::Scalar(std::string_view sql, const SqlParams& params) {
    SqliteStatement statement(db_, sql);
    statement.Bind(params);
    // Nothing means that there was no row; a NULL in the first column comes back as a null
    // SqlValue instead.
    if (!statement.Step() || statement.ColumnCount() == 0) {
        return std::nullopt;
    }
    return statement.Value(0);
}

SqliteStatement SqliteConnection::Prepare(std::string_view sql) {
    return SqliteStatement(db_, sql);
}

void SqliteConnection::ReleaseMemory() {
    sqlite3_db_release_memory(db_);
}

SqliteTransaction::SqliteTransaction(SqliteConnection& connection) : connection_(connection) {
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
    // through the work. If this throws, the destructor does not run and no rollback is tried.
    connection_.Exec("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction() {
    if (open_) {
        try {
            connection_.Exec("ROLLBACK");
        } catch (...) {
            // A failed statement may already have ended the transaction.
        }
    }
}

void SqliteTransaction::Commit() {
    connection_.Exec("COMMIT");
    // Cleared only after COMMIT has succeeded, so a failed commit is still rolled back by the
    // destructor.
    open_ = false;
}

}  // namespace velmaro::archive
