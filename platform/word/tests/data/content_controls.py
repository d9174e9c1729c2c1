# Content controls as the word processor writes them, on a document LibreOffice made.
#   content_controls.py IN.docx OUT.docx   gives the controls LibreOffice wrote their titles,
#     locks the second one's contents, makes the third plain text (LibreOffice 7.4 writes
#     neither) and adds a block of boilerplate in a control and a citation of the word
#     processor's own;
#   content_controls.py --dump FILE.docx   prints each w:sdt element of the main text with
#     its content, canonically, one a line (runs with nothing in them left out).
import sys
import zipfile
import xml.etree.ElementTree as ET

PART = 'word/document.xml'
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'


def dump(path):
    root = ET.fromstring(zipfile.ZipFile(path).read(PART))

    def canon(e):
        # A run with nothing but its properties holds no content; LibreOffice writes them.
        if e.tag == W + 'r' and all(c.tag == W + 'rPr' for c in e):
            return ''
        attrs = ''.join(' %s=%r' % (k.replace(W, 'w:'), v) for k, v in sorted(e.attrib.items()))
        inner = ''.join(canon(c) for c in e)
        return '<%s%s>%s%s</>' % (e.tag.replace(W, 'w:'), attrs, (e.text or '').strip(), inner)

    for sdt in root.iter(W + 'sdt'):
        print(canon(sdt))


def patch(src, dst):
    zin = zipfile.ZipFile(src)
    xml = zin.read(PART).decode('utf-8')
    extra = ['<w:alias w:val="Survey notes"/>',
             '<w:alias w:val="Reviewer"/><w:lock w:val="contentLocked"/>',
             '<w:alias w:val="Project code"/><w:text/>',
             '']
    pieces = xml.split('<w:sdtPr>')
    assert len(pieces) == len(extra) + 1, 'LibreOffice wrote %d controls' % (len(pieces) - 1)
    xml = pieces[0] + ''.join('<w:sdtPr>' + e + p for e, p in zip(extra, pieces[1:]))
    added = ('<w:sdt><w:sdtPr><w:alias w:val="Boilerplate"/><w:id w:val="41"/></w:sdtPr>'
             '<w:sdtContent><w:p><w:r><w:t>A block of boilerplate from Fernhill Press.</w:t>'
             '</w:r></w:p></w:sdtContent></w:sdt>'
             '<w:p><w:r><w:t xml:space="preserve">Earlier work </w:t></w:r>'
             '<w:sdt><w:sdtPr><w:id w:val="42"/><w:citation/></w:sdtPr><w:sdtContent>'
             '<w:r><w:t>(Vantreight 2019)</w:t></w:r></w:sdtContent></w:sdt>'
             '<w:r><w:t xml:space="preserve"> agrees.</w:t></w:r></w:p>')
    at = xml.index('<w:sectPr')
    xml = xml[:at] + added + xml[at:]
    with zipfile.ZipFile(dst, 'w', zipfile.ZIP_DEFLATED) as zout:
        for info in zin.infolist():
            data = xml.encode('utf-8') if info.filename == PART else zin.read(info.filename)
            zout.writestr(info, data)


if sys.argv[1] == '--dump':
    dump(sys.argv[2])
else:
    patch(sys.argv[1], sys.argv[2])
