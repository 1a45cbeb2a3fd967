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
