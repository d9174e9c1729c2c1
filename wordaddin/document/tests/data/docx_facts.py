# Prints what python-docx finds in a .docx: each field's own code words (nested fields
# apart) in order, the bookmark names, and each document variable's name and length.
import sys

import docx
from docx.oxml.ns import qn

d = docx.Document(sys.argv[1])
codes, stack = [], []  # codes in the order the fields begin; stack: open fields' slots
for el in d.element.body.iter():
    if el.tag == qn('w:fldChar'):
        kind = el.get(qn('w:fldCharType'))
        if kind == 'begin':
            codes.append('')
            stack.append(len(codes) - 1)
        elif kind == 'separate' and stack:
            stack[-1] = -1 - stack[-1]  # the code is complete
        elif kind == 'end' and stack:
            stack.pop()
    elif el.tag == qn('w:instrText') and stack and stack[-1] >= 0:
        codes[stack[-1]] += el.text or ''
    elif el.tag == qn('w:fldSimple'):
        codes.append(el.get(qn('w:instr')))
codes = [' '.join(c.split()[:2]) for c in codes]
for c in codes:
    print('field', c)
for name in sorted({b.get(qn('w:name')) for b in d.element.body.iter(qn('w:bookmarkStart'))}):
    print('bookmark', name)
dv = d.settings.element.find(qn('w:docVars'))
for v in (dv if dv is not None else []):
    print('variable', v.get(qn('w:name')), len(v.get(qn('w:val'))))
