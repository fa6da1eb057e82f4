#!/usr/bin/env python3
"""Dumps binary property lists as JSON, read with Python's plistlib alone.

The tests' independent reader of the files the application writes: nothing
of the application's own property-list code is used, so a misreading shared
by its writer and reader cannot pass. Integers, strings, booleans, arrays
and dictionaries come out as JSON's own; a real as {"$real": x}, data as
{"$data": "<base64>"}, a date as {"$date": "<ISO 8601, UTC>"}, a UID as
{"$uid": n}. Dictionary keys are sorted.

Usage: plistcheck.py [--keys] FILE
  --keys  print only the sorted keys of the top dictionary, as an array

Exit status 0, or 2 with a message on standard error when the file cannot be
read or is not a binary property list (an XML or other file fails too).
"""
import base64
import datetime
import json
import plistlib
import sys


def plain(value):
    if isinstance(value, bool):
        return value
    if isinstance(value, int):
        return value
    if isinstance(value, float):
        return {"$real": value}
    if isinstance(value, str):
        return value
    if isinstance(value, bytes):
        return {"$data": base64.b64encode(value).decode("ascii")}
    if isinstance(value, datetime.datetime):
        if value.tzinfo is None:
            value = value.replace(tzinfo=datetime.timezone.utc)
        return {"$date": value.astimezone(datetime.timezone.utc).isoformat()}
    if isinstance(value, plistlib.UID):
        return {"$uid": value.data}
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return {key: plain(item) for key, item in value.items()}
    raise TypeError("unexpected value of type %s" % type(value).__name__)


def load(path):
    with open(path, "rb") as stream:
        head = stream.read(8)
        if head != b"bplist00":
            raise ValueError("not a binary property list (starts %r)" % head)
        stream.seek(0)
        return plistlib.load(stream, fmt=plistlib.FMT_BINARY)


def main(arguments):
    keysOnly = False
    if arguments and arguments[0] == "--keys":
        keysOnly = True
        arguments = arguments[1:]
    if len(arguments) != 1:
        print(__doc__, file=sys.stderr)
        return 2
    path = arguments[0]
    try:
        value = load(path)
    except Exception as error:  # every failure to read is the same answer
        print("%s: %s" % (path, error), file=sys.stderr)
        return 2
    if keysOnly:
        if not isinstance(value, dict):
            print("%s: the top object is not a dictionary" % path, file=sys.stderr)
            return 2
        value = sorted(value.keys())
    else:
        value = plain(value)
    json.dump(value, sys.stdout, sort_keys=True, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
