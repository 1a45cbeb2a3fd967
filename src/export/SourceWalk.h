#pragma once

#include "ValueConversion.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ClientDataSet;
struct FieldInfo;

// Where one export writes what the walk reads. A writer may refuse (return
// false) when what it is given cannot be written at all, say a sheet too
// small for the rows; the walk then stops and nothing is to be written.
class ExportSink {
public:
    virtual ~ExportSink() = default;

    // The whole walk is known before anything is written: the writer may
    // refuse sizes it cannot hold.
    virtual bool begin(int columnCount, int roundCount) = 0;
    virtual bool header(int column, const QString &fieldName) = 0;
    virtual void beginRound(int round) = 0;
    virtual bool cell(int round, int column, const QString &text) = 0;
    // The same text as UTF-8, for a writer that can take it as it is.
    virtual bool cellUtf8(int round, int column, QByteArrayView text) {
        return cell(round, column, QString::fromUtf8(text));
    }
    virtual void endRound(int round) = 0;
    // A round that failed part way: the writer keeps or drops what it holds
    // of it, as its format wants.
    virtual void abandonRound(int round) = 0;
    // Why the writer refused, for the user.
    virtual QString refusal() const = 0;
};

enum class WalkOutcome {
    Completed,
    Failed,    // something inside the writing loop failed; what was written stays
    Refused,   // the writer refused; nothing is to be written
    Cancelled, // the user stopped it; nothing is to be written
};

struct WalkResult {
    WalkOutcome outcome = WalkOutcome::Completed;
    QString reason; // for Failed and Refused
};

// The reading of one export: the rows a data set holds, as its grid shows
// them (pending inserts in, pending deletes out), columns in the grid's
// display order.
class SourceWalk {
public:
    // `columns` are the data set's column numbers in the order the grid shows them.
    SourceWalk(ClientDataSet &dataSet, QList<int> columns, QLocale locale = QLocale());

    // Called before each round's first cell (tests make the loop fail there).
    void setBeforeRound(std::function<void(int round)> hook) { m_beforeRound = std::move(hook); }
    // Hears of the rounds done so far, now and then; false stops the walk.
    void setProgress(std::function<bool(qint64 rounds)> progress) { m_progress = std::move(progress); }

    // Posts a row being edited and goes to the first row, then gives the
    // writer the header and one round per row, and goes back to the first
    // row. A closed data set, or a row that cannot be posted, throws
    // CorvaneError before anything reaches the writer.
    WalkResult run(ExportSink &sink);

private:
    // How a column's stored text becomes the text an export writes, without
    // a value being made of it first.
    enum class StoredTextUse {
        None,       // only through the value
        AsItIs,     // the stored text is what is written
        Integer,    // as it is when it is a plain integer (not a ZEROFILL "007")
        LocaleDate, // the server's date text, written in the locale's form
    };

    WalkResult write(ExportSink &sink);
    StoredTextUse storedTextUse(const FieldInfo &field) const;
    // The text an export writes for a value: empty for NULL, otherwise the
    // text the grid shows, not shortened (exact decimals exactly as held).
    QString cellText(int row, int column);
    // The text written for a stored cell, as UTF-8: the stored text itself or
    // what `room` now holds; nothing when the cell must go through its value.
    std::optional<QByteArrayView> storedCellText(StoredTextUse use, QByteArrayView stored, std::string &room);
    // The server's date text ("2008-03-25 14:05:09.5") in the locale's form,
    // appended to `out` as UTF-8.
    void appendLocaleDateText(QByteArrayView serverText, std::string &out);

    ClientDataSet &m_dataSet;
    QList<int> m_columns;
    QLocale m_locale;
    QHash<int, std::string> m_dateTexts; // a day as YYYYMMDD, in the locale's form; empty when no real date
    DayTexts m_dayTexts;                 // the same for cells that go through their value
    std::function<void(int)> m_beforeRound;
    std::function<bool(qint64)> m_progress;
};

} // namespace corvane
