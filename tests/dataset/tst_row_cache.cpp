/*
 * Runs RowCache, an editable set of rows with a log of pending changes, through short text scripts
 * and checks the rows, the change log and the notifications that result. loadSample() fills a
 * cache, run() plays a script such as "move 1; set null; post" on it, and shown() turns the cache
 * into one line of text to compare. Tests with a _data method take their scripts from a table.
 * Others read pendingChanges() and hand it back through acceptChanges(), as a commit would. The
 * sample rows and the numeric values of DataSetState are built into the expected texts, so a
 * change to either means changing those too.
 */
#include "CompactRowStorage.h"
#include "CorvaneError.h"
#include "RowCache.h"

#include <QTest>

using namespace Qt::StringLiterals;
using corvane::ChangeKind;
using corvane::DataSetState;
using corvane::FieldInfo;
using corvane::FieldKind;
using corvane::RowCache;
using corvane::RowStatus;

namespace {

// Sets only name, kind and type; the other members, among them isAutoIncrement, keep the defaults
// of FieldInfo.
FieldInfo field(const QString &name, FieldKind kind, QMetaType type) {
    FieldInfo info;
    info.name = name;
    info.kind = kind;
    info.type = type;
    return info;
}

// A null that still carries the text type. QVariant(QString()) would not do: in Qt 6 a variant
// holding a null string is itself not null.
const QVariant NullText = QVariant(QMetaType::fromType<QString>());

// id, name: rows (1, "a"), (2, ""), (3, NULL).
void loadSample(RowCache &cache, bool readOnly = false, int rows = 3) {
    // The id column is auto-increment, which setValueRefusals() relies on: such a column takes no
    // typed value.
    FieldInfo id = field(u"id"_s, FieldKind::Integer, QMetaType::fromType<qlonglong>());
    id.isAutoIncrement = true;
    auto storage = std::make_unique<corvane::CompactRowStorage>(2);
    // One name for each possible row, so rows may run from 0 to 3; with 0 the loop is skipped and
    // the data set is empty.
    const QVariantList names{QVariant(u"a"_s), QVariant(u""_s), NullText};
    for (int i = 0; i < rows; ++i) {
        const QVariantList values{QVariant(qlonglong(i + 1)), names.at(i)};
        storage->appendRow(values);
    }
    // The cache takes over the storage here, so every row has to be appended before this call.
    cache.load({id, field(u"name"_s, FieldKind::Text, QMetaType::fromType<QString>())}, std::move(storage),
               readOnly);
}

// The name column as shown: [text] or null, "*" for a changed row, "+" for a
// new one; the current row is marked ">" (browse), "e>" (edit) or "i>" (insert).
QString shown(const RowCache &cache) {
    QStringList cells;
    for (int row = 0; row < cache.rowCount(); ++row) {
        const QVariant value = cache.value(row, 1);
        // The null test has to come first, because toString() gives an empty string for NULL as
        // well and both would read as [].
        QString cell = value.isNull() ? u"null"_s : u'[' + value.toString() + u']';
        if (cache.rowStatus(row) == RowStatus::Modified)
            cell += u'*';
        else if (cache.rowStatus(row) == RowStatus::Inserted)
            cell += u'+';
        if (row == cache.currentRow()) {
            // Indexed by the numeric value of DataSetState: 1 is browse, 2 edit, 3 insert.
            // Reordering that enum would mix up the marks here and the numbers in the expected
            // events.
            const QString marks[] = {u"?"_s, u">"_s, u"e>"_s, u"i>"_s};
            cell.prepend(marks[static_cast<int>(cache.state())]);
        }
        cells.append(cell);
    }
    return cells.join(u' ');
}

// Steps separated by ";": edit, insert, append, post, cancel, delete, first,
// next, move N, cancelAll, "set =text" / "set null" (the name column).
void run(RowCache &cache, const QString &script) {
    // A QVERIFY or QFAIL in here leaves run() only. The failure is recorded, but the calling test
    // goes on with the steps played so far.
    for (const QString &rawStep : script.split(u';', Qt::SkipEmptyParts)) {
        const QString step = rawStep.trimmed();
        // SkipEmptyParts drops only parts of no length; a part of blanks, such as the scene in " |
        // set =b; post", becomes empty after trimming and is skipped here.
        if (step.isEmpty())
            continue;
        // Both "move " and "set =" are five characters long, hence mid(5) further down. A bare
        // "set =" leaves an empty text, which is not NULL; NULL is typed with "set null".
        if (step == u"edit"_s)
            cache.edit();
        else if (step == u"insert"_s)
            cache.insert();
        else if (step == u"append"_s)
            cache.append();
        else if (step == u"post"_s)
            cache.post();
        else if (step == u"cancel"_s)
            cache.cancel();
        else if (step == u"delete"_s)
            cache.deleteCurrent();
        else if (step == u"first"_s)
            cache.first();
        else if (step == u"next"_s)
            cache.next();
        else if (step == u"cancelAll"_s)
            cache.cancelChanges();
        else if (step.startsWith(u"move "_s))
            QVERIFY(cache.moveTo(step.mid(5).toInt()));
        else if (step == u"set null"_s)
            QVERIFY(cache.setValue(1, QVariant()));
        else if (step.startsWith(u"set ="_s))
            QVERIFY(cache.setValue(1, step.mid(5)));
        else
            QFAIL(qPrintable(u"unknown step "_s + step));
    }
}

// Records the notifications in the order they come.
class RecordingObserver final : public corvane::RowCacheObserver {
public:
    // Each entry is a word with its numbers: "insert 1-1" is a range with both ends included,
    // "current 1 3" is row 1 in state 3 (insert).
    QStringList events;

