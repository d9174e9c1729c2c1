# Writes a document with python-docx: headings, runs, a table, a header and a second
# section, so that the model reads what another program writes.
import sys
import docx
from docx.enum.section import WD_SECTION

d = docx.Document()
d.add_heading('Report title', 0)
p = d.add_paragraph('Plain ')
p.add_run('bold').bold = True
p.add_run(' and ')
p.add_run('italic').italic = True
p.add_run('.')
d.add_paragraph('A quotation.', style='Quote')
t = d.add_table(rows=2, cols=2)
for r in range(2):
    for c in range(2):
        t.cell(r, c).text = 'r%dc%d' % (r, c)
d.sections[0].header.paragraphs[0].text = 'Head of section one'
d.add_section(WD_SECTION.NEW_PAGE)
d.add_paragraph('In the second section.')
d.save(sys.argv[1])
