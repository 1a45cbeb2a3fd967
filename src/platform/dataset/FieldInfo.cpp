#include "FieldInfo.h"

namespace corvane {

void FieldInfo::setKind(FieldKind newKind, QMetaType heldType) {
    kind = newKind;
    type = heldType;
    isBlob = kind == FieldKind::Memo || kind == FieldKind::Blob;
    inWhere = !isBlob;
}

} // namespace corvane