    void aboutToReset() override { events.append(u"reset"_s); }
    void resetDone() override { events.append(u"reset done"_s); }
    void rowsAboutToBeInserted(int first, int last) override {
        events.append(u"insert %1-%2"_s.arg(first).arg(last));
    }
    void rowsInserted() override { events.append(u"inserted"_s); }
    void rowsAboutToBeRemoved(int first, int last) override {
        events.append(u"remove %1-%2"_s.arg(first).arg(last));
    }
    void rowsRemoved() override { events.append(u"removed"_s); }
    void rowsChanged(int first, int last) override { events.append(u"changed %1-%2"_s.arg(first).arg(last)); }
    void currentChanged(int row, DataSetState state) override {
        events.append(u"current %1 %2"_s.arg(row).arg(static_cast<int>(state)));
    }
};

} // namespace

// Qt Test calls each private slot as a test and runs it once for each row of the _data slot with
// the same name. Each test builds its own RowCache, so none depends on what another left behind.
class TestRowCache final : public QObject {
    Q_OBJECT

private slots:
    void loadsInBrowseStateOnFirstRow();
    void editing_data();
    void editing();
    void changeLogKeepsOrderAndOriginals();
    void acceptedChangesBecomeRowsAsRead();
    void committedValuesNotReadBackStayAsTyped();
    void emptyDataSetEditsInInsertState();
    void modifiedTellsUnpostedTyping_data();
    void modifiedTellsUnpostedTyping();
    void walkVisitsEveryRowOnce();
    void setValueRefusals();
    void readOnlyRefusesEditing();
    void notificationsInModelOrder_data();
    void notificationsInModelOrder();
};

void TestRowCache::loadsInBrowseStateOnFirstRow() {
    RowCache cache;
    // A cache that was never loaded is inactive, which is not the same as loaded and empty: that
    // one is in browse state with current row -1.
    QVERIFY(!cache.isActive());
    QCOMPARE(cache.state(), DataSetState::Inactive);
    loadSample(cache);
    QVERIFY(cache.isActive());
    QCOMPARE(cache.state(), DataSetState::Browse);
    QCOMPARE(cache.currentRow(), 0);
    QCOMPARE(cache.rowCount(), 3);
    QCOMPARE(cache.changeCount(), 0);
    QCOMPARE(shown(cache), u">[a] [] null"_s);
    // The empty text and NULL stay apart.
    QVERIFY(!cache.value(1, 1).isNull());
    // QString compares null and empty as equal, so this line alone would pass for NULL too; the
    // isNull() checks around it tell the two apart.
    QCOMPARE(cache.value(1, 1).toString(), QString());
    QVERIFY(cache.value(2, 1).isNull());
    cache.clear();
    QVERIFY(!cache.isActive());
    QCOMPARE(cache.rowCount(), 0);
}

