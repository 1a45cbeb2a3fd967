/*
 * Keeps an editable table in memory in three layers: the stored rows, a log of posted changes
 * keyed by row id, and a buffer with the unposted typing of the current row. Typing goes into the
 * buffer, post() moves it to the log, and acceptChanges() writes logged values into the storage;
 * value() looks through the layers in the opposite direction. View positions shift as rows come
 * and go, so the log and the two order lists use row ids instead. The observer is called in the
 * middle of many steps and may read back, so the order of assignments around those calls matters.
 */
#include "RowCache.h"

#include "CorvaneError.h"
#include "ValueConversion.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace Qt::StringLiterals;

namespace corvane {

namespace {

// A table whose rows took this much is worth giving the memory back for.
constexpr qsizetype BigStorageBytes = qsizetype(64) << 20;

void giveFreedMemoryBack() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

// Stands in when no observer is given. Its methods are the empty ones of the base class, so
// m_observer is not null and the calls through it need no check.
RowCacheObserver &silentObserver() {
    static RowCacheObserver observer;
    return observer;
}

} // namespace

RowCache::RowCache(RowCacheObserver *observer)
    : m_observer(observer ? observer : &silentObserver()) {}

void RowCache::load(QList<FieldInfo> fields, std::unique_ptr<RowStorage> rows, bool readOnly) {
    m_observer->aboutToReset();
    m_fields = std::move(fields);
    m_rows = std::move(rows);
    m_readOnly = readOnly;
    // Both tables are keyed by row id, and ids start again at 0 below; entries left from the
    // previous rows would attach themselves to unrelated new ones.
    m_log.clear();
    m_origins.clear();
    m_buffer.clear();
    // The storage must number its rows from 0 to rowCount() - 1, because the index is taken as the
    // id. With three rows both lists become 0, 1, 2.
    m_order.resize(static_cast<size_t>(m_rows->rowCount()));
    for (size_t i = 0; i < m_order.size(); ++i)
        m_order[i] = static_cast<RowId>(i);
    m_visible = m_order;
    m_current = m_visible.empty() ? -1 : 0;
    m_state = DataSetState::Browse;
    m_observer->resetDone();
    m_observer->currentChanged(m_current, m_state);
}

void RowCache::clear() {
    if (!isActive())
        return;
    m_observer->aboutToReset();
    m_fields.clear();
    // Measured before the storage is destroyed, since the size cannot be asked for afterwards.
    const bool wasBig = m_rows && m_rows->byteSize() >= BigStorageBytes;
    m_rows.reset();
    // Swapping with an empty vector releases the capacity too, which clear() on the vector need
    // not do.
    std::vector<RowId>().swap(m_order);
    std::vector<RowId>().swap(m_visible);
    m_log.clear();
    m_origins.clear();
    m_buffer.clear();
    m_current = -1;
    m_state = DataSetState::Inactive;
    m_readOnly = false;
    // The allocator keeps what a big table freed for the next one; given
    // back, closing a big table gives its memory back to the system.
    if (wasBig)
        giveFreedMemoryBack();
    m_observer->resetDone();
    m_observer->currentChanged(m_current, m_state);
}

QVariant RowCache::value(int row, int column) const {
    // The buffer counts only in these two states. In browse state it is empty, so a read from it
    // would be out of range.
    if (row == m_current && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return m_buffer.at(column);
    const RowId id = m_visible.at(static_cast<size_t>(row));
    if (!m_log.isEmpty()) {
        const auto change = m_log.constFind(id);
        if (change != m_log.cend() && change->kind != ChangeKind::Deleted)
            return change->edited.at(column);
    }
    return m_rows->value(id, column);
}

bool RowCache::storedCells(int row, std::span<StoredCell> cells) const {
    if (row == m_current && (m_state == DataSetState::Edit || m_state == DataSetState::Insert))
        return false;
    const RowId id = m_visible.at(static_cast<size_t>(row));
    if (m_log.contains(id))
        return false;
    m_rows->storedCells(id, cells);
    return true;
}

QVariant RowCache::originalValue(int row, int column) const {
    return m_rows->value(m_visible.at(static_cast<size_t>(row)), column);
}

RowStatus RowCache::rowStatus(int row) const {
    if (row == m_current && m_state == DataSetState::Insert)
        return RowStatus::Inserted;
    // Past this point a posted change decides the status, even while the row is being edited
    // again. Typing a posted row back to its stored values therefore still shows Modified until
    // post() removes the entry.
    const RowId id = m_visible.at(static_cast<size_t>(row));
    const auto change = m_log.constFind(id);
    if (change != m_log.cend())
        return change->kind == ChangeKind::Inserted ? RowStatus::Inserted : RowStatus::Modified;
    if (row == m_current && m_state == DataSetState::Edit && !sameRow(m_buffer, storedRow(id)))
        return RowStatus::Modified;
    return RowStatus::Unchanged;
}

bool RowCache::isCellChanged(int row, int column) const {
    switch (rowStatus(row)) {
    case RowStatus::Unchanged:
        return false;
    case RowStatus::Inserted:
        // A new row is stored as all NULL, so holding a value is the whole test; a column
        // explicitly set to NULL does not count as changed here.
        return !value(row, column).isNull();
    case RowStatus::Modified:
        break;
    }
    return !sameValue(value(row, column), originalValue(row, column));
}

// The buffer alone cannot tell an untouched row from one where the user set a column to NULL, as
// both are all NULL. m_assigned makes the difference.
bool RowCache::isUntouchedNewRow() const {
    return isNullRow(m_buffer) &&
           std::none_of(m_assigned.cbegin(), m_assigned.cend(), [](bool set) { return set; });
}

bool RowCache::isModified() const {
    if (m_state == DataSetState::Insert)
        return !isUntouchedNewRow();
    // Compares with the posted values, not the stored ones: reopening a row whose change is
    // already in the log does not count as new typing.
    if (m_state == DataSetState::Edit)
        return !sameRow(m_buffer, postedRow(m_visible.at(static_cast<size_t>(m_current))));
    return false;
}

void RowCache::checkActive() const {
    if (!isActive())
        throw CorvaneError(u"データセットは閉じているため, この操作は実行できません"_s);
}

void RowCache::checkWritable() const {
    checkActive();
    if (m_readOnly)
        throw CorvaneError(u"データセットは読み取り専用のため, 変更できません"_s);
}

QVariantList RowCache::storedRow(RowId id) const {
    QVariantList values;
    values.reserve(columnCount());
    for (int column = 0; column < columnCount(); ++column)
        values.append(m_rows->value(id, column));
    return values;
}

QVariantList RowCache::postedRow(RowId id) const {
    const auto change = m_log.constFind(id);
    if (change != m_log.cend() && change->kind != ChangeKind::Deleted)
        return change->edited;
    return storedRow(id);
}

QVariantList RowCache::nullRow() const {
    QVariantList values;
    values.reserve(columnCount());
    for (const FieldInfo &field : m_fields)
        values.append(nullValueOf(field));
    return values;
}

bool RowCache::isNullRow(const QVariantList &values) const {
    return std::all_of(values.cbegin(), values.cend(), [](const QVariant &v) { return v.isNull(); });
}

bool RowCache::sameRow(const QVariantList &a, const QVariantList &b) const {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!sameValue(a.at(i), b.at(i)))
            return false;
    }
    return true;
}

