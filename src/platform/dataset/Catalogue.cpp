#include "Catalogue.h"

#include <QByteArray>

namespace corvane {

void applyCatalogue(FieldInfo &field, const ColumnCatalogue &catalogue) {
    field.isReadOnly = field.isReadOnly || catalogue.isReadOnly;
    field.isAutoIncrement = field.isAutoIncrement || catalogue.isAutoIncrement;
    field.takesTypedValue = field.takesTypedValue || catalogue.takesTypedValue;
    field.isKey = catalogue.isKey;
    field.changesOnUpdate = catalogue.changesOnUpdate;
    if (field.isBlob && catalogue.isTextBlob) {
        field.kind = *catalogue.isTextBlob ? FieldKind::Memo : FieldKind::Blob;
        field.legacyText = field.kind == FieldKind::Memo && catalogue.legacyText;
    }
    if (catalogue.maxLength >= 0)
        field.maxLength = catalogue.maxLength;
    if (catalogue.scale >= 0)
        field.scale = catalogue.scale;
    if (catalogue.declaredPrecision > 0)
        field.declaredPrecision = catalogue.declaredPrecision;
    switch (catalogue.readAs) {
    case ReadAs::Value:
        break;
    case ReadAs::Text:
        field.setKind(catalogue.textKind, QMetaType::fromType<QString>());
        field.onRead = FieldInfo::OnRead::Keep;
        field.matchWithinMillisecond = false;
        // The server's own text of the value: a decimal is bound as text for
        // the server to convert, a date or time is matched by that text (and
        // bound as text where the driver would cut it to the millisecond).
        field.bindAsText = catalogue.textKind == FieldKind::Decimal || catalogue.localeTimeText;
        field.compareAsText = catalogue.textKind != FieldKind::Decimal;
        field.localeTimeText = catalogue.localeTimeText;
        return;
    case ReadAs::Bytes: {
        const bool binary = catalogue.textKind == FieldKind::Binary;
        field.setKind(binary ? FieldKind::Binary : FieldKind::Text,
                      binary ? QMetaType::fromType<QByteArray>() : QMetaType::fromType<QString>());
        field.onRead = binary ? FieldInfo::OnRead::Keep : FieldInfo::OnRead::TextOrBytes;
        field.matchWithinMillisecond = false;
        field.compareAsText = false;
        field.bindAsText = false;
        field.bindAsBytes = true;
        field.legacyText = !binary && catalogue.legacyText;
        return;
    }
    case ReadAs::Unsigned:
        field.setKind(FieldKind::Integer, QMetaType::fromType<qulonglong>());
        field.onRead = FieldInfo::OnRead::Keep;
        return;
    case ReadAs::Blob:
        // The same bytes as before, still not compared by "=".
        field.setKind(FieldKind::Blob, QMetaType::fromType<QByteArray>());
        field.onRead = FieldInfo::OnRead::Keep;
        field.inWhere = false;
        return;
    case ReadAs::Double:
        // Held and bound as that double, so the where-all rule finds its row;
        // shown with the column's places, as the server shows it.
        field.setKind(FieldKind::Float, QMetaType::fromType<double>());
        field.onRead = FieldInfo::OnRead::ToDouble;
        field.compareAsText = false;
        return;
    }
    if (field.isBlob || !catalogue.isText)
        return;
    if (*catalogue.isText && field.kind == FieldKind::Binary) {
        field.setKind(FieldKind::Text, QMetaType::fromType<QString>());
        field.onRead = FieldInfo::OnRead::DecodeUtf8;
    } else if (!*catalogue.isText && field.onRead == FieldInfo::OnRead::TrimPadding) {
        field.onRead = FieldInfo::OnRead::Keep; // bytes keep every byte
    }
}

} // namespace corvane
