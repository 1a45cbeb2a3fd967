// Long random work on the table page's data set against a model of what the
// server must hold: edits, inserts, deletes, cancels, commits and reopens,
// with another client changing rows behind the program's back and the
// program's link cut or its session killed at chosen moments of a commit.
// A failing run prints its seed and the shortest list of steps that still
// fails. README.md in this folder says how to run it longer.
#include "CorvaneError.h"
#include "CuttingProxy.h"
#include "DataSetSession.h"

#include <QDate>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>
#include <functional>
#include <map>

using namespace Qt::StringLiterals;

using namespace corvane;
using namespace corvane::test;

namespace {

// How a column's values are generated and compared.
enum class Column { Int, Key, Text, CiKey, Decimal, Double, Date, Twice };

// names and columns run in parallel: one index means the same column in both lists, in the rows of
// the model and in the data set. The statements are templates that pass through Session::sql
// before a server sees them.
struct Shape {
    const char *name;
    QStringList names;
    QList<Column> columns;
    QStringList mysqlSetUp;
    QStringList firebirdSetUp;
    // Seeds an extra row in setUpTable() and turns on the comparisons in commit() and mustApply()
    // that have to work without keyOf().
    bool keyless = false;
    bool caseInsensitiveKey = false; // trailing blanks never count in a text key
};

// A shape's position goes into the seed of its run, so a shape put in the middle changes the
// random steps of those after it. A Twice column must come directly after the number it doubles,
// because withTrigger() reads column - 1, and column 1 must not be a Twice column, because an edit
// falls back to it.
QList<Shape> shapes() {
    return {
        {"integer key",
         {u"id"_s, u"t"_s, u"n"_s, u"d"_s, u"f"_s, u"day"_s},
         {Column::Key, Column::Text, Column::Int, Column::Decimal, Column::Double, Column::Date},
         {u"create table [w] ([id] integer not null primary key, [t] varchar(40), [n] integer, "
          "[d] {decimal}, [f] {double}, [day] date)"_s},
         {u"create table [w] ([id] integer not null primary key, [t] varchar(40), [n] integer, "
          "[d] {decimal}, [f] {double}, [day] date)"_s}},
        {"two-column key",
         {u"a"_s, u"b"_s, u"t"_s},
         {Column::Key, Column::CiKey, Column::Text},
         {u"create table [w] ([a] integer not null, [b] varchar(10) collate utf8mb4_bin not null, "
          "[t] varchar(40), primary key ([a], [b]))"_s},
         {u"create table [w] ([a] integer not null, [b] varchar(10) not null, [t] varchar(40), "
          "primary key ([a], [b]))"_s}},
        {"text key, case-insensitive and PAD SPACE",
         {u"k"_s, u"t"_s},
         {Column::CiKey, Column::Text},
         {u"create table [w] ([k] varchar(20) collate utf8mb4_general_ci not null primary key, "
          "[t] varchar(40))"_s},
         {u"create table [w] ([k] varchar(20) character set utf8 not null primary key collate unicode_ci, "
          "[t] varchar(40))"_s},
         false,
         true},
        {"no key",
         {u"t"_s, u"n"_s},
         {Column::Text, Column::Int},
         {u"create table [w] ([t] varchar(40), [n] integer)"_s},
         {u"create table [w] ([t] varchar(40), [n] integer)"_s},
         true},
        {"trigger sets a column",
         {u"id"_s, u"n"_s, u"twice"_s},
         {Column::Key, Column::Int, Column::Twice},
         {u"create table [w] ([id] integer not null primary key, [n] integer, [twice] integer)"_s,
          u"create trigger [w_bi] before insert on [w] for each row set new.[twice] = new.[n] * 2"_s,
          u"create trigger [w_bu] before update on [w] for each row set new.[twice] = new.[n] * 2"_s},
         {u"create table [w] ([id] integer not null primary key, [n] integer, [twice] integer)"_s,
          u"create trigger [w_biu] for [w] before insert or update as begin new.[twice] = new.[n] * 2; end"_s}},
    };
}

// Stands for SQL null in the model's texts, so that a null and an empty string, which the
// generator also types, stay different. typed() turns it back into a null value.
const QString Null = u"∅"_s;

// One cell as the model and the comparisons see it, whoever read it.
QString canonical(Column column, const QVariant &value) {
    // Has to come first: the conversions below would turn a null into 0 or an empty text, and a
    // lost null would go unnoticed.
    if (value.isNull())
        return Null;
    switch (column) {
    case Column::Int:
    case Column::Key:
    case Column::Twice:
        return QString::number(value.toLongLong());
    case Column::Decimal:
        // Read through its text, so it does not matter whether the value arrives as a string or a
        // number. Two fixed places match what valueFor() types: 12.5 and 12.50 both become
        // "12.50".
        return QString::number(value.toString().toDouble(), 'f', 2);
    case Column::Double:
        // Fifteen significant digits, as in valueFor(), hide the last bits in which a stored
        // double may differ from the typed one: 0.1 stays "0.1".
        return QString::number(value.toDouble(), 'g', 15);
    case Column::Date: {
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return value.toDate().toString(Qt::ISODate);
        // A date that arrives as text is cut to ten characters to drop a time part: "2000-01-05
        // 00:00:00" is read as "2000-01-05". "2000/1/5" is only understood by the last format.
        const QString text = value.toString().trimmed();
        for (const QString &format : {u"yyyy-MM-dd"_s, u"yyyy/MM/dd"_s, u"yyyy/M/d"_s}) {
            const QDate date = QDate::fromString(text.left(10), format);
            if (date.isValid())
                return date.toString(Qt::ISODate);
        }
        // Text that is no date is kept as it is, so it shows up as a difference instead of passing
        // for a null.
        return text;
    }
    case Column::Text:
    case Column::CiKey:
        return value.toString();
    }
    return value.toString();
}

using Row = QStringList;
using Bag = std::map<QString, int>; // a multiset of rows

// Also the key under which a bag counts a row. None of the generated texts contains the separator,
// so two different rows cannot join to the same text.
QString joined(const Row &row) {
    return row.join(u" | "_s);
}

// Rows are compared as multisets because the server is read without an order, and because a table
// without a key may hold the same row more than once.
Bag bagOf(const QList<Row> &rows) {
    Bag bag;
    for (const Row &row : rows)
        ++bag[joined(row)];
    return bag;
}

// A row held twice is printed once with its count, as in "a | 5 ×2".
QString describe(const Bag &bag) {
    QStringList lines;
    for (const auto &[row, count] : bag)
        lines.append(count == 1 ? row : u"%1 ×%2"_s.arg(row).arg(count));
    return lines.join(u"\n    "_s);
}

// What a step does; its numbers pick rows, columns and values when it runs.
enum class Op {
    // The order must be that of opNames(): stepText() uses the value as an index into the names,
    // and parseSteps() casts the index back to an Op.
    Edit,
    Insert,
    Delete,
    CancelAll,
    Commit,
    Reopen,
    OtherClient,
    KillSession,
    ArmCut,
    RestartServer
};

// The three numbers are raw random draws, reduced by a modulo only when the step runs. A step
// therefore still fits after earlier steps are left out, though it may then hit another row.
struct Step {
    Op op;
    quint32 a, b, c;
};

// These names are printed by a failing run and read back by parseSteps(), which accepts only small
// letters and blanks in them.
const QStringList &opNames() {
    static const QStringList names{u"edit"_s,    u"insert"_s,        u"delete"_s,       u"cancel"_s,
                                   u"commit"_s,  u"reopen"_s,        u"other client"_s, u"kill session"_s,
                                   u"arm cut"_s, u"restart server"_s};
    return names;
}

QString stepText(const Step &step) {
    return u"%1(%2,%3,%4)"_s.arg(opNames().at(int(step.op))).arg(step.a).arg(step.b).arg(step.c);
}

// Steps as a failing run prints them, to play them again.
QList<Step> parseSteps(const QString &text) {
    // The class for the name includes the blank, so in "edit(1,2,3), commit(0,0,0)" the second
    // name is captured as " commit" and must be trimmed before it is looked up.
    static const QRegularExpression step(u"([a-z ]+)\\((\\d+),(\\d+),(\\d+)\\)"_s);
    QList<Step> steps;
    for (const QRegularExpressionMatch &match : step.globalMatch(text)) {
        // A name that is not in the list gives -1, and that step is left out without a message.
        const qsizetype op = opNames().indexOf(match.captured(1).trimmed());
        if (op >= 0)
            steps.append(
                {Op(op), match.captured(2).toUInt(), match.captured(3).toUInt(), match.captured(4).toUInt()});
    }
    return steps;
}

// The same seed and count give the same list, which is what makes a printed seed enough to repeat
// a run. A new operation or a changed weight gives every seed another list.
QList<Step> generate(quint64 seed, int count) {
    QRandomGenerator random(seed);
    QList<Step> steps;
    // Weights: mostly typing, a commit every few steps, now and then trouble.
    const QList<std::pair<Op, int>> weights{{Op::Edit, 30},        {Op::Insert, 12},     {Op::Delete, 10},
                                            {Op::CancelAll, 2},    {Op::Commit, 16},     {Op::Reopen, 4},
                                            {Op::OtherClient, 14}, {Op::KillSession, 3}, {Op::ArmCut, 6},
                                            {Op::RestartServer, 1}};
    int total = 0;
    for (const auto &weight : weights)
        total += weight.second;
    for (int i = 0; i < count; ++i) {
        int pick = int(random.bounded(total));
        Op op = Op::Edit;
        // Walks the weights as if they lay end to end. A pick of 45 passes Edit (45 - 30 = 15) and
        // Insert (15 - 12 = 3), and 3 is below 10, so the step is a Delete.
        for (const auto &[candidate, weight] : weights) {
            if (pick < weight) {
                op = candidate;
                break;
            }
            pick -= weight;
        }
        // Inside braces C++ evaluates from left to right, so a, b and c get the same draws with
        // every compiler; as arguments of a function call their order would be open.
        steps.append({op, random.generate(), random.generate(), random.generate()});
    }
    // Changes made after the last drawn commit are written and checked too. The list is therefore
    // one step longer than count.
    steps.append({Op::Commit, 0, 0, 0});
    return steps;
}

// Where a commit's link is cut, armed for the next commit.
enum class Cut { None, BeforeStatement, BeforeCommit, AnswerOfCommit, KillBetweenStatements };

// One run of a list of steps on a fresh table; the first broken invariant
// ends it. Counts what happened for the report.
class Run {
public:
    // `restart` restarts the server the program works on; an error text,
    // empty on success. Without one, a restart step does nothing.
    using Restart = std::function<QString()>;