// Each row gives a script, the text shown() has to return afterwards and the number of logged
// changes. Scripts start on row 0 in browse state.
void TestRowCache::editing_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("changes");

    QTest::newRow("nothing") << u""_s << u">[a] [] null"_s << 0;
    // The star appears as soon as the text differs, but the log counts posted rows only, so the
    // count is still 0.
    QTest::newRow("typing enters edit state") << u"set =b"_s << u"e>[b]* [] null"_s << 0;
    QTest::newRow("edit without change leaves no change") << u"edit; post"_s << u">[a] [] null"_s << 0;
    QTest::newRow("leaving the row posts it") << u"set =b; move 2"_s << u"[b]* [] >null"_s << 1;
    QTest::newRow("next posts") << u"set =b; next"_s << u"[b]* >[] null"_s << 1;
    QTest::newRow("next on the last row posts and stays")
        << u"move 2; set =z; next"_s << u"[a] [] >[z]*"_s << 1;
    // Posting compares with the value as read, not with the last post: "a" to "b" logs a change,
    // and "b" back to "a" takes it out again.
    QTest::newRow("typed back to the value as read")
        << u"set =b; post; set =a; post"_s << u">[a] [] null"_s << 0;
    QTest::newRow("same value typed again") << u"set =a; post"_s << u">[a] [] null"_s << 0;
    // NULL and empty text count as different values in both directions, though toString() gives
    // the same for both.
    QTest::newRow("empty text to NULL is a change")
        << u"move 1; set null; post"_s << u"[a] >null* null"_s << 1;
    QTest::newRow("NULL to empty text is a change") << u"move 2; set =; post"_s << u"[a] [] >[]*"_s << 1;
    QTest::newRow("cancel drops typing") << u"set =b; cancel"_s << u">[a] [] null"_s << 0;
    // Cancel goes back to the last posted text "b", not to "a" as read, so the one logged change
    // stays.
    QTest::newRow("cancel keeps what was posted")
        << u"set =b; post; set =c; cancel"_s << u">[b]* [] null"_s << 1;
    QTest::newRow("insert at the current row") << u"move 1; insert"_s << u"[a] i>null+ [] null"_s << 0;
    QTest::newRow("typed new row posted") << u"move 1; insert; set =n; post"_s << u"[a] >[n]+ [] null"_s << 1;
    // The target is counted with the new row still present. With the new row at 0, "move 1" means
    // "a"; leaving removes row 0, and "a" ends up current at 0.
    QTest::newRow("untouched new row gone when left") << u"insert; move 1"_s << u">[a] [] null"_s << 0;
    // The new row stands at 1, so the NULL row is at 3 when the move is asked for and at 2 once
    // the untouched row is gone.
    QTest::newRow("untouched new row gone when moving down")
        << u"move 1; insert; move 3"_s << u"[a] [] >null"_s << 0;
    QTest::newRow("untouched appended row gone on post") << u"append; post"_s << u"[a] [] >null"_s << 0;
    QTest::newRow("typed new row gone on cancel") << u"insert; set =n; cancel"_s << u">[a] [] null"_s << 0;
    // A second edit of a posted new row leaves it an insertion with the newer text: one change,
    // not an insertion and a modification.
    QTest::newRow("posted new row edited again")
        << u"append; set =n; post; set =m; post"_s << u"[a] [] null >[m]+"_s << 1;
    // The current index stays at 1, where the NULL row has moved up. After deleting the last row
    // it steps back instead, from 2 to 1.
    QTest::newRow("delete posts at once") << u"move 1; delete"_s << u"[a] >null"_s << 1;
    QTest::newRow("delete of the last row") << u"move 2; delete"_s << u"[a] >[]"_s << 1;
    QTest::newRow("delete drops typing") << u"set =b; delete"_s << u">[] null"_s << 1;
    // The deletion replaces the logged modification of the same row, so the count stays at 1.
    QTest::newRow("changed then deleted is one deletion") << u"set =b; post; delete"_s << u">[] null"_s << 1;
    // The insertion was only in the log, so deleting the row takes the entry out and no deletion
    // is recorded.
    QTest::newRow("delete of a posted new row leaves nothing")
        << u"append; set =n; post; delete"_s << u"[a] [] >null"_s << 0;
    QTest::newRow("delete while inserting drops the new row")
        << u"insert; set =n; delete"_s << u">[a] [] null"_s << 0;
    // Two deletions, one insertion and an unposted edit are undone together. After the first
    // delete the NULL row is at 1, so the second delete takes that one.
    QTest::newRow("cancel all restores rows at their places")
        << u"move 1; delete; delete; append; set =n; post; first; set =b; cancelAll"_s << u">[a] [] null"_s
        << 0;
    QTest::newRow("cancel all drops an unposted new row")
        << u"move 2; append; set =n; cancelAll"_s << u"[a] [] >null"_s << 0;
    // The inserted row takes index 1 of the deleted one. Undoing both has to bring the empty text
    // back between "a" and NULL, with the NULL row still current at 2.
    QTest::newRow("insert where a deleted row stood, then cancel all")
        << u"move 1; delete; insert; set =n; post; move 2; cancelAll"_s << u"[a] [] >null"_s << 0;
}

