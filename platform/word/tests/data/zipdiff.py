# Compares two packages part by part: prints each part whose bytes differ or that only one
# holds, and the part order when it differs.
import sys
import zipfile

a, b = zipfile.ZipFile(sys.argv[1]), zipfile.ZipFile(sys.argv[2])
na, nb = a.namelist(), b.namelist()
if na != nb:
    print('order', na, nb)
for n in sorted(set(na) | set(nb)):
    if n not in na or n not in nb:
        print('missing', n)
    elif a.read(n) != b.read(n):
        print('differs', n)
