# Writes a Transitional package again in the Strict form: the Strict names of namespaces
# and relationship types, and the main part marked strict.
import sys
import zipfile

NAMES = [
    ('officeDocument/2006/relationships/extended-properties',
     'officeDocument/relationships/extendedProperties'),
    ('officeDocument/2006/relationships/custom-properties',
     'officeDocument/relationships/customProperties'),
    ('officeDocument/2006/relationships', 'officeDocument/relationships'),
    ('officeDocument/2006/extended-properties', 'officeDocument/extendedProperties'),
    ('officeDocument/2006/custom-properties', 'officeDocument/customProperties'),
    ('officeDocument/2006/docPropsVTypes', 'officeDocument/docPropsVTypes'),
    ('officeDocument/2006/math', 'officeDocument/math'),
    ('wordprocessingml/2006/main', 'wordprocessingml/main'),
    ('drawingml/2006/wordprocessingDrawing', 'drawingml/wordprocessingDrawing'),
    ('drawingml/2006/main', 'drawingml/main'),
    ('drawingml/2006/picture', 'drawingml/picture'),
]
T, S = 'http://schemas.openxmlformats.org/', 'http://purl.oclc.org/ooxml/'

src, dst = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)
for info in src.infolist():
    data = src.read(info.filename)
    if info.filename.endswith(('.xml', '.rels')):
        text = data.decode('utf-8')
        for t, s in NAMES:
            text = text.replace(T + t, S + s)
        if info.filename == 'word/document.xml':
            text = text.replace('<w:document ', '<w:document w:conformance="strict" ', 1)
        data = text.encode('utf-8')
    dst.writestr(info.filename, data)
dst.close()
