# Prints LibreOffice's word count of a flat ODT export.
import sys
import xml.etree.ElementTree as ET

META = 'urn:oasis:names:tc:opendocument:xmlns:meta:1.0'
root = ET.parse(sys.argv[1]).getroot()
for s in root.iter('{%s}document-statistic' % META):
    print(s.get('{%s}word-count' % META))
