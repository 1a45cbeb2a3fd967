#include "SourceWalk.h"

#include "ClientDataSet.h"
#include "CorvaneError.h"
#include "ValueConversion.h"

#include <QDate>
#include <exception>

using namespace Qt::StringLiterals;

namespace corvane {

SourceWalk::SourceWalk(ClientDataSet &dataSet, QList<int> columns, QLocale locale)
    : m_dataSet(dataSet)
    , m_columns(std::move(columns))
    , m_locale(std::move(locale)) {}

namespace {

// A date or time the data set holds as the server's own text
// ("2008-03-25 14:05:09.5"), in the locale's form like any other date: the
// date in the locale's short form, the time as H:mm:ss with the server's
// fraction digits. A text that is no real date (0000-00-00) stays as it is.
QString localeDateText(const QString &serverText, const QLocale &locale) {
    const QDate date = QDate::fromString(serverText.left(10), Qt::ISODate);
    if (!date.isValid())
        return serverText;
    const QString dateText = locale.toString(date, QLocale::ShortFormat);
    if (serverText.size() == 10)
        return dateText;
    const QStringView time = QStringView(serverText).mid(11);
    const qsizetype colon = time.indexOf(u':');
    bool ok = false;
    const int hour = colon > 0 ? time.left(colon).toInt(&ok) : -1;
    if (serverText.at(10) != u' ' || !ok)
        return serverText;
    return dateText + u' ' + QString::number(hour) + time.mid(colon).toString();
}

} // namespace

QString SourceWalk::cellText(const ClientDataSet &dataSet, int row, int column, const QLocale &locale) {
    const QVariant value = dataSet.value(row, column);
    if (value.isNull())
        return QString();
    const FieldInfo &field = dataSet.fields().at(column);
    if (value.metaType().id() == QMetaType::QString) {
        if (field.kind == FieldKind::Date || field.kind == FieldKind::DateTime)
            return localeDateText(value.toString(), locale);
        // A floating number held as the server's text ("1e20", seventeen
        // digits) is written like any other: general notation, 15 digits.
        bool ok = false;
        const double number =
            field.kind == FieldKind::Float ? QLocale::c().toDouble(value.toString(), &ok) : 0;
        if (ok)
            return locale.toString(number, 'g', 15);
    }
    return valueText(field, value, locale);
}

WalkResult SourceWalk::run(ExportSink &sink) {
    m_dataSet.requireOpen();
    // Like every move, this posts the row being edited first.
    m_dataSet.first();
    const WalkResult result = write(sink);
    m_dataSet.first();
    return result;
}

WalkResult SourceWalk::write(ExportSink &sink) {
    const int rounds = m_dataSet.rowCount();
    const int columnCount = static_cast<int>(m_columns.size());
    if (!sink.begin(columnCount, rounds))
        return {WalkOutcome::Refused, sink.refusal()};
    for (int c = 0; c < columnCount; ++c) {
        if (!sink.header(c, m_dataSet.fields().at(m_columns.at(c)).name))
            return {WalkOutcome::Refused, sink.refusal()};
    }
    // The rows are read by their number: moving the current row through a
    // big table would repaint the grid once per row for nothing.
    constexpr int ProgressStep = 1024;
    for (int round = 0; round < rounds; ++round) {
        if (round % ProgressStep == 0 && m_progress && !m_progress(round))
            return {WalkOutcome::Cancelled, QString()};
        sink.beginRound(round);
        try {
            if (m_beforeRound)
                m_beforeRound(round);
            for (int c = 0; c < columnCount; ++c) {
                if (!sink.cell(round, c, cellText(m_dataSet, round, m_columns.at(c), m_locale)))
                    return {WalkOutcome::Refused, sink.refusal()};
            }
        } catch (const std::exception &error) {
            sink.abandonRound(round);
            const auto *corvaneError = dynamic_cast<const CorvaneError *>(&error);
            return {WalkOutcome::Failed,
                    corvaneError ? corvaneError->text() : QString::fromLocal8Bit(error.what())};
        }
        sink.endRound(round);
    }
    return {};
}

} // namespace corvane
