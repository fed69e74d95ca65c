"""Writes the one-user login table that pam_userdb reads for the test vsftpd.

Reads {"path": ..., "user": ..., "password": ...} as one JSON line on standard input, so that the
password is in no argument list, and writes path + ".db" (Berkeley DB, readable by root only).
"""
import dbm.ndbm
import json
import os
import sys

settings = json.loads(sys.stdin.readline())
os.umask(0o077)
table = dbm.ndbm.open(settings["path"], "n", 0o600)
table[settings["user"].encode()] = settings["password"].encode()
table.close()