    // Session, shape and proxy are kept as references and must outlive the run.
    Run(Session &session, const Shape &shape, CuttingProxy &proxy, Restart restart)
        : m_session(session)
        , m_shape(shape)
        , m_proxy(proxy)
        , m_restart(std::move(restart)) {}

    // steps includes the failing step, and the shortening in randomWork() relies on that to cut
    // the list right behind it.
    struct Figures {
        int steps = 0, commits = 0, failedCommits = 0, settled = 0, cuts = 0, kills = 0, refused = 0,
            restarts = 0;
    };

    // Returns an empty text if all steps went well, otherwise the first failure. A failed read of
    // the server becomes such a text as well, so a run that cannot see the server is never taken
    // for a good one.
    QString play(const QList<Step> &steps, Figures &figures) {
        QString error;
        try {
            error = setUpTable();
        } catch (const ServerUnreadable &failure) {
            error = u"the test could not read the server: "_s + failure.text;
        }
        for (qsizetype i = 0; error.isEmpty() && i < steps.size(); ++i) {
            if (m_trace)
                qInfo("%s", qPrintable(stepText(steps.at(i))));
            try {
                error = perform(steps.at(i), figures);
            } catch (const ServerUnreadable &failure) {
                error = u"the test could not read the server: "_s + failure.text;
            }
            // Checking after each step, not only at commits, names the step that made the grid
            // wrong instead of a later one.
            if (error.isEmpty())
                error = gridMatchesModel();
            if (!error.isEmpty())
                error = u"step %1, %2: %3"_s.arg(i).arg(stepText(steps.at(i)), error);
            // Counted even when the step failed: a failure at index 4 leaves 5 here. If the table
            // could not be set up, it stays 0.
            ++figures.steps;
        }
        m_session.dataSet.setCommitProgress({});
        m_session.dataSet.setBeforeCommit({});
        m_session.dataSet.close();
        // Detached, so the next run can drop the table.
        m_session.connection.close();
        return error;
    }

private:
    // original is what the server is believed to hold for this row, current what the grid must
    // show. commit() sets both to the stored row once a change is reported written.
    struct GridRow {
        std::optional<Row> original; // as read; none for a row typed in
        Row current;
    };

    bool mysql() const { return isMySql(m_session.env); }
    int columns() const { return int(m_shape.columns.size()); }

    // Thrown by serverRows() and caught in play(), so the many places that read the server need no
    // error path of their own.
    struct ServerUnreadable {
        QString text;
    };

