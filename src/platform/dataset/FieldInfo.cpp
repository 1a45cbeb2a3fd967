#include "FieldInfo.h"

namespace corvane {

void FieldInfo::setKind(FieldKind newKind, QMetaType heldType) {
    kind = newKind;
    type = heldType;
    isBlob = kind == FieldKind::Memo || kind == FieldKind::Blob;
    // Both servers compare BLOBs and memos with "=", so another user's change
    // to one is found like any other.
    inWhere = true;
}

} // namespace corvane