void RowCache::setCurrent(int row, DataSetState state) {
    // Told even when the index stays: the row at that index may be another one.
    m_current = row;
    m_state = state;
    m_observer->currentChanged(m_current, m_state);
}

void RowCache::edit() {
    checkWritable();
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    if (m_visible.empty()) {
        append();
        return;
    }
    const RowId id = m_visible.at(static_cast<size_t>(m_current));
    m_buffer = postedRow(id);
    const auto change = m_log.constFind(id);
    // A posted new row gets its column flags back, so more typing adds to them. For a row that
    // came from the server the vector is empty, which setValue() takes as nothing to record.
    m_assigned = change != m_log.cend() ? change->assigned : std::vector<bool>();
    setCurrent(m_current, DataSetState::Edit);
    m_observer->rowsChanged(m_current, m_current);
}

// The row gets its place in the storage at once, filled with NULL, but enters the log only when
// post() finds it touched. Until then cancel() or post() can take it away through dropRow().
void RowCache::addNewRow(int at) {
    const QVariantList nulls = nullRow();
    const RowId id = m_rows->appendRow(nulls);
    if (at < rowCount()) {
        const RowId before = m_visible.at(static_cast<size_t>(at));
        // The place is found by id because m_order also holds pending deletions. With order 0, 1,
        // 2 and row 1 deleted, the view is 0, 2; a new row n at view position 1 goes before id 2,
        // giving 0, 1, n, 2.
        m_order.insert(std::find(m_order.begin(), m_order.end(), before), id);
    } else {
        m_order.push_back(id);
    }
    m_observer->rowsAboutToBeInserted(at, at);
    m_visible.insert(m_visible.begin() + at, id);
    // Buffer, current row and state are set before rowsInserted(), so an observer that reads the
    // new row then gets its buffer.
    m_buffer = nulls;
    m_assigned.assign(m_fields.size(), false);
    m_current = at;
    m_state = DataSetState::Insert;
    m_observer->rowsInserted();
    m_observer->currentChanged(m_current, m_state);
}