    // Creates the table anew and fills it over the test's own connection. If the drop failed
    // because the table could not be removed, the create that follows fails and reports it.
    QString setUpTable() {
        QString error = m_session.scratch.exec(m_session.sql(u"drop table [w]"_s));
        Q_UNUSED(error); // absent the first time
        for (const QString &statement : mysql() ? m_shape.mysqlSetUp : m_shape.firebirdSetUp) {
            error = m_session.scratch.exec(m_session.sql(statement));
            if (!error.isEmpty())
                return error;
        }
        // A fixed seed, apart from the seed of the steps: a replayed or shortened list must start
        // from the same rows as the run that failed.
        QRandomGenerator random(7);
        for (int i = 0; i < 6; ++i) {
            Row row = newRow(random.generate(), random.generate());
            if (m_shape.keyless && i == 5)
                row = newRow(0, 0); // a duplicate of the first
            // A key drawn twice is refused by the server and left out.
            insertAsOther(row);
        }
        // The model starts from what the program reads, and reopen() checks that against the
        // server.
        return reopen();
    }

    // A value the generator may type into a column.
    QString valueFor(Column column, quint32 pick) const {
        // Includes characters of several bytes, one outside the basic plane that takes two QChars,
        // an empty text that must not turn into null, and "a" and "A", which some collations take
        // as equal.
        static const QStringList texts{u"東京"_s, u"大阪の店"_s, u"ｶﾀｶﾅ"_s, u"𠮷野家"_s,   u"a"_s,
                                       u"A"_s,    u"b"_s,        u""_s,     u"漢字 かな"_s};
        // "a", "A" and "a " are one key where case and trailing blanks do not count, so inserts
        // and key changes meet existing rows often.
        static const QStringList keys{u"a"_s, u"A"_s, u"a "_s, u"b"_s, u"B"_s, u"c"_s, u"d"_s, u"e"_s};
        static const QStringList doubles{u"0.5"_s, u"-1.25"_s, u"3"_s, u"10000000000"_s, u"0.1"_s};
        switch (column) {
        case Column::Key:
            // Only twelve keys, so that new rows often clash with existing ones.
            return QString::number(pick % 12);
        case Column::Int:
            // Gives null or a number from -1000 to 999. A pick of 1234 is not divisible by 7 and
            // gives 234; a pick of 14 gives null.
            return pick % 7 == 0 ? Null : QString::number(int(pick % 2000) - 1000);
        case Column::Text:
            return pick % 9 == 0 ? Null : texts.at(pick % texts.size());
        case Column::CiKey:
            return keys.at(pick % keys.size());
        case Column::Decimal:
            // Draws whole hundredths, so two places hold the value exactly. A pick of 150025
            // leaves 1 when divided by 8 and gives (150025 - 100000) / 100 = 500.25.
            return pick % 8 == 0 ? Null : QString::number((int(pick % 200000) - 100000) / 100.0, 'f', 2);
        case Column::Double:
            // Goes through a double and back with the format canonical() uses, so the typed text
            // equals the text read later.
            return pick % 8 == 0 ? Null
                                 : QString::number(doubles.at(pick % doubles.size()).toDouble(), 'g', 15);
        case Column::Date:
            return pick % 8 == 0 ? Null : QDate(2000, 1, 1).addDays(pick % 11000).toString(Qt::ISODate);
        case Column::Twice:
            return Null;
        }
        return Null;
    }

    // Each column gets its own pick from the two numbers; an overflow just wraps. With seed 5 and
    // spread 10 on the integer-key table the picks start 15, 25, 35: key 3 (15 % 12), the empty
    // text (25 % 9 = 7) and a null number (35 % 7 = 0).
    Row newRow(quint32 seed, quint32 spread) const {
        Row row;
        for (int column = 0; column < columns(); ++column)
            row.append(valueFor(m_shape.columns.at(column), seed + spread * quint32(column + 1)));
        return withTrigger(row);
    }

    // What the server makes of a row it stores.
    Row withTrigger(Row row) const {
        // Does what the shape's trigger does: -5 gives -10, and null stays null as it does in SQL.
        // Shapes without a Twice column come back unchanged.
        for (int column = 0; column < columns(); ++column) {
            if (m_shape.columns.at(column) == Column::Twice) {
                const QString n = row.at(column - 1);
                row[column] = n == Null ? Null : QString::number(n.toLongLong() * 2);
            }
        }
        return row;
    }

    // Everything but null is handed over as text, even numbers and dates, so converting it is left
    // to the data set or the server.
    QVariant typed(const QString &text) const { return text == Null ? QVariant() : QVariant(text); }

    // Writes over the test's own connection, past the data set. It returns the server's error, but
    // both callers drop it, since a clash of keys is an expected outcome.
    QString insertAsOther(const Row &row) {
        QStringList marks;
        QVariantList values;
        for (int column = 0; column < columns(); ++column) {
            marks.append(u"?"_s);
            values.append(typed(row.at(column)));
        }
        return m_session.scratch.exec(m_session.sql(u"insert into [w] ([%1]) values (%2)"_s.arg(
                                          m_shape.names.join(u"], ["_s), marks.join(u", "_s))),
                                      values);
    }

    QList<Row> serverRows() {
        QList<Row> rows;
        // Reads over the test's own connection, so it still works when the program's session has
        // been cut or killed. There is no order by: a caller must not rely on the order of the
        // rows.
        for (const QVariantList &values : m_session.scratch.rows(
                 m_session.sql(u"select [%1] from [w]"_s.arg(m_shape.names.join(u"], ["_s))))) {
            // The fixture reports a failed read as one row of its error text.
            if (values.size() != columns())
                throw ServerUnreadable{values.value(0).toString()};
            Row row;
            for (int column = 0; column < columns(); ++column)
                row.append(canonical(m_shape.columns.at(column), values.at(column)));
            rows.append(row);
        }
        return rows;
    }

    // Uses the same canonical() as serverRows(), so grid, model and server can be compared as
    // plain texts.
    Row gridRow(int row) const {
        Row cells;
        for (int column = 0; column < columns(); ++column)
            cells.append(canonical(m_shape.columns.at(column), m_session.dataSet.value(row, column)));
        return cells;
    }

