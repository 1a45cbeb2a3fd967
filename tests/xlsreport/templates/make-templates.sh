#!/usr/bin/env bash
# Remakes the test templates from their sources. Not run by the build or CI;
# needs libreoffice-calc-nogui and gnumeric.
#   libreoffice.xls  LibreOffice Calc's Excel 97 export of libreoffice.fods:
#                    the markers on the second sheet, with a number, a
#                    formula and texts around them that must survive.
#   gnumeric.xls     Gnumeric's Excel 97 + 5.0/95 export (both a Workbook and
#                    a Book stream) of gnumeric.fods, which goes through an
#                    .ods first because Gnumeric reads no flat ODF: "**head"
#                    in rich text, a second "**data" on the second sheet.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
office() {
    soffice --headless -env:UserInstallation="file://$work/profile" "$@" >/dev/null
}
office --convert-to 'xls:MS Excel 97' --outdir "$work" libreoffice.fods
office --convert-to ods --outdir "$work" gnumeric.fods
ssconvert --export-type=Gnumeric_Excel:excel_dsf "$work/gnumeric.ods" "$work/gnumeric.xls" 2>/dev/null
cp "$work/libreoffice.xls" "$work/gnumeric.xls" .
