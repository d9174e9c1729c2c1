#!/bin/sh
# Makes the document fixtures again: manuscript.docx by LibreOffice from manuscript.fodt,
# pydocx.docx by python-docx.
set -e
cd "$(dirname "$0")"
profile=$(mktemp -d)
soffice --headless --norestore -env:UserInstallation=file://$profile \
  --convert-to docx manuscript.fodt >/dev/null 2>&1
rm -rf "$profile"
/usr/bin/python3 make_pydocx.py pydocx.docx
