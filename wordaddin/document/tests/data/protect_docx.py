# Copies a .docx with read-only protection enforced in its settings, as the word processor
# writes it: python3 protect_docx.py in.docx out.docx
import sys
import zipfile

src = zipfile.ZipFile(sys.argv[1])
out = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)
for item in src.infolist():
    data = src.read(item.filename)
    if item.filename == 'word/settings.xml':
        data = data.replace(b'</w:settings>',
                            b'<w:documentProtection w:edit="readOnly" w:enforcement="1"/>'
                            b'</w:settings>')
    out.writestr(item, data)
out.close()