void RowCache::insert() {
    checkWritable();
    post();
    // m_current is read after post(), which may have dropped an untouched new row and moved it. It
    // is -1 in an empty view, hence the lower bound of 0.
    addNewRow(std::max(m_current, 0));
}

void RowCache::append() {
    checkWritable();
    post();
    addNewRow(rowCount());
}

bool RowCache::setValue(int column, const QVariant &value) {
    if (!isActive() || m_readOnly || column < 0 || column >= columnCount())
        return false;
    const FieldInfo &field = m_fields.at(column);
    if (!field.isSettable())
        return false;
    // Conversion comes before edit(), so a refused value leaves the data set in browse state.
    const std::optional<QVariant> converted = toFieldValue(field, value);
    if (!converted)
        return false;
    // In a data set without rows edit() appends one, so the value below lands in a new row. Either
    // way the buffer is filled when this returns.
    if (m_state == DataSetState::Browse)
        edit();
    m_buffer[column] = *converted;
    if (static_cast<size_t>(column) < m_assigned.size())
        m_assigned[static_cast<size_t>(column)] = true;
    m_observer->rowsChanged(m_current, m_current);
    return true;
}

// The caller must leave insert state first: the observer may call value() during the removal, and
// that would read the buffer already cleared. The storage row is released last, once neither list
// refers to it.
void RowCache::dropRow(int row) {
    const RowId id = m_visible.at(static_cast<size_t>(row));
    m_observer->rowsAboutToBeRemoved(row, row);
    m_visible.erase(m_visible.begin() + row);
    eraseFromOrder(id);
    m_rows->releaseRow(id);
    m_observer->rowsRemoved();
}

void RowCache::eraseFromOrder(RowId id) {
    const auto place = std::find(m_order.begin(), m_order.end(), id);
    if (place != m_order.end())
        m_order.erase(place);
}

void RowCache::post() {
    if (m_state == DataSetState::Insert) {
        if (isUntouchedNewRow()) {
            // An untouched new row was never a change.
            const int row = m_current;
            m_buffer.clear();
            m_state = DataSetState::Browse;
            dropRow(row);
            // The row that followed moves up and becomes current. Dropping row 2 of three leaves
            // two rows and selects 1; dropping the only row gives -1.
            setCurrent(std::min(row, rowCount() - 1), DataSetState::Browse);
            return;
        }
        m_log.insert(m_visible.at(static_cast<size_t>(m_current)),
                     {ChangeKind::Inserted, m_nextSequence++, m_buffer, m_assigned});
    } else if (m_state == DataSetState::Edit) {
        const RowId id = m_visible.at(static_cast<size_t>(m_current));
        // Compared with the posted values first, so opening and leaving a row does not touch its
        // log entry. With 5 stored and 7 posted, typing 5 differs from 7 but equals the stored
        // row, so the entry is removed below.
        if (!sameRow(m_buffer, postedRow(id))) {
            auto change = m_log.find(id);
            // Tested before the comparison with the stored row, which is all NULL for a new one. A
            // posted new row set back to NULL everywhere must stay an insertion and not fall out
            // of the log.
            if (change != m_log.end() && change->kind == ChangeKind::Inserted) {
                change->edited = m_buffer;
                change->assigned = m_assigned;
            } else if (sameRow(m_buffer, storedRow(id)))
                m_log.remove(id); // typed back to the values as read
            else if (change != m_log.end())
                change->edited = m_buffer;
            else
                m_log.insert(id, {ChangeKind::Modified, m_nextSequence++, m_buffer, {}});
        }
    } else {
        return;
    }
    m_buffer.clear();
    setCurrent(m_current, DataSetState::Browse);
    m_observer->rowsChanged(m_current, m_current);
}

