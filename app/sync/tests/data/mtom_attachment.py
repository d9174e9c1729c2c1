"""Writes the attachment of an MTOM message that carries a given content id, as Python's
own MIME parser reads it: mtom_attachment.py CONTENT_TYPE_FILE BODY_FILE CONTENT_ID OUT."""
import sys
from email import policy
from email.parser import BytesParser

content_type_file, body_file, content_id, out_file = sys.argv[1:5]
with open(content_type_file, "rb") as f:
    content_type = f.read().strip()
with open(body_file, "rb") as f:
    body = f.read()
message = BytesParser(policy=policy.HTTP).parsebytes(
    b"Content-Type: " + content_type + b"\r\nMIME-Version: 1.0\r\n\r\n" + body)
if not message.is_multipart():
    sys.exit("not a multipart message")
for part in message.iter_parts():
    if part.get("Content-ID") == content_id:
        with open(out_file, "wb") as f:
            f.write(part.get_payload(decode=True))
        sys.exit(0)
sys.exit("no part with content id " + content_id)