    // Drops all pending changes and builds the model again from the grid. The open must succeed
    // even if the session was killed just before, since its error ends the run.
    QString reopen() {
        m_session.dataSet.close();
        const QString error = m_session.open(u"w"_s);
        if (!error.isEmpty())
            return u"reopen: "_s + error;
        m_grid.clear();
        m_deleted.clear();
        // All rows are now as the server gave them, so commit() can go back to exact comparison in
        // a table without a key.
        m_writtenSinceReopen = false;
        QList<Row> shown;
        for (int row = 0; row < m_session.dataSet.rowCount(); ++row) {
            shown.append(gridRow(row));
            // Freshly read rows have the same original and current. The model takes the grid's
            // order, because later steps address rows by position.
            m_grid.append({shown.last(), shown.last()});
        }
        const Bag server = bagOf(serverRows());
        if (bagOf(shown) != server)
            return u"after a reopen the grid differs from the server:\n  grid\n    %1\n  server\n    %2"_s
                .arg(describe(bagOf(shown)), describe(server));
        return {};
    }

    // Compares by position, not as bags: an edit must not move a row, an insert must add at the
    // end and a delete must close the gap, as the model does.
    QString gridMatchesModel() const {
        const ClientDataSet &data = m_session.dataSet;
        if (data.rowCount() != m_grid.size())
            return u"the grid has %1 rows, the model %2"_s.arg(data.rowCount()).arg(m_grid.size());
        for (int row = 0; row < m_grid.size(); ++row) {
            if (gridRow(row) != m_grid.at(row).current)
                return u"row %1 shows %2, the model %3"_s.arg(row).arg(joined(gridRow(row)),
                                                                       joined(m_grid.at(row).current));
        }
        return {};
    }

    // Each case acts on the data set first and then repeats the effect in the model. An empty text
    // means the run may go on; an operation with nothing to work on also returns one.
    QString perform(const Step &step, Run::Figures &figures) {
        ClientDataSet &data = m_session.dataSet;
        switch (step.op) {
        case Op::Edit: {
            if (m_grid.isEmpty())
                return {};
            const int row = int(step.a % m_grid.size());
            int column = int(step.b % columns());
            // The trigger owns this column, so the edit goes to column 1 instead, which in that
            // shape is the number it doubles.
            if (m_shape.columns.at(column) == Column::Twice)
                column = 1;
            const QString value = valueFor(m_shape.columns.at(column), step.c);
            if (!data.moveTo(row) || !data.setValue(column, typed(value)))
                return u"cannot type %1 into row %2"_s.arg(value).arg(row);
            data.post();
            // valueFor() already writes values the way canonical() does, so the text can go into
            // the model as it is. A Twice column keeps its old value here until the commit.
            m_grid[row].current[column] = value;
            return {};
        }
        case Op::Insert: {
            // The key may already be in use in the grid or on the server. Nothing checks that
            // here; the commit has to refuse such a row.
            const Row row = newRow(step.a, step.b);
            data.append();
            for (int column = 0; column < columns(); ++column) {
                if (m_shape.columns.at(column) != Column::Twice &&
                    !data.setValue(column, typed(row.at(column))))
                    return u"cannot type %1 into a new row"_s.arg(row.at(column));
            }
            data.post();
            Row shown = row;
            for (int column = 0; column < columns(); ++column) {
                if (m_shape.columns.at(column) == Column::Twice)
                    shown[column] = Null; // the server fills it in at the commit
            }
            m_grid.append({std::nullopt, shown});
            return {};
        }
        case Op::Delete: {
            if (m_grid.isEmpty())
                return {};
            const int row = int(step.a % m_grid.size());
            if (!data.moveTo(row))
                return u"cannot move to row %1"_s.arg(row);
            data.deleteCurrent();
            // The original is kept, not the edited values, because that is what the server still
            // holds. A row typed in and never written leaves nothing to delete there.
            if (m_grid.at(row).original)
                m_deleted.append(*m_grid.at(row).original);
            m_grid.removeAt(row);
            return {};
        }
        case Op::CancelAll: {
            // Every row read comes back as it was read; rows typed in go.
            QList<Row> read = m_deleted;
            // Must run before the model is cleared below, as the originals are the only record of
            // what the grid has to go back to.
            for (const GridRow &row : std::as_const(m_grid)) {
                if (row.original)
                    read.append(*row.original);
            }
            data.cancelUpdates();
            m_grid.clear();
            m_deleted.clear();
            QList<Row> shown;
            for (int row = 0; row < data.rowCount(); ++row) {
                shown.append(gridRow(row));
                m_grid.append({shown.last(), shown.last()});
            }
            // Compared as bags, because the place a restored row comes back to is left open; the
            // model has just taken over the grid's order.
            if (bagOf(shown) != bagOf(read))
                return u"after cancelling, the grid shows\n    %1\n  instead of the rows read\n    %2"_s.arg(
                    describe(bagOf(shown)), describe(bagOf(read)));
            return {};
        }
        case Op::Reopen:
            return reopen();
        case Op::OtherClient:
            return otherClient(step);
        case Op::KillSession: {
            ++figures.kills;
            // Only the program's own session can say what its id is, so the question goes over its
            // connection and the kill over the test's.
            QSqlQuery query(m_session.connection.database());
            if (!query.exec(mysql() ? u"select connection_id()"_s
                                    : u"select current_connection from rdb$database"_s) ||
                !query.next())
                return {}; // no session now: nothing to kill
            const qlonglong id = query.value(0).toLongLong();
            query.finish();
            // An error of the kill itself is returned and ends the run. The program is not told
            // anything: it finds out at its next use of the connection.
            return mysql() ? m_session.scratch.exec(u"kill connection "_s + QString::number(id))
                           : m_session.scratch.exec(
                                 u"delete from mon$attachments where mon$attachment_id = ?"_s, {id});
        }
        case Op::ArmCut:
            // The 1 + skips Cut::None, which must stay the first value. With a = 6 it is 1 + 2 =
            // 3, AnswerOfCommit. Arming again before a commit replaces the earlier choice.
            m_cut = Cut(1 + step.a % 4);
            // The progress count, 0 to 2, at which BeforeStatement or KillBetweenStatements
            // strikes; the other two kinds do not look at it.
            m_cutAt = step.b % 3;
            return {};
        case Op::Commit:
            return commit(figures);
        case Op::RestartServer:
            if (!m_restart)
                return {};
            ++figures.restarts;
            return m_restart();
        }
        return {};
    }