void RowCache::cancel() {
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        // Only the typing goes; a change posted earlier for this row stays in the log and shows
        // again.
        setCurrent(m_current, DataSetState::Browse);
        m_observer->rowsChanged(m_current, m_current);
    } else if (m_state == DataSetState::Insert) {
        const int row = m_current;
        m_buffer.clear();
        m_state = DataSetState::Browse;
        dropRow(row);
        setCurrent(std::min(row, rowCount() - 1), DataSetState::Browse);
    }
}

void RowCache::deleteCurrent() {
    checkWritable();
    if (m_current < 0)
        return;
    if (m_state == DataSetState::Insert) {
        cancel(); // the new row was never posted
        return;
    }
    // Unposted typing is dropped, not posted, and the state leaves Edit before the observer is
    // told, so reads during the removal do not go to the cleared buffer.
    m_buffer.clear();
    m_state = DataSetState::Browse;
    const int row = m_current;
    const RowId id = m_visible.at(static_cast<size_t>(row));
    auto change = m_log.find(id);
    if (change != m_log.end() && change->kind == ChangeKind::Inserted) {
        // A new row that the server never saw: it simply goes.
        m_log.erase(change);
        dropRow(row);
    } else {
        if (change != m_log.end()) {
            // The entry keeps its sequence number: an edit posted as number 4 and then deleted is
            // still written at place 4.
            change->kind = ChangeKind::Deleted;
            change->edited.clear();
        } else {
            m_log.insert(id, {ChangeKind::Deleted, m_nextSequence++, {}, {}});
        }
        // Unlike dropRow(), this leaves the id in m_order and the row in the storage.
        // pendingChanges() needs the original values, and cancelChanges() needs the place to bring
        // the row back to.
        m_observer->rowsAboutToBeRemoved(row, row);
        m_visible.erase(m_visible.begin() + row);
        m_observer->rowsRemoved();
    }
    setCurrent(std::min(row, rowCount() - 1), DataSetState::Browse);
}

bool RowCache::moveTo(int row) {
    if (!isActive() || row < 0 || row >= rowCount())
        return false;
    const int from = m_current;
    const int countBefore = rowCount();
    post();
    // With four rows and an untouched new row at 1, a move to 3 ends at 2, which is the same row
    // after the shift. A move to 1 itself selects the row that followed. If the new row was the
    // only one, the result is -1 and the method returns false.
    if (rowCount() < countBefore) {
        // Posting took the untouched new row at `from` away.
        if (row == from)
            row = std::min(row, rowCount() - 1);
        else if (row > from)
            --row;
    }
    setCurrent(row, DataSetState::Browse);
    return row >= 0;
}

bool RowCache::first() {
    if (!isActive())
        return false;
    // Posted before counting, because dropping an untouched new row can leave the view empty.
    post();
    return rowCount() > 0 && moveTo(0);
}

bool RowCache::next() {
    if (!isActive())
        return false;
    if (m_current + 1 >= rowCount()) {
        post();
        return false;
    }
    // Leaving an untouched new row at 1 asks for 2; moveTo() corrects that to 1 after the drop, so
    // no row is skipped.
    return moveTo(m_current + 1);
}

QList<PendingChange> RowCache::pendingChanges() const {
    QList<std::pair<quint64, RowId>> order;
    order.reserve(m_log.size());
    for (auto it = m_log.cbegin(); it != m_log.cend(); ++it)
        order.append({it->sequence, it.key()});
    // The hash has no order of its own, so the entries are sorted by sequence number. These
    // numbers are unique, and the row id in the pair does not decide anything.
    std::sort(order.begin(), order.end());

    QList<PendingChange> changes;
    changes.reserve(order.size());
    for (const auto &[sequence, id] : order) {
        const auto logged = m_log.constFind(id);
        const ValueOrigins origins = m_origins.value(id);
        changes.append({logged->kind, id, storedRow(id), logged->edited, logged->assigned, origins.unknown,
                        origins.asTyped});
    }
    return changes;
}

