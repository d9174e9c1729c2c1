# Prints what LibreOffice made of a document (its flat ODT export) as one line per fact:
# paragraphs with their style, bookmarks, notes, sequence and reference fields, links.
import sys
import xml.etree.ElementTree as ET

NS = {
    'text': 'urn:oasis:names:tc:opendocument:xmlns:text:1.0',
    'office': 'urn:oasis:names:tc:opendocument:xmlns:office:1.0',
    'xlink': 'http://www.w3.org/1999/xlink',
    'style': 'urn:oasis:names:tc:opendocument:xmlns:style:1.0',
}
T = '{%s}' % NS['text']
root = ET.parse(sys.argv[1]).getroot()
styles = {}
for s in root.iter('{%s}style' % NS['style']):
    name = s.get('{%s}name' % NS['style'])
    parent = s.get('{%s}parent-style-name' % NS['style'])
    disp = s.get('{%s}display-name' % NS['style']) or name
    styles[name] = (parent, disp)


def style_of(name):
    # Automatic paragraph styles stand for their parent.
    seen = 0
    while name in styles and styles[name][0] and name.startswith('P') and seen < 5:
        name = styles[name][0]
        seen += 1
    return styles.get(name, (None, name))[1]


def text(e):
    out = e.text or ''
    for c in e:
        if c.tag == T + 'note':
            out += '[note]'
        elif c.tag == T + 's':
            out += ' ' * int(c.get(T + 'c', '1'))
        elif c.tag == T + 'tab':
            out += '\t'
        else:
            out += text(c)
        out += c.tail or ''
    return out


body = root.find('office:body/office:text', NS)
for p in body.iter():
    if p.tag in (T + 'p', T + 'h'):
        print('para', repr(style_of(p.get(T + 'style-name'))), repr(text(p)))
for b in root.iter():
    if b.tag in (T + 'bookmark', T + 'bookmark-start'):
        print('bookmark', b.get(T + 'name'))
    elif b.tag == T + 'note':
        print('note', b.get(T + 'note-class'), repr(text(b.find('text:note-body', NS)).strip()))
    elif b.tag == T + 'sequence':
        print('sequence', repr(b.text))
    elif b.tag in (T + 'bookmark-ref', T + 'reference-ref'):
        print('reference', b.get(T + 'ref-name'), repr(text(b)))
    elif b.tag == T + 'a':
        print('link', b.get('{%s}href' % NS['xlink']))
    elif b.tag == T + 'user-field-get' or b.tag == T + 'variable-get':
        print('field', b.get(T + 'name'), repr(b.text))
