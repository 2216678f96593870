#!/usr/bin/env python3
"""Prints the "discrepancies" document that a result event file carries, indented."""
import base64
import json
import sys
import xml.dom.minidom
import zlib

for path in sys.argv[1:]:
    with open(path, encoding="ascii") as event:
        payload = json.load(event)["strings"][0]
    document = zlib.decompress(base64.b64decode(payload)).decode("utf-16-le")
    print(xml.dom.minidom.parseString(document.encode("utf-8")).toprettyxml(indent="  "))