void TestRowCache::editing() {
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QFETCH(int, changes);

    RowCache cache;
    loadSample(cache);
    run(cache, script);
    QCOMPARE(shown(cache), expected);
    // The count and the list are two ways to ask for the same log and have to agree for every
    // script.
    QCOMPARE(cache.changeCount(), changes);
    QCOMPARE(cache.pendingChanges().size(), changes);
}

void TestRowCache::changeLogKeepsOrderAndOriginals() {
    RowCache cache;
    loadSample(cache);
    run(cache,
        u"move 2; set =z; move 0; set =b; post; append; set =n; move 1; delete; move 1; set =w; post"_s);
    // Row 2 changed first, then row 0, then the new row, then row 1 deleted;
    // changing row 2 ("z" to "w") again keeps its place in the log.
    const QList<corvane::PendingChange> changes = cache.pendingChanges();
    // Two changes of the same row share one entry, so five posted steps give four changes.
    QCOMPARE(changes.size(), 4);
    QCOMPARE(changes.at(0).kind, ChangeKind::Modified);
    QCOMPARE(changes.at(0).original.at(0).toLongLong(), 3);
    QVERIFY(changes.at(0).original.at(1).isNull());
    QCOMPARE(changes.at(0).edited.at(1).toString(), u"w"_s);
    QCOMPARE(changes.at(1).kind, ChangeKind::Modified);
    QCOMPARE(changes.at(1).original.at(1).toString(), u"a"_s);
    QCOMPARE(changes.at(1).edited.at(1).toString(), u"b"_s);
    QCOMPARE(changes.at(2).kind, ChangeKind::Inserted);
    // A new row has no values as read; its originals are null.
    QVERIFY(changes.at(2).original.at(1).isNull());
    QCOMPARE(changes.at(2).edited.at(1).toString(), u"n"_s);
    QCOMPARE(changes.at(3).kind, ChangeKind::Deleted);
    QCOMPARE(changes.at(3).original.at(1).toString(), QString());
    // A deletion carries only originals. Code that walks the list has to check the kind before it
    // indexes edited.
    QVERIFY(changes.at(3).edited.isEmpty());

    QVERIFY(cache.isCellChanged(0, 1));
    QVERIFY(!cache.isCellChanged(0, 0));
    QCOMPARE(cache.originalValue(0, 1).toString(), u"a"_s);
}

