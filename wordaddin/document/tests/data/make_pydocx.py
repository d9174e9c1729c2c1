# Writes the python-docx fixture of the document model's tests: styled paragraphs, a table
# and a second section, as python-docx makes them.
import sys
import docx
from docx.enum.section import WD_SECTION

d = docx.Document()
d.add_heading('Field notes of Orrin Vale', 1)
p = d.add_paragraph('Growth was steady in every year ')
p.add_run('of the survey').italic = True
p.add_run('.')
d.add_paragraph('A second paragraph follows.')
t = d.add_table(rows=2, cols=2)
for r in range(2):
    for c in range(2):
        t.cell(r, c).text = 'cell %d%d' % (r, c)
d.add_section(WD_SECTION.NEW_PAGE)
d.add_paragraph('The second section ends here.')
d.save(sys.argv[1])
