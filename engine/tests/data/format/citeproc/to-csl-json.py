#!/usr/bin/python3
"""Writes a MEDLINE (PubMed .nbib) or RIS file as CSL JSON, the form pandoc's citeproc reads;
a BibTeX file is copied with its repeated keys renamed ("key-2"), since pandoc keeps only the
last entry of a key.

The mapping is the common one of citation managers' exports: MEDLINE's full author names,
title, journal and its abbreviation, date, volume, issue, pages and DOI; RIS's tags of the
RIS specification. Titles stay as written: neither format follows BibTeX's title case.
Used by format_citeproc_tests.cpp: to-csl-json.py FILE OUT.json (or OUT.bib)
"""
import json
import re
import sys

MONTHS = {m: i + 1 for i, m in enumerate(
    ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"])}


def name(text):
    family, _, given = text.partition(",")
    out = {"family": family.strip()}
    if given.strip():
        out["given"] = given.strip()
    return out


def date(text):
    parts = re.split(r"[ /\-]", text.strip())
    if not parts or not parts[0][:4].isdigit():
        return None
    out = [int(parts[0][:4])]
    if len(parts) > 1 and parts[1]:
        month = MONTHS.get(parts[1][:3].lower()) or (int(parts[1]) if parts[1].isdigit() else 0)
        if 1 <= month <= 12:
            out.append(month)
            if len(parts) > 2 and parts[2].isdigit() and 1 <= int(parts[2]) <= 31:
                out.append(int(parts[2]))
    return {"date-parts": [out]}


def tagged(lines, width):
    """(tag, value) pairs; continuation lines join the value before."""
    pairs = []
    for line in lines:
        line = line.rstrip("\r\n")
        if len(line) == width - 1:
            line += " "  # "ER  -" with its trailing space lost
        if len(line) >= width and line[:4].strip() and line[4:width].strip() in ("-", ""):
            tag = line[:4].strip()
            if line[4:width].strip() == "-" or line.startswith(tag + "  -"):
                pairs.append([tag, line[width:].strip()])
                continue
        if line.strip() == "":
            pairs.append(["", ""])
        elif pairs and pairs[-1][0]:
            pairs[-1][1] += " " + line.strip()
    return pairs


def medline(path):
    items, item = [], None
    for tag, value in tagged(open(path, encoding="utf-8"), 6):
        if tag == "PMID":
            item = {"id": "pmid" + value, "type": "article-journal", "author": []}
            items.append(item)
        if item is None or not tag:
            continue
        if tag == "FAU":
            item["author"].append(name(value))
        elif tag == "TI":
            item["title"] = value
        elif tag == "JT":
            item["container-title"] = value
        elif tag == "TA":
            item["container-title-short"] = value
        elif tag == "DP" and date(value):
            item["issued"] = date(value)
        elif tag == "VI":
            item["volume"] = value
        elif tag == "IP":
            item["issue"] = value
        elif tag == "PG":
            item["page"] = value
        elif tag in ("LID", "AID") and value.endswith("[doi]") and "DOI" not in item:
            item["DOI"] = value[:-5].strip()
    return items


RIS_TYPES = {"JOUR": "article-journal", "BOOK": "book", "CHAP": "chapter",
             "CONF": "paper-conference", "THES": "thesis", "RPRT": "report",
             "ELEC": "webpage", "INPR": "article-journal"}


def ris(path):
    items, item = [], None
    for tag, value in tagged(open(path, encoding="utf-8-sig"), 6):
        if tag == "TY":
            item = {"id": "ris%d" % (len(items) + 1), "type": RIS_TYPES.get(value, "document"),
                    "author": []}
            items.append(item)
        if item is None or not tag:
            continue
        if tag in ("AU", "A1"):
            item["author"].append(name(value))
        elif tag in ("TI", "T1"):
            item["title"] = value
        elif tag in ("T2", "JO", "JF", "BT") and "container-title" not in item:
            item["container-title"] = value
        elif tag in ("JA", "J2"):
            item["container-title-short"] = value
        elif tag in ("PY", "Y1", "DA") and "issued" not in item and date(value):
            item["issued"] = date(value)
        elif tag == "VL":
            item["volume"] = value
        elif tag == "IS":
            item["issue"] = value
        elif tag == "SP":
            item["page"] = value
        elif tag == "EP" and "page" in item:
            item["page"] += "-" + value
        elif tag == "PB":
            item["publisher"] = value
        elif tag == "CY":
            item["publisher-place"] = value
        elif tag == "DO":
            item["DOI"] = value
        elif tag == "ER":
            item = None
    return items


def unique_keys(path, out):
    seen = {}

    def rename(match):
        key = match.group(2)
        seen[key] = seen.get(key, 0) + 1
        return match.group(1) + (key if seen[key] == 1 else "%s-%d" % (key, seen[key]))

    text = open(path, encoding="utf-8").read()
    entry = re.compile(r"(@(?!string|preamble|comment)\w+\s*[{(]\s*)([^,\s]+)", re.I)
    open(out, "w", encoding="utf-8").write(entry.sub(rename, text))


def main():
    source, out = sys.argv[1], sys.argv[2]
    if source.endswith(".bib"):
        unique_keys(source, out)
        return
    items = medline(source) if source.endswith(".nbib") else ris(source)
    for item in items:
        if not item["author"]:
            del item["author"]
    json.dump(items, open(out, "w", encoding="utf-8"), ensure_ascii=False, indent=1)


main()