void TestRowCache::acceptedChangesBecomeRowsAsRead() {
    RowCache cache;
    loadSample(cache);
    // The delete at 1 moves the NULL row up to index 1, so that is the row that becomes "z", while
    // the deleted one had the empty text.
    run(cache, u"set =b; move 1; delete; move 1; set =z; append; set =n; post"_s);
    QCOMPARE(shown(cache), u"[b]* [z]* >[n]+"_s);
    const QList<corvane::PendingChange> changes = cache.pendingChanges();
    QCOMPARE(changes.size(), 4);

    // The server took all but the change of the row that now reads "z".
    QList<corvane::RowId> accepted;
    for (const auto &change : changes) {
        // The kind is tested first because a deletion has an empty edited list, and at(1) on it
        // would be out of range.
        if (change.kind != ChangeKind::Modified || change.edited.at(1) != QVariant(u"z"_s))
            accepted.append(change.row);
    }
    // Changes are accepted by row id, not by position, since a deleted row has no position any
    // more.
    cache.acceptChanges(accepted);
    QCOMPARE(cache.changeCount(), 1);
    QCOMPARE(shown(cache), u"[b] [z]* >[n]"_s);
    // Acceptance moves the baseline: the original of row 0 was "a" and is now the committed "b",
    // so a later cancel cannot bring "a" back.
    QCOMPARE(cache.originalValue(0, 1).toString(), u"b"_s);
    QCOMPARE(cache.originalValue(2, 1).toString(), u"n"_s);

    // Cancelling now undoes only the refused change; the deleted row stays gone.
    cache.cancelChanges();
    QCOMPARE(shown(cache), u"[b] null >[n]"_s);
    QCOMPARE(cache.changeCount(), 0);
}

// A value written but not read back is the one typed, which the server may
// store in its own form; one read back, or read by a reopen, is the server's.
void TestRowCache::committedValuesNotReadBackStayAsTyped() {
    RowCache cache;
    loadSample(cache);
    run(cache, u"set =b; move 1; set =c; append; set =n; post"_s);
    QList<corvane::PendingChange> changes = cache.pendingChanges();
    QCOMPARE(changes.size(), 3);
    // Everything came from loadSample(), so no original is marked as typed; an empty asTyped
    // stands for that.
    for (const auto &change : changes)
        QVERIFY(change.asTyped.empty()); // every value as read
    // Row 0 not read back; row 1 read back as the server stored it ("C");
    // the new row not read back, its key left to the server.
    cache.acceptChanges(QList<corvane::AcceptedChange>{
        {changes.at(0).row, std::nullopt, {}},
        {changes.at(1).row, QVariantList{QVariant(qlonglong(2)), QVariant(u"C"_s)}, {}},
        {changes.at(2).row, std::nullopt, {true, false}},
    });
    QCOMPARE(shown(cache), u"[b] [C] null >[n]"_s);

    // Each row is changed once more, so that its original is now the value left by the commit
    // above.
    run(cache, u"move 0; set =d; move 1; set =e; move 3; set =m; post"_s);
    changes = cache.pendingChanges();
    QCOMPARE(changes.size(), 3);
    // One flag for each column: id is as read, name was typed. Row 1 next to it was read back as
    // "C", so its list is empty.
    QCOMPARE(changes.at(0).asTyped, (std::vector<bool>{false, true}));
    QVERIFY(changes.at(1).asTyped.empty());
    QCOMPARE(changes.at(2).asTyped, (std::vector<bool>{false, true}));
    // The new row's id was left to the server and not read back, so the cache reports it as
    // unknown, separately from the typed name.
    QCOMPARE(changes.at(2).unknown, (std::vector<bool>{true, false}));

    // What was typed stays typed through a later commit of another column's
    // change, until the row is read back.
    cache.acceptChanges(QList<corvane::AcceptedChange>{{changes.at(0).row, std::nullopt, {}}});
    // Reading the row back supplies the id 4 and the name "m", which clears both the unknown and
    // the typed marks checked below.
    cache.acceptChanges(QList<corvane::AcceptedChange>{
        {changes.at(2).row, QVariantList{QVariant(qlonglong(4)), QVariant(u"m"_s)}, {}}});
    run(cache, u"move 0; set =f; move 3; set =o; post"_s);
    // Row 1's change, still pending, keeps its first place in the log.
    changes = cache.pendingChanges();
    QCOMPARE(changes.size(), 3);
    // Row 0 was accepted without being read back, so its original is the typed "d" and is still
    // marked as typed.
    QCOMPARE(changes.at(1).original.at(1).toString(), u"d"_s);
    QCOMPARE(changes.at(1).asTyped, (std::vector<bool>{false, true}));
    QVERIFY(changes.at(2).asTyped.empty());
    QVERIFY(changes.at(2).unknown.empty());

    // A reopen reads every value from the server.
    loadSample(cache);
    // The load above replaced all rows and the log, so the only change is this one, and its
    // original "a" counts as read.
    run(cache, u"set =g; post"_s);
    QVERIFY(cache.pendingChanges().constFirst().asTyped.empty());
}