    // step.a % 3 chooses: 0 inserts, 1 deletes, 2 updates, and an empty table always gets an
    // insert. The model is left alone on purpose, since the grid cannot know of these changes
    // until a reopen.
    QString otherClient(const Step &step) {
        const QList<Row> rows = serverRows();
        if (rows.isEmpty() || step.a % 3 == 0) {
            // A key already there is refused, as it would be for anyone.
            insertAsOther(newRow(step.b, step.c));
            return {};
        }
        const Row &victim = rows.at(int(step.b % rows.size()));
        // Where every column matches: in a table without a key, duplicates change together.
        QStringList where;
        QVariantList values;
        for (int column = 0; column < columns(); ++column) {
            // In SQL "= null" matches no row, so a null needs its own test and adds no value to
            // bind.
            if (victim.at(column) == Null) {
                where.append(u"[%1] is null"_s.arg(m_shape.names.at(column)));
            } else if (m_shape.columns.at(column) == Column::Double) {
                where.append(u"abs([%1] - ?) < 1e-9"_s.arg(m_shape.names.at(column)));
                // Bound as a number for the subtraction. The text has only 15 digits and might not
                // equal the stored double, hence the small tolerance.
                values.append(victim.at(column).toDouble());
            } else {
                where.append(u"[%1] = ?"_s.arg(m_shape.names.at(column)));
                values.append(victim.at(column));
            }
        }
        const QString condition = where.join(u" and "_s);
        if (step.a % 3 == 1)
            return m_session.scratch.exec(m_session.sql(u"delete from [w] where "_s + condition), values);
        // Changes a column that is not part of a key.
        int column = 0;
        // Stops at t in the tables with an integer, two-column or text key, at n in the trigger
        // table and at the very first column where there is no key.
        while (column < columns() &&
               (m_shape.columns.at(column) == Column::Key || m_shape.columns.at(column) == Column::CiKey ||
                m_shape.columns.at(column) == Column::Twice))
            ++column;
        if (column == columns())
            return {};
        // The new value goes first because its placeholder, in the set clause, stands before those
        // of the condition.
        QVariantList all{typed(valueFor(m_shape.columns.at(column), step.c))};
        all.append(values);
        return m_session.scratch.exec(
            m_session.sql(u"update [w] set [%1] = ? where "_s.arg(m_shape.names.at(column)) + condition),
            all);
    }

    // A row as the server's comparison sees it: texts without trailing
    // blanks, and on MariaDB (utf8mb4_general_ci) without letter case.
    Row collated(Row row) const {
        // "A " becomes "a" on MySQL and "A" on FireBird. Only commit() uses this, and only for a
        // table without a key that was written to since the last reopen.
        for (int column = 0; column < columns(); ++column) {
            const Column kind = m_shape.columns.at(column);
            if ((kind != Column::Text && kind != Column::CiKey) || row.at(column) == Null)
                continue;
            QString text = row.at(column);
            while (text.endsWith(u' '))
                text.chop(1);
            row[column] = mysql() ? text.toCaseFolded() : text;
        }
        return row;
    }

    // A key as the server compares it: a text key without letter case and
    // without trailing blanks.
    QString keyOf(const Row &row) const {
        // The separator keeps the parts of a two-column key apart: 3 and "a " give 3, the
        // separator and "a". Without a key the result is the same empty text for every row, so
        // callers test keyless first.
        QStringList parts;
        for (int column = 0; column < columns(); ++column) {
            if (m_shape.columns.at(column) == Column::Key)
                parts.append(row.at(column));
            if (m_shape.columns.at(column) == Column::CiKey) {
                QString text = row.at(column);
                while (text.endsWith(u' '))
                    text.chop(1);
                parts.append(m_shape.caseInsensitiveKey ? text.toCaseFolded() : text);
            }
        }
        return parts.join(u'\x1f');
    }

