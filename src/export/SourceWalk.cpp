#include "SourceWalk.h"

#include "ClientDataSet.h"
#include "CorvaneError.h"
#include "ValueConversion.h"

#include <QDate>
#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace corvane {

SourceWalk::SourceWalk(ClientDataSet &dataSet, QList<int> columns, QLocale locale)
    : m_dataSet(dataSet)
    , m_columns(std::move(columns))
    , m_locale(locale)
    , m_dayTexts(std::move(locale)) {}

namespace {

// The day of "YYYY-MM-DD…" as the number YYYYMMDD; -1 for any other text.
int dayNumber(QByteArrayView text) {
    if (text.size() < 10 || text.at(4) != '-' || text.at(7) != '-')
        return -1;
    int number = 0;
    for (const qsizetype at : {0, 1, 2, 3, 5, 6, 8, 9}) {
        const char c = text.at(at);
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace

void SourceWalk::appendLocaleDateText(QByteArrayView serverText, std::string &out) {
    // The date in the locale's short form, the time as H:mm:ss with the
    // server's fraction digits (none when all zeros). A text that is no real
    // date (0000-00-00) stays as it is. Rows share few days, so each is formatted once.
    const int day = dayNumber(serverText);
    if (day < 0) {
        out.append(serverText.data(), size_t(serverText.size()));
        return;
    }
    auto known = m_dateTexts.constFind(day);
    if (known == m_dateTexts.cend()) {
        const QDate date(day / 10000, day / 100 % 100, day % 100);
        known = m_dateTexts.insert(day, date.isValid()
                                            ? m_locale.toString(date, QLocale::ShortFormat).toStdString()
                                            : std::string());
    }
    const std::string &dateText = *known;
    if (dateText.empty()) {
        out.append(serverText.data(), size_t(serverText.size()));
        return;
    }
    if (serverText.size() == 10) {
        out += dateText;
        return;
    }
    const QByteArrayView time = serverText.sliced(11);
    const qsizetype colon = time.indexOf(':');
    const bool hourIsDigits = colon > 0 && std::all_of(time.begin(), time.begin() + colon,
                                                       [](char c) { return c >= '0' && c <= '9'; });
    if (serverText.at(10) != ' ' || !hourIsDigits) {
        out.append(serverText.data(), size_t(serverText.size()));
        return;
    }
    out += dateText;
    out += ' ';
    // The hour without its leading zeros, the digits of the second only
    // when they are not all zeros: as the grid shows it.
    qsizetype first = 0;
    while (first < colon - 1 && time.at(first) == '0')
        ++first;
    qsizetype end = time.size();
    if (const qsizetype point = time.indexOf('.');
        point > 0 && std::all_of(time.begin() + point + 1, time.end(), [](char c) { return c == '0'; }))
        end = point;
    out.append(time.data() + first, size_t(end - first));
}

QString SourceWalk::cellText(int row, int column) {
    const QVariant value = m_dataSet.value(row, column);
    if (value.isNull())
        return QString();
    const FieldInfo &field = m_dataSet.fields().at(column);
    if (value.metaType().id() == QMetaType::QString) {
        if ((field.kind == FieldKind::Date || field.kind == FieldKind::DateTime) && !field.localeTimeText) {
            std::string text;
            appendLocaleDateText(value.toString().toUtf8(), text);
            return QString::fromStdString(text);
        }
        // A floating number held as the server's text ("1e20", seventeen
        // digits) is written like any other: general notation, 15 digits.
        bool ok = false;
        const double number =
            field.kind == FieldKind::Float ? QLocale::c().toDouble(value.toString(), &ok) : 0;
        if (ok)
            return m_locale.toString(number, 'g', 15);
    }
    // Written in general notation too where the grid shows a column's places.
    if (field.kind == FieldKind::Float && value.metaType().id() == QMetaType::Double)
        return m_locale.toString(value.toDouble(), 'g', 15);
    return valueText(field, value, m_dayTexts);
}

SourceWalk::StoredTextUse SourceWalk::storedTextUse(const FieldInfo &field) const {
    // Stored text is the server's text as the server sent it: only where
    // reading makes nothing else of it is it what the grid shows.
    const bool readAsSent =
        field.onRead == FieldInfo::OnRead::Keep || field.onRead == FieldInfo::OnRead::DecodeUtf8;
    const bool heldAsText = field.type.id() == QMetaType::QString;
    // A time alone with its ten-thousandths of the second (Firebird) is left
    // to valueText(); a date and time is shown as any other server's text.
    if (!readAsSent || (field.localeTimeText && field.kind != FieldKind::DateTime))
        return StoredTextUse::None;
    switch (field.kind) {
    case FieldKind::Text:
    case FieldKind::Memo:
        return heldAsText ? StoredTextUse::AsItIs : StoredTextUse::None;
    case FieldKind::Decimal:
        return heldAsText && m_locale.decimalPoint() == u"."_s ? StoredTextUse::AsItIs : StoredTextUse::None;
    case FieldKind::Integer:
        return StoredTextUse::Integer;
    case FieldKind::Date:
    case FieldKind::DateTime:
        return heldAsText ? StoredTextUse::LocaleDate : StoredTextUse::None;
    default:
        return StoredTextUse::None;
    }
}

namespace {

// "0", or digits not starting with 0, after an optional minus: the text a
// number of the column gives back.
bool isPlainInteger(QByteArrayView text) {
    const QByteArrayView digits = text.startsWith('-') ? text.sliced(1) : text;
    if (digits.isEmpty() || (digits.size() > 1 && digits.front() == '0') || (digits == "0" && digits != text))
        return false;
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

std::optional<QByteArrayView> SourceWalk::storedCellText(StoredTextUse use, QByteArrayView stored,
                                                         std::string &room) {
    switch (use) {
    case StoredTextUse::None:
        return std::nullopt;
    case StoredTextUse::AsItIs:
        return stored;
    case StoredTextUse::Integer:
        return isPlainInteger(stored) ? std::optional(stored) : std::nullopt;
    case StoredTextUse::LocaleDate:
        room.clear();
        appendLocaleDateText(stored, room);
        return QByteArrayView(room.data(), qsizetype(room.size()));
    }
    return std::nullopt;
}

WalkResult SourceWalk::run(ExportSink &sink) {
    m_dataSet.requireOpen();
    // Like every move, this posts the row being edited first.
    m_dataSet.first();
    WalkResult result;
    try {
        result = write(sink);
    } catch (...) {
        // A writer that could not write (a full disk) still leaves the first row current.
        m_dataSet.first();
        throw;
    }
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
    // Cells whose stored text is what is written go to the writer as that
    // text; a value (and a QString) is made only of the others.
    std::vector<StoredTextUse> uses;
    for (const int column : std::as_const(m_columns))
        uses.push_back(storedTextUse(m_dataSet.fields().at(column)));
    std::vector<StoredCell> stored(static_cast<size_t>(m_dataSet.fields().size()));
    std::string text;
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
            const bool asStored = m_dataSet.storedCells(round, stored);
            for (int c = 0; c < columnCount; ++c) {
                const int column = m_columns.at(c);
                const StoredCell &cell = stored[static_cast<size_t>(column)];
                std::optional<QByteArrayView> direct;
                if (asStored && cell.form == StoredCell::Form::Null)
                    direct = QByteArrayView();
                else if (asStored && cell.form == StoredCell::Form::Text)
                    direct = storedCellText(uses[size_t(c)], cell.text, text);
                const bool written =
                    direct ? sink.cellUtf8(round, c, *direct) : sink.cell(round, c, cellText(round, column));
                if (!written)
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