void TestRowCache::emptyDataSetEditsInInsertState() {
    RowCache cache;
    loadSample(cache, false, 0);
    QCOMPARE(cache.currentRow(), -1);
    QCOMPARE(cache.rowCount(), 0);
    // With no row to edit, edit() starts a new one, so callers have to expect the insert state
    // after it.
    cache.edit();
    QCOMPARE(cache.state(), DataSetState::Insert);
    QCOMPARE(shown(cache), u"i>null+"_s);
    cache.post(); // untouched: the new row disappears
    QCOMPARE(cache.rowCount(), 0);
    QCOMPARE(cache.currentRow(), -1);
    QCOMPARE(cache.state(), DataSetState::Browse);
    QCOMPARE(cache.changeCount(), 0);
    // Typing into an empty data set starts a new row as well.
    QVERIFY(cache.setValue(1, u"x"_s));
    QCOMPARE(shown(cache), u"i>[x]+"_s);
    // The typed row was never posted, so deleting it just drops it and the data set is empty
    // again.
    cache.deleteCurrent();
    QCOMPARE(cache.rowCount(), 0);
}

// isModified() speaks only of typing that is not yet posted; changeCount() speaks of the log.
void TestRowCache::modifiedTellsUnpostedTyping_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("modified");
    QTest::newRow("browsing") << u""_s << false;
    QTest::newRow("edit state, nothing typed") << u"edit"_s << false;
    QTest::newRow("typed") << u"set =b"_s << true;
    QTest::newRow("typed back") << u"set =b; set =a"_s << false;
    QTest::newRow("posted") << u"set =b; post"_s << false;
    // The comparison is with the posted "b", not with "a" as read. Going back to "a" is therefore
    // unposted typing, though posting it would empty the log.
    QTest::newRow("posted row typed back") << u"set =b; post; set =a"_s << true;
    QTest::newRow("untouched new row") << u"append"_s << false;
    QTest::newRow("typed new row") << u"append; set =n"_s << true;
}

void TestRowCache::modifiedTellsUnpostedTyping() {
    QFETCH(QString, script);
    QFETCH(bool, modified);
    RowCache cache;
    loadSample(cache);
    run(cache, script);
    QCOMPARE(cache.isModified(), modified);
}