void RowCache::acceptChanges(const QList<RowId> &rows) {
    QList<AcceptedChange> changes;
    changes.reserve(rows.size());
    // Without a server row the change's own values are kept, and no column is marked unknown.
    for (const RowId id : rows)
        changes.append({id, std::nullopt, {}});
    acceptChanges(changes);
}

void RowCache::acceptChanges(const QList<AcceptedChange> &changes) {
    if (changes.isEmpty())
        return;
    for (const AcceptedChange &accepted : changes) {
        const RowId id = accepted.row;
        const auto change = m_log.constFind(id);
        // Rows without a pending change are skipped, which also makes a repeated id harmless: its
        // entry is gone after the first time.
        if (change == m_log.cend())
            continue;
        // The row left the view when it was deleted, so only its hidden place, its storage and its
        // origins remain to be dropped.
        if (change->kind == ChangeKind::Deleted) {
            eraseFromOrder(id);
            m_rows->releaseRow(id);
            m_origins.remove(id);
        } else {
            // Must run before setRow(), which overwrites the stored values that acceptedOrigins()
            // compares with.
            const ValueOrigins origins = acceptedOrigins(accepted, *change, storedRow(id));
            m_rows->setRow(id, accepted.serverRow ? *accepted.serverRow : change->edited);
            if (origins.unknown.empty() && origins.asTyped.empty())
                m_origins.remove(id);
            else
                m_origins.insert(id, origins);
        }
        m_log.erase(change);
    }
    if (rowCount() > 0)
        m_observer->rowsChanged(0, rowCount() - 1);
}

// Marks the columns whose stored value will be what the user typed. Earlier marks carry over when
// the row was again not read back: if column 0 was typed in one commit and column 1 changes in the
// next, both end up marked.
RowCache::ValueOrigins RowCache::acceptedOrigins(const AcceptedChange &accepted, const LoggedChange &change,
                                                 const QVariantList &before) const {
    if (accepted.serverRow)
        return {};
    const auto any = [](const std::vector<bool> &columns) {
        return std::find(columns.cbegin(), columns.cend(), true) != columns.cend();
    };
    ValueOrigins origins{accepted.unknown, m_origins.value(accepted.row).asTyped};
    origins.asTyped.resize(static_cast<size_t>(m_fields.size()), false);
    for (int i = 0; i < m_fields.size(); ++i) {
        const bool written =
            change.kind == ChangeKind::Inserted || !sameValue(before.at(i), change.edited.at(i));
        // The unknown list may be shorter than the column list or empty, so a missing entry counts
        // as known.
        if (written && !(static_cast<size_t>(i) < origins.unknown.size() && origins.unknown[size_t(i)]))
            origins.asTyped[size_t(i)] = true;
    }
    // A list with no true entry is made empty, so that acceptChanges() can see there is nothing to
    // remember for the row.
    if (!any(origins.unknown))
        origins.unknown.clear();
    if (!any(origins.asTyped))
        origins.asTyped.clear();
    return origins;
}

void RowCache::cancelChanges() {
    if (!isActive())
        return;
    m_observer->aboutToReset();
    // A new row still being typed has no log entry, so the loop below would miss it. Its id has to
    // be read while m_visible still matches m_current.
    if (m_state == DataSetState::Insert) {
        const RowId id = m_visible.at(static_cast<size_t>(m_current));
        eraseFromOrder(id);
        m_rows->releaseRow(id);
    }
    m_buffer.clear();
    for (auto it = m_log.cbegin(); it != m_log.cend(); ++it) {
        if (it->kind == ChangeKind::Inserted) {
            eraseFromOrder(it.key());
            m_rows->releaseRow(it.key());
        }
    }
    m_log.clear();
    // m_order now lacks the new rows but still holds the deleted ones, so copying it restores
    // those at their old places. Modified rows need only lose their log entry, as the storage kept
    // their values.
    m_visible = m_order;
    // The position is kept, not the row: with row 0 of three deleted, position 0 showed id 1 and
    // now shows id 0 again. If all rows had been deleted, -1 becomes 0.
    const int row = m_visible.empty() ? -1 : std::clamp(m_current, 0, rowCount() - 1);
    m_current = row;
    m_state = DataSetState::Browse;
    m_observer->resetDone();
    m_observer->currentChanged(m_current, m_state);
}

} // namespace corvane