    // Reads the server before and after the commit, works out from the row states and counts which
    // changes the program claims to have written, applies those to the first reading and demands
    // that the second one matches. The model moves on only for changes reported written.
    QString commit(Run::Figures &figures) {
        ClientDataSet &data = m_session.dataSet;
        // Finishes a row that may still be in edit, so the states and counts taken below include
        // it.
        data.post();
        // No other client writes while this step runs, so any difference to the second reading
        // must come from the program.
        const QList<Row> before = serverRows();
        // Rows the program wrote since the last reopen hold their values as
        // typed where it could not read them back, and are found by the
        // server's own comparison, which here ignores letter case.
        const bool loose = m_shape.keyless && m_writtenSinceReopen;
        // Every bag in this method must be built and searched through held(); mixing plain and
        // collated texts would make equal rows look different.
        const auto held = [&](const Row &row) { return joined(loose ? collated(row) : row); };
        const auto heldBag = [&](const QList<Row> &rows) {
            Bag bag;
            for (const Row &row : rows)
                ++bag[held(row)];
            return bag;
        };
        const Bag serverBefore = heldBag(before);
        struct Pending {
            int row;
            RowStatus status;
        };
        // Noted before the commit, because a written row becomes Unchanged and could not be told
        // from an untouched one afterwards. Rows are remembered by position, so the commit must
        // not reorder the grid.
        QList<Pending> pending;
        for (int row = 0; row < m_grid.size(); ++row) {
            const RowStatus status = data.rowStatus(row);
            if (status != RowStatus::Unchanged)
                pending.append({row, status});
            if (status == RowStatus::Inserted && m_grid.at(row).original)
                return u"row %1 was read, yet counts as typed in"_s.arg(row);
            if (status != RowStatus::Inserted && !m_grid.at(row).original)
                return u"row %1 was typed in, yet does not count as new"_s.arg(row);
        }
        // This count includes deletes, which have no row left in the grid to ask for a state.
        const int changesBefore = data.changeCount();
        const int deletesBefore = int(m_deleted.size());
        // Set before the outcome is known, so a failed commit counts as well. loose was fixed
        // above and is not affected: the change shows from the next commit on.
        if (changesBefore > 0)
            m_writtenSinceReopen = true;

        // Trouble armed for this commit.
        const Cut cut = m_cut;
        const quint32 cutAt = m_cutAt;
        // Trouble is used up by this commit even if its moment never comes, for instance when
        // there are too few statements.
        m_cut = Cut::None;
        bool struck = false;
        data.setCommitProgress([&](qint64 sent) {
            // struck keeps the trouble to one hit, should the same count be reported again. A kill
            // also needs at least one statement sent, so one armed at 0 does nothing.
            if (!struck && qint64(cutAt) == sent) {
                if (cut == Cut::BeforeStatement) {
                    m_proxy.cutAt(CuttingProxy::Cut::BeforeNextRequest);
                    struck = true;
                } else if (cut == Cut::KillBetweenStatements && sent > 0) {
                    killFromOutside();
                    struck = true;
                }
            }
            return true;
        });
        data.setBeforeCommit([&] {
            // The first cut loses the request to commit, so nothing may be stored. The second
            // loses only the answer: the server may have committed, and the program has to find
            // out for itself.
            if (cut == Cut::BeforeCommit)
                m_proxy.cutAt(CuttingProxy::Cut::BeforeNextRequest);
            else if (cut == Cut::AnswerOfCommit)
                m_proxy.cutAt(CuttingProxy::Cut::AfterNextRequest);
            else
                return;
            struck = true;
        });

        ++figures.commits;
        std::optional<ApplyResult> result;
        QString thrown;
        try {
            // Three outcomes are possible: an exception for a commit that failed as a whole, a
            // result with everything written, or a result in which some changes were refused.
            result = data.applyUpdates();
        } catch (const CorvaneError &error) {
            thrown = error.text();
        }
        // Both callbacks refer to local variables of this method and must not stay set once it
        // returns.
        data.setCommitProgress({});
        data.setBeforeCommit({});
        // Counts trouble that really struck, not trouble that was only armed.
        if (struck)
            ++figures.cuts;

        const QList<Row> after = serverRows();
        const Bag serverAfter = heldBag(after);
        if (m_trace) {
            qInfo("  server before\n    %s\n  after (%s)\n    %s", qPrintable(describe(serverBefore)),
                  qPrintable(thrown.isEmpty() && result ? u"written %1, refused %2: %3"_s.arg(result->applied)
                                                              .arg(result->refused)
                                                              .arg(result->firstRefusal)
                                                        : thrown),
                  qPrintable(describe(serverAfter)));
        }

        if (!result) {
            // Refused as a whole: nothing written, everything still pending.
            ++figures.failedCommits;
            // Holds for a cut link too: a thrown error promises that the server kept nothing, so
            // even a half-written commit is a failure here.
            if (serverAfter != serverBefore)
                return u"a failed commit (%1) changed the server:\n  before\n    %2\n  after\n    %3"_s.arg(
                    thrown, describe(serverBefore), describe(serverAfter));
            if (data.changeCount() != changesBefore)
                return u"a failed commit (%1) left %2 of %3 changes pending"_s.arg(thrown)
                    .arg(data.changeCount())
                    .arg(changesBefore);
            // The model is left as it was, and a later commit sends the same changes again.
            return {};
        }
        if (result->settledAfterLostCommit)
            ++figures.settled;
        figures.refused += result->refused;

        // What the program says it wrote is what the server must now hold.
        Bag expected = serverBefore;
        int applied = 0;
        int pendingRows = 0;
        // Takes one copy of a row out of the expected bag and returns false if there is none. An
        // entry that reaches zero is erased, because the checks below treat every entry as a row
        // that must exist.
        auto take = [&](const Row &row) -> bool {
            const auto found = expected.find(held(row));
            if (found == expected.end())
                return false;
            if (--found->second == 0)
                expected.erase(found);
            return true;
        };
        QStringList refusedWithoutReason;
        if (m_trace) {
            QStringList lines;
            for (const Pending &change : pending) {
                const GridRow &grid = m_grid.at(change.row);
                lines.append(u"%1 -> %2: %3"_s.arg(
                    grid.original ? joined(*grid.original) : u"(new)"_s, joined(grid.current),
                    data.rowStatus(change.row) == RowStatus::Unchanged ? u"written"_s : u"pending"_s));
            }
            for (const Row &row : std::as_const(m_deleted))
                lines.append(u"%1 deleted"_s.arg(joined(row)));
            qInfo("  changes\n    %s", qPrintable(lines.join(u"\n    "_s)));
        }
        for (const Pending &change : pending) {
            const RowStatus now = data.rowStatus(change.row);
            GridRow &grid = m_grid[change.row];
            // A row that is not Unchanged was not written. Its model entry keeps the old original,
            // and mustApply() decides from the server's earlier rows whether that refusal can be
            // explained.
            if (now != RowStatus::Unchanged) {
                ++pendingRows;
                // After a lost answer, what was not written stays pending to be sent again.
                if (!result->settledAfterLostCommit && mustApply(grid, change.status, before, held))
                    refusedWithoutReason.append(joined(grid.current));
                continue;
            }
            ++applied;
            // A change swaps one row for another: from "1 | a" to "1 | b" takes out the first and
            // adds the second. A row typed in has no original and is only added. If the original
            // is missing, the program claims to have changed a row somebody else removed or
            // altered.
            if (grid.original && !take(*grid.original))
                return u"a change of %1 was reported written, but that row was no longer on the server"_s.arg(
                    joined(*grid.original));
            const Row stored = withTrigger(grid.current);
            ++expected[held(stored)];
            // The stored row becomes the new original, so the next change of it is looked for by
            // what the server holds now, and a typed-in row counts as read from here on.
            grid.original = stored;
            grid.current = stored;
        }
        // Deleted rows have no state to ask for, so their number is derived. With 3 deletes
        // before, 4 changes still pending and 3 of those in the grid, 1 delete is pending and 2
        // were written.
        const int deletesPending = data.changeCount() - pendingRows;
        const int deletesApplied = deletesBefore - deletesPending;
        applied += deletesApplied;
        // A negative number means that the change count and the row states contradict each other,
        // and the checks below would make no sense.
        if (deletesPending < 0 || deletesApplied < 0)
            return u"%1 changes pending after the commit, %2 of them rows"_s.arg(data.changeCount())
                .arg(pendingRows);
        // Every change must end up either written or refused, and the program's own report must
        // agree with what the grid says.
        if (applied != result->applied || data.changeCount() != result->refused)
            return u"the commit reported %1 written and %2 refused; the grid says %3 written, %4 pending"_s
                .arg(result->applied)
                .arg(result->refused)
                .arg(applied)
                .arg(data.changeCount());
        // The deleted rows the server no longer has must be exactly as many
        // as the deletes reported written, each one of the deleted originals.
        Bag missing;
        // Deletes have not been taken out of expected, as only their number is known. Too few
        // copies on the server may thus be a delete and are collected; too many are an error at
        // once.
        for (const auto &[row, count] : expected) {
            const auto found = serverAfter.find(row);
            const int left = found == serverAfter.end() ? 0 : found->second;
            if (left > count)
                return u"the server holds a row the program did not write:\n    %1\n  expected\n    %2\n  server\n    %3"_s
                    .arg(row, describe(expected), describe(serverAfter));
            if (left < count)
                missing[row] = count - left;
        }
        // The loop above sees only rows that were expected, so a row that is entirely unknown has
        // to be looked for from the server's side.
        for (const auto &[row, count] : serverAfter) {
            if (!expected.contains(row))
                return u"the server holds a row nobody wrote:\n    %1\n  expected\n    %2"_s.arg(
                    row, describe(expected));
        }
        Bag deletable = heldBag(m_deleted);
        int missingCount = 0;
        for (const auto &[row, count] : missing) {
            missingCount += count;
            // A row that was never deleted counts as 0 here and fails at once, as does a row that
            // lost more copies than were deleted.
            if (deletable[row] < count)
                return u"the row %1 is gone from the server, but no delete of it was reported written"_s.arg(
                    row);
        }
        // Catches a delete reported written that removed nothing, and one that took all copies of
        // a duplicate instead of a single one.
        if (missingCount != deletesApplied)
            return u"%1 deletes reported written, %2 rows gone"_s.arg(deletesApplied).arg(missingCount);
        // Deletes still pending are the ones whose rows are still there.
        QList<Row> stillDeleted;
        Bag gone = missing;
        // Each missing row settles one delete. If the same row was deleted twice and one copy is
        // gone, one delete stays in the list for the next commit.
        for (const Row &row : std::as_const(m_deleted)) {
            if (gone[held(row)] > 0)
                --gone[held(row)];
            else
                stillDeleted.append(row);
        }
        m_deleted = stillDeleted;
        if (!refusedWithoutReason.isEmpty())
            return u"refused although nothing stood in its way (%1): %2"_s.arg(
                result->firstRefusal, refusedWithoutReason.join(u"; "_s));
        // Makes sure the grid shows what was stored, including a value filled in by the trigger:
        // after n = 4 is written, the row must show 8 beside it.
        for (int row = 0; row < m_grid.size(); ++row) {
            if (data.rowStatus(row) == RowStatus::Unchanged && gridRow(row) != m_grid.at(row).current)
                return u"written row %1 shows %2, the server holds %3"_s.arg(row).arg(
                    joined(gridRow(row)), joined(m_grid.at(row).current));
        }
        return {};
    }