void TestRowCache::walkVisitsEveryRowOnce() {
    RowCache cache;
    loadSample(cache);
    run(cache, u"move 1; set =b"_s);
    QStringList seen;
    // next() returns false on the last row, which ends the loop after the third row; the current
    // row stays there.
    for (bool more = cache.first(); more; more = cache.next())
        seen.append(cache.value(cache.currentRow(), 1).toString());
    // The last entry is the NULL row, which toString() turns into an empty string.
    QCOMPARE(seen, (QStringList{u"a"_s, u"b"_s, QString()}));
    QCOMPARE(cache.changeCount(), 1); // first() posted the typing
    QCOMPARE(cache.state(), DataSetState::Browse);
    // Valid rows are 0 to 2. A target outside them is refused with false, not moved to the nearest
    // row.
    QVERIFY(!cache.moveTo(3));
    QVERIFY(!cache.moveTo(-1));
}

void TestRowCache::setValueRefusals() {
    RowCache cache;
    loadSample(cache);
    QVERIFY(!cache.setValue(0, qlonglong(9))); // auto-increment: never written
    QVERIFY(!cache.setValue(2, u"x"_s));       // no such column
    // A refused value must not open the edit state either, or the next move would have an edit to
    // post.
    QCOMPARE(cache.state(), DataSetState::Browse);
    QCOMPARE(shown(cache), u">[a] [] null"_s);
}

void TestRowCache::readOnlyRefusesEditing() {
    RowCache cache;
    loadSample(cache, true);
    QVERIFY(cache.isReadOnly());
    // The editing calls throw on a read-only data set, while setValue() just returns false, as it
    // does for a column it refuses.
    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, cache.edit());
    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, cache.insert());
    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, cache.append());
    QVERIFY_THROWS_EXCEPTION(corvane::CorvaneError, cache.deleteCurrent());
    QVERIFY(!cache.setValue(1, u"x"_s));
    QCOMPARE(cache.changeCount(), 0);
    // Moving works on a read-only data set.
    QVERIFY(cache.moveTo(2));
    QCOMPARE(cache.currentRow(), 2);
}

void TestRowCache::notificationsInModelOrder_data() {
    // Steps before "|" only set the scene; the events of the steps after it are compared.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("insert") << u"move 1 | insert"_s
                            << QStringList{u"insert 1-1"_s, u"inserted"_s, u"current 1 3"_s};
    // The removal is reported while the new row is still current at 1, then the current row twice:
    // 1 after the removal, 0 after the move.
    QTest::newRow("untouched new row left")
        << u"move 1; insert | move 0"_s
        << QStringList{u"remove 1-1"_s, u"removed"_s, u"current 1 1"_s, u"current 0 1"_s};
    // Typing reports state 2 (edit) before the row changes, and posting reports state 1 (browse)
    // before its own. The number of repeated "changed 0-0" events is part of the check.
    QTest::newRow("typing and posting") << u" | set =b; post"_s
                                        << QStringList{u"current 0 2"_s, u"changed 0-0"_s, u"changed 0-0"_s,
                                                       u"current 0 1"_s, u"changed 0-0"_s};
    QTest::newRow("delete") << u"move 2 | delete"_s
                            << QStringList{u"remove 2-2"_s, u"removed"_s, u"current 1 1"_s};
    // Undoing everything is reported as one reset, with no insert or remove events for single
    // rows.
    QTest::newRow("cancel all") << u"delete | cancelAll"_s
                                << QStringList{u"reset"_s, u"reset done"_s, u"current 0 1"_s};
}

void TestRowCache::notificationsInModelOrder() {
    QFETCH(QString, script);
    QFETCH(QStringList, events);

    // Declared before the cache, so it is destroyed after it and the pointer the cache was given
    // stays valid.
    RecordingObserver observer;
    RowCache cache(&observer);
    loadSample(cache);
    QCOMPARE(observer.events, (QStringList{u"reset"_s, u"reset done"_s, u"current 0 1"_s}));
    const QStringList parts = script.split(u'|');
    run(cache, parts.at(0));
    // Drops the events of loading and of the scene, so only those of the steps after the bar are
    // compared.
    observer.events.clear();
    run(cache, parts.at(1));
    QCOMPARE(observer.events, events);
}

// A main function with a QCoreApplication, so no display is needed. The moc file has to be
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestRowCache)
#include "tst_row_cache.moc"
