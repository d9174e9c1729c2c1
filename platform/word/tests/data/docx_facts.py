# Prints what python-docx reads from a document: field codes, paragraph texts, bookmarks,
# variables and notes, one fact a line.
import sys
import zipfile
import docx
from docx.oxml.ns import qn

d = docx.Document(sys.argv[1])
body = d.element.body
code = ''
for el in body.iter():
    if el.tag == qn('w:fldChar') and el.get(qn('w:fldCharType')) == 'begin':
        code = ''
    elif el.tag == qn('w:instrText'):
        code += el.text or ''
    elif el.tag == qn('w:fldChar') and el.get(qn('w:fldCharType')) == 'separate':
        print('code', repr(code.strip()))
for p in d.paragraphs:
    print('para', repr(p.style.name), repr(p.text))
for b in body.iter(qn('w:bookmarkStart')):
    print('bookmark', b.get(qn('w:name')))
for v in d.settings.element.iter(qn('w:docVar')):
    print('variable', v.get(qn('w:name')), repr(v.get(qn('w:val'))))
z = zipfile.ZipFile(sys.argv[1])
if 'word/footnotes.xml' in z.namelist():
    import xml.etree.ElementTree as ET
    root = ET.fromstring(z.read('word/footnotes.xml'))
    for fn in root.iter(qn('w:footnote')):
        if fn.get(qn('w:type')) in (None, 'normal'):
            print('footnote', fn.get(qn('w:id')), repr(''.join(t.text or '' for t in fn.iter(qn('w:t')))))
