#pragma once

#include "FieldInfo.h"
#include "RowStorage.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace corvane {

enum class DataSetState { Inactive, Browse, Edit, Insert };

// How a row differs from the server as last read or committed.
enum class RowStatus { Unchanged, Modified, Inserted };

enum class ChangeKind { Modified, Inserted, Deleted };

// One posted change, as a writer needs it: the row as read (all NULL for a
// new row) beside the row as it is now.
struct PendingChange {
    ChangeKind kind = ChangeKind::Modified;
    RowId row = 0;
    QVariantList original;
    QVariantList edited; // empty for a deletion
    // A new row's columns that the user set, to a value or to NULL; the
    // others are left to the server's defaults.
    std::vector<bool> assigned;
    // Columns of the row as read whose value the server decided and the data
    // set does not know (see AcceptedChange); empty when every value is known.
    std::vector<bool> unknown;
    // Columns of the row as read whose value is the one the user typed, kept
    // because the row could not be read back after its commit: the server
    // may store it in its own form ('ab ' in a CHAR as ab, 'red' as Red).
    // Empty when every value is as the server gave it.
    std::vector<bool> asTyped;
};

// A change the server took, and what the data set knows of the row since.
struct AcceptedChange {
    RowId row = 0;
    // The row as the server holds it after the change, read back by its key;
    // nothing when it could not be read (the change's own values are kept).
    std::optional<QVariantList> serverRow;
    // Columns whose values are unknown without serverRow: those the server
    // filled in (defaults, an auto-increment key, ON UPDATE columns).
    std::vector<bool> unknown;
};

// Told of every change of the rows a view shows, before and after, in the
// order an item model needs.
class RowCacheObserver {
public:
    virtual ~RowCacheObserver() = default;
    virtual void aboutToReset() {}
    virtual void resetDone() {}
    virtual void rowsAboutToBeInserted(int /*first*/, int /*last*/) {}
    virtual void rowsInserted() {}
    virtual void rowsAboutToBeRemoved(int /*first*/, int /*last*/) {}
    virtual void rowsRemoved() {}
    // Values or status of these rows changed.
    virtual void rowsChanged(int /*first*/, int /*last*/) {}
    virtual void currentChanged(int /*row*/, DataSetState /*state*/) {}
};

// The client side of a data set: the rows as read, the ordered log of posted
// changes (changed, new and deleted rows, with their original values), and
// one current row whose unposted typing is held apart until it is posted.
// It talks to no server.
//
// Rows are addressed by their place in the view (0 .. rowCount()-1). A
// deleted row leaves the view at once and comes back where it stood when its
// deletion is cancelled.
class RowCache final {
public:
    explicit RowCache(RowCacheObserver *observer = nullptr);
    RowCache(const RowCache &) = delete;
    RowCache &operator=(const RowCache &) = delete;

    // Takes the rows as read; browse state on the first row; nothing pending.
    void load(QList<FieldInfo> fields, std::unique_ptr<RowStorage> rows, bool readOnly);
    // Drops rows, changes and typing; inactive.
    void clear();

    bool isActive() const { return m_state != DataSetState::Inactive; }
    // Throws CorvaneError ("データセットは閉じているため, …") unless active.
    void checkActive() const;
    bool isReadOnly() const { return m_readOnly; }
    const QList<FieldInfo> &fields() const { return m_fields; }
    int columnCount() const { return static_cast<int>(m_fields.size()); }
    int rowCount() const { return static_cast<int>(m_visible.size()); }

    // The value shown: the current row's typing, else the posted change, else as read.
    QVariant value(int row, int column) const;
    // The row's cells as stored (see RowStorage::storedCells()); false when
    // the row holds typing or a pending change, whose values only value() gives.
    bool storedCells(int row, std::span<StoredCell> cells) const;
    // The value as read or last committed; NULL in a new row.
    QVariant originalValue(int row, int column) const;
    RowStatus rowStatus(int row) const;
    // The cell differs from the value as read (for a new row: holds a value).
    bool isCellChanged(int row, int column) const;

    int currentRow() const { return m_current; }
    DataSetState state() const { return m_state; }
    // Something was typed into the current row that is not posted yet (a new
    // row in insert state: any value at all).
    bool isModified() const;

    // The current row enters edit state; in a data set without rows a new row
    // is appended in insert state instead. Throws CorvaneError when read-only.
    void edit();
    // A new empty row at the current position, in insert state (the current
    // row is posted first). Throws CorvaneError when read-only.
    void insert();
    // A new empty row at the end, in insert state.
    void append();
    // Sets a value of the current row, entering edit state when browsing.
    // False when the value means nothing for the column, the column is never
    // written (read-only, auto-increment) or the data set is read-only.
    bool setValue(int column, const QVariant &value);
    // Posts the current row's typing into the log: a row that did not change
    // leaves no change, an untouched new row disappears.
    void post();
    // Drops the current row's typing; a new row in insert state disappears.
    void cancel();
    // Removes the current row and posts its deletion at once.
    void deleteCurrent();
    // Posts the current row, then makes `row` current. False when out of range.
    bool moveTo(int row);
    bool first();
    // False (after posting) on the last row.
    bool next();

    int changeCount() const { return static_cast<int>(m_log.size()); }
    // The posted changes in the order they were first posted.
    QList<PendingChange> pendingChanges() const;
    // The server took these changes: they become the rows as read.
    void acceptChanges(const QList<AcceptedChange> &changes);
    void acceptChanges(const QList<RowId> &rows);
    // Drops the current row's typing and rolls back every posted change.
    void cancelChanges();

private:
    struct LoggedChange {
        ChangeKind kind = ChangeKind::Modified;
        quint64 sequence = 0;
        QVariantList edited;
        std::vector<bool> assigned; // of a new row, see PendingChange
    };

    void checkWritable() const;
    QVariantList storedRow(RowId id) const;
    QVariantList postedRow(RowId id) const;
    QVariantList nullRow() const;
    bool isNullRow(const QVariantList &values) const;
    // A new row the user has not touched: no value and no column set to NULL.
    bool isUntouchedNewRow() const;
    bool sameRow(const QVariantList &a, const QVariantList &b) const;
    void addNewRow(int at);
    // Takes a view row out of the view, the row order and the storage.
    void dropRow(int row);
    void eraseFromOrder(RowId id);
    void setCurrent(int row, DataSetState state);

    RowCacheObserver *m_observer;
    QList<FieldInfo> m_fields;
    std::unique_ptr<RowStorage> m_rows;
    bool m_readOnly = false;
    // Every row, deleted-but-pending ones included, in the order shown.
    std::vector<RowId> m_order;
    // The rows shown: m_order without the pending deletions.
    std::vector<RowId> m_visible;
    QHash<RowId, LoggedChange> m_log;
    // What the data set knows of a row's values beyond the values themselves;
    // absent for a row whose every value the server gave.
    struct ValueOrigins {
        std::vector<bool> unknown; // see PendingChange::unknown
        std::vector<bool> asTyped; // see PendingChange::asTyped
    };
    ValueOrigins acceptedOrigins(const AcceptedChange &accepted, const LoggedChange &change,
                                 const QVariantList &before) const;
    QHash<RowId, ValueOrigins> m_origins;
    quint64 m_nextSequence = 0;
    int m_current = -1;
    DataSetState m_state = DataSetState::Inactive;
    QVariantList m_buffer;        // the current row's values while editing or inserting
    std::vector<bool> m_assigned; // of the current row while it is a new one
};

} // namespace corvane