    // A change nothing on the server stood in the way of: its original row
    // there once and no other pending change touching that row or its key.
    bool mustApply(const GridRow &grid, RowStatus status, const QList<Row> &server,
                   const std::function<QString(const Row &)> &held) const {
        // Answers true only if nothing explains a refusal; in any doubt it returns false, so that
        // the test does not blame the program for a fair refusal. held must be the same comparison
        // commit() uses.
        Bag serverBag;
        for (const Row &row : server)
            ++serverBag[held(row)];
        QStringList keys;
        for (const Row &row : server)
            keys.append(keyOf(row));
        int sharing = 0;
        for (const GridRow &other : m_grid) {
            // Compared by address, so the caller must pass an element of m_grid itself. A copy
            // would count its own row as another one in its way.
            if (&other == &grid)
                continue;
            // Two rows read with the same values cannot be told apart, so a refusal of either may
            // be justified.
            if (grid.original && other.original && held(*other.original) == held(*grid.original))
                ++sharing;
            // Without a key, another change sent first may make a row just
            // like the one this change looks for.
            if (m_shape.keyless && grid.original && held(other.current) == held(*grid.original))
                ++sharing;
            if (!m_shape.keyless && (keyOf(other.current) == keyOf(grid.current) ||
                                     (other.original && keyOf(*other.original) == keyOf(grid.current))))
                ++sharing;
        }
        // Whether this change is sent before or after the delete that frees its key is not
        // assumed, so either outcome is accepted.
        for (const Row &deleted : m_deleted) {
            if (!m_shape.keyless && keyOf(deleted) == keyOf(grid.current))
                ++sharing;
        }
        if (sharing > 0)
            return false;
        // Without a key nothing can clash; otherwise the key must have been free before the
        // commit.
        if (status == RowStatus::Inserted)
            return m_shape.keyless || !keys.contains(keyOf(grid.current));
        // The original is present here, as commit() has already made sure that every row not
        // counted as inserted has one. No copy or several copies on the server are both a good
        // reason to refuse.
        const auto found = serverBag.find(held(*grid.original));
        if (found == serverBag.end() || found->second != 1)
            return false;
        // Found only by the server's loose comparison, the row is another
        // client's change of the one read ('A' made 'a'): the program finds a
        // row it read by its exact values.
        if (!server.contains(*grid.original))
            return false;
        // A changed key may meet another row's.
        return m_shape.keyless || keyOf(*grid.original) == keyOf(grid.current) ||
               !keys.contains(keyOf(grid.current));
    }

    // Runs from the progress callback, in the middle of applyUpdates(), and asks on the very
    // connection that is writing. Unlike the kill step it ignores errors: if the id cannot be
    // read, the commit simply goes on.
    void killFromOutside() {
        QSqlQuery query(m_session.connection.database());
        if (!query.exec(mysql() ? u"select connection_id()"_s
                                : u"select current_connection from rdb$database"_s) ||
            !query.next())
            return;
        const qlonglong id = query.value(0).toLongLong();
        query.finish();
        if (mysql())
            m_session.scratch.exec(u"kill connection "_s + QString::number(id));
        else
            m_session.scratch.exec(u"delete from mon$attachments where mon$attachment_id = ?"_s, {id});
    }

    Session &m_session;
    const Shape &m_shape;
    CuttingProxy &m_proxy;
    Restart m_restart;
    // Setting the variable is enough, even to an empty value. It prints every step and, for each
    // commit, the server's rows before and after and what became of each change.
    const bool m_trace = qEnvironmentVariableIsSet("CORVANE_RANDOM_TRACE");
    // An entry's index is the row number in the data set; each step has to keep the two in line.
    QList<GridRow> m_grid;
    QList<Row> m_deleted;              // originals of rows deleted and not yet written
    bool m_writtenSinceReopen = false; // see commit()
    Cut m_cut = Cut::None;
    quint32 m_cutAt = 0;
};

// Falls back to a fixed number if the variable is missing or not a number, so a plain run plays
// the same steps each time.
quint64 seedFromEnvironment() {
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("CORVANE_RANDOM_SEED").toULongLong(&ok);
    return ok ? seed : 20261217;
}

// On node 1 of the test cluster the server can be restarted through the
// servers script; the plain test server is shared and stays up.
Run::Restart restartFor(const ServerEnvironment &env, ScratchDatabase &scratch) {
    const QString control = qEnvironmentVariable("CORVANE_TEST_GALERA_CONTROL");
    const QString folder = qEnvironmentVariable("CORVANE_TEST_GALERA_DIR");
    // An empty function makes the restart step do nothing, while the step stays in the list, so
    // the same seed gives the same steps on every server.
    if (env.kind != ServerKind::MySQL || control.isEmpty() || folder.isEmpty() ||
        env.port != qEnvironmentVariableIntValue("CORVANE_TEST_GALERA_PORT1"))
        return {};
    // The database is captured by reference and must outlive the function; the paths are copied.
    return [control, folder, &scratch] {
        for (const QString &action : {u"node-stop"_s, u"node-start"_s}) {
            QProcess script;
            script.setProcessChannelMode(QProcess::MergedChannels);
            script.start(u"bash"_s, {control, action, u"1"_s, folder});
            // Allows five minutes for each action. A script that could not be started also fails
            // the first test, and the exit code means something only after a normal exit, so it
            // comes last.
            if (!script.waitForFinished(300'000) || script.exitStatus() != QProcess::NormalExit ||
                script.exitCode() != 0)
                return action + u" failed: "_s + QString::fromLocal8Bit(script.readAll());
        }
        // The test's own view of the server went down with it.
        return scratch.reconnect();
    };
}

int stepsFromEnvironment() {
    bool ok = false;
    // A missing, unreadable, zero or negative number gives the default.
    const int steps = qEnvironmentVariableIntValue("CORVANE_RANDOM_STEPS", &ok);
    return ok && steps > 0 ? steps : 120;
}

} // namespace

class TestRandomWork final : public QObject {
    Q_OBJECT

private slots:
    // One run for each server kind and shape, with a tag such as "MySQL, no key" that can be given
    // on the command line to play that one alone.
    void randomWork_data() {
        QTest::addColumn<ServerKind>("kind");
        QTest::addColumn<int>("shape");
        for (const ServerKind kind : {ServerKind::MySQL, ServerKind::FireBird}) {
            for (int shape = 0; shape < shapes().size(); ++shape) {
                QTest::addRow("%s, %s", kind == ServerKind::MySQL ? "MySQL" : "FireBird",
                              shapes().at(shape).name)
                    << kind << shape;
            }
        }
    }

    // Plays one random list and, if it fails, plays shorter and shorter parts of it before
    // reporting. Every play makes its own table and model, so tries do not influence each other.
    void randomWork() {
        QFETCH(ServerKind, kind);
        QFETCH(int, shape);
        CORVANE_REQUIRE_SERVER(env, kind);
        Session session(env);
        QCOMPARE(session.setUp({}), QString());
        CuttingProxy proxy(quint16(env.port));
        QVERIFY(proxy.port() != 0);
        // Only the program's connection is sent through the proxy. The test's own one is not, so
        // it can still read the server after a cut.
        session.connection.applySettings(settingsFor(
            env, hostWithPort(env, proxy.port()), session.scratch.name(), env.adminUser, env.adminPassword));

        // Kept in a variable because the run holds a reference to one of its elements.
        const QList<Shape> all = shapes();
        const Shape &table = all.at(shape);
        // Gives each table and server its own steps from one number: with 1 in the environment,
        // shape 2 on FireBird gets 31 + 14 + 1 = 46. The variable takes the number before this
        // sum, so a failure prints both.
        const quint64 seed =
            seedFromEnvironment() * 31 + quint64(shape) * 7 + quint64(kind == ServerKind::FireBird);
        // CORVANE_RANDOM_REPLAY plays a printed list of steps instead.
        const QString replay = qEnvironmentVariable("CORVANE_RANDOM_REPLAY");
        // A replayed list is used for every data row that runs, so the row it came from should be
        // chosen along with it.
        QList<Step> steps = replay.isEmpty() ? generate(seed, stepsFromEnvironment()) : parseSteps(replay);
        Run::Figures figures;
        const Run::Restart restart = restartFor(env, session.scratch);
        const QString failure = Run(session, table, proxy, restart).play(steps, figures);
        qInfo("%s: seed %llu, %d steps, %d commits (%d failed whole, %d settled after a lost answer), "
              "%d cuts, %d kills, %d server restarts, %d changes refused",
              table.name, seed, figures.steps, figures.commits, figures.failedCommits, figures.settled,
              figures.cuts, figures.kills, figures.restarts, figures.refused);
        if (failure.isEmpty())
            return;

        // The shortest list that still fails: the steps up to the failing one,
        // then ever smaller runs of steps left out while it still fails (a
        // bounded number of tries, so a long run ends too).
        QString shortestFailure = failure;
        // Steps after the failing one were never played and cannot matter.
        steps = steps.mid(0, figures.steps);
        int tries = 0;
        // A long run's list can take hours to shorten: CORVANE_RANDOM_SHRINK_TRIES bounds it.
        bool triesSet = false;
        const int maxTries = qEnvironmentVariableIntValue("CORVANE_RANDOM_SHRINK_TRIES", &triesSet);
        // 0 turns the shortening off; a missing, unreadable or negative value gives 400 tries.
        const int bound = triesSet && maxTries >= 0 ? maxTries : 400;
        // Halves the size of the part left out: 40 steps are tried in parts of 20, 10, 5, 2 and 1.
        for (qsizetype chunk = steps.size() / 2; chunk >= 1 && tries < bound; chunk /= 2) {
            // Goes from the end to the front. If the length is no multiple of the part, a few
            // first steps are not tried at this size; parts of one step reach them at last.
            for (qsizetype start = steps.size() - chunk; start >= 0 && tries < bound; start -= chunk) {
                QList<Step> fewer = steps;
                fewer.remove(start, chunk);
                Run::Figures ignored;
                ++tries;
                const QString again = Run(session, table, proxy, restart).play(fewer, ignored);
                // Any failure counts, even one that differs from the first, which is why the
                // report shows both texts.
                if (!again.isEmpty()) {
                    // The shorter list may also fail earlier than before, so it is cut behind its
                    // failing step again.
                    steps = fewer.mid(0, ignored.steps);
                    shortestFailure = again;
                    // The list may now end before start. Without this limit, the next part to
                    // remove could reach past the end of the list.
                    start = std::min(start, steps.size());
                }
            }
        }
        QStringList list;
        // Printed in the form parseSteps() reads, so the list can be given to
        // CORVANE_RANDOM_REPLAY as it stands.
        for (const Step &step : std::as_const(steps))
            list.append(stepText(step));
        QFAIL(qPrintable(
            u"seed %1 (CORVANE_RANDOM_SEED=%2): %3\n  shortest failing steps: %4\n  it fails with: %5"_s
                .arg(seed)
                .arg(seedFromEnvironment())
                .arg(failure, list.join(u", "_s), shortestFailure)));
    }
};

QTEST_MAIN(TestRandomWork)
#include "tst_random_work.moc"
