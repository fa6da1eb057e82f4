#!/usr/bin/env python3
"""A loopback stand-in for the cloud account service, for end-to-end tests.

One process serves:

- the service over HTTPS on 127.0.0.1 with a certificate for localhost and
  127.0.0.1 from a test CA made at start (its PEM is written to the state
  folder as ca.pem, for the client's trust anchors); optionally the same
  service over plain HTTP, over a certificate for another host name, and over
  a self-signed certificate outside the CA;
- a JSON control API over plain HTTP on its own loopback port.

Requests are routed by the path after the base path ("/api/" unless
--base says otherwise; "/api" + "register" and "/api/" + "/name" reach the
same names), with leading slashes collapsed; the request log keeps the raw
path. Envelope requests are POSTs of a binary property list dictionary
("application/x-plist") or of nothing, answered by HTTP 200 and a binary
property list dictionary holding "status". The token refresh and the
authorize page are GETs under "oauth/"; the storage API lives under
"storage/" and speaks JSON.

Start-up prints one JSON line on standard output: {"https", "control",
"http", "wrong_host", "self_signed", "ca", "base"} (ports of listeners not
asked for are 0), then serves until it is terminated.

Control API: POST /<action> with a JSON object; each reply is a JSON object
(HTTP 400 with {"error"} for a malformed call, 404 for an unknown action).
  account      {"email", "password" or "password_md5", "rights": null|[...],
                "company_name"}                 -> {"email", "password_md5"}
  tokens       {"email", "machineuid"?}         -> {"access_token", "refresh_token"}
  machines     {"email", "machines": [...], "groups"?, "lastGroupsUpdate"?,
                "push": true}                   replaces the account's list
  groups       {"email", "groups", "lastGroupsUpdate"?, "push": true}
  push         {"email", "message": {"msgtype", ...}} queues a long-poll answer
               (a "machinelistupdate" message gets the current list added)

  expire_sessions        {"email"?, "machineuid"?}  later requests get -10005
  expire_access_tokens   {"email"?}   registers with them get "login_status" 0
  revoke_refresh_tokens  {"email"?}   refreshes with them get {"status": -1}
  configure    {"min_version", "quiet_period", "unknown_status",
                "token_url", "auth_url", "authorize_account", "page_size",
                "clientconnect", "conninfo_timeout", "startpage_url"}
  fault        {"name": route or "*", "count": 1, "status", "http_status",
                "body": "garbage"|"xml"|"array"|"empty", "omit_keys": [...],
                "content_type", "delay", "close", "redirect", "redirect_status",
                "omit_cookie", "pad_bytes"}  the next `count` requests of the name
  clear_faults {}
  log          {}  -> {"requests": [{"listener", "method", "raw_path", "route",
                      "query", "headers", "body_type", "body", "sessionid"}]}
  clear_log    {}
  violations   {}  -> {"violations": [text]}: requests the client must never
                      make (an Authorization header to the storage, a
                      Content-Type without a body, a body that is not a
                      binary property list, a register with a password that
                      is not an MD5 or with both a token and a password, a
                      "deviceuidsw" equal to "deviceuid", a body on
                      "machinelist" or "logout", a "ts" that is not real, a
                      push token that is not lower-case hex)
  state        {"email"} -> the account: machines, groups, lastGroupsUpdate,
                      push token updates per machineuid, chats, grants
  sessions     {}  -> {"sessions": [...]}
  storage      {"email"} -> the stored tree with every blob
  storage_put  {"email", "path", "base64"}  another device's upload

A fault first waits its "delay", if any. "close", "redirect", "body",
"http_status" and "status" then answer in place of the request, which is not
carried out; "omit_keys", "content_type", "omit_cookie" and "pad_bytes" (a
"pad" text of that many bytes added) change the reply
of a request that is carried out ("omit_keys": ["status"] is a reply without
"status"; ["refresh_token"] a refresh that rotated the tokens but does not
say the new refresh token).

A long poll {"ts"} answers the oldest queued answer made after "ts" (seconds
since 2001-01-01 on this machine's clock) that no long poll of the same
session has answered yet; each edit and each change through the control API
queues a "machinelistupdate". A client whose clock is not the machine's
therefore still gets each answer once, never the same one in a loop.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import plistlib
import secrets
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# Tests run from the source tree, which must stay as it was checked out.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cloudserver"))
import storage_server  # noqa: E402  (the storage tree, its cursors and content hash)

STATUS_OK = 0
STATUS_SESSION = -10005
STATUS_UPDATE_REQUIRED = -10009
STATUS_SERVER_ERROR = -10004
STATUS_NO_COMPUTER = -10001
STORAGE_NO_SESSION = -40002
STORAGE_REFUSED = -40000

# Seconds between the Unix epoch and 2001-01-01, the reference of "ts".
REFERENCE_DATE = 978307200.0
REDIRECT_URI = "calyra://gsauth/"


def reference_now():
    return time.time() - REFERENCE_DATE


def version_tuple(text):
    numbers = []
    for part in str(text or "").split(" ")[0].split("."):
        digits = "".join(ch for ch in part if ch.isdigit())
        if not digits:
            break
        numbers.append(int(digits))
    return tuple(numbers)


def jsonable(value):
    """A decoded property-list value as JSON: data becomes {"base64": text}."""
    if isinstance(value, dict):
        return {str(key): jsonable(item) for key, item in value.items()}
    if isinstance(value, (list, tuple)):
        return [jsonable(item) for item in value]
    if isinstance(value, (bytes, bytearray)):
        return {"base64": base64.b64encode(bytes(value)).decode("ascii")}
    if hasattr(value, "isoformat"):
        return value.isoformat()
    return value


class Account:
    def __init__(self, email, password_md5, rights, company_name):
        self.email = email
        self.password_md5 = password_md5
        self.rights = rights
        self.company_name = company_name
        self.machines = []
        self.groups = []
        self.last_groups_update = 0
        # (server time in seconds since 2001, message) of each long-poll answer.
        self.events = []
        # machineuid -> the bodies of its "pushtokenupdate" requests
        self.push_tokens = {}
        self.chats = []
        self.storage = storage_server.Storage()

    def list_reply(self):
        return {"machines": [dict(machine) for machine in self.machines],
                "groups": [dict(group) for group in self.groups],
                "lastGroupsUpdate": self.last_groups_update}


class Grant:
    """One access and refresh token pair of an account."""

    def __init__(self, account, machineuid=None):
        self.account = account
        self.access_token = "at-" + secrets.token_hex(16)
        self.refresh_token = "rt-" + secrets.token_hex(16)
        self.machineuid = machineuid
        self.access_expired = False
        self.revoked = False


class Session:
    def __init__(self, sessionid, machineuid, account):
        self.sessionid = sessionid
        self.machineuid = machineuid
        self.account = account
        self.expired = False
        # Indexes of the account's events this session's long polls answered.
        self.delivered = set()


class Service:
    """Every account, session and token, the faults and the log, under one condition."""

    def __init__(self, base):
        self.base = base
        self.condition = threading.Condition()
        self.accounts = {}
        self.grants = []
        self.sessions = {}
        self.machineuids = {}
        self.faults = []
        self.log = []
        self.violations = []
        self.min_version = None
        self.quiet_period = 2.0
        self.unknown_status = STATUS_SERVER_ERROR
        self.token_url = None
        self.auth_url = None
        self.authorize_account = None
        self.page_size = 1000
        self.clientconnect = {}
        self.conninfo_timeout = 30
        self.startpage_url = None
        self.anonymous_push_tokens = {}

    # Accounts; the caller holds the condition.

    def account(self, email):
        account = self.accounts.get(email)
        if account is None:
            raise ValueError("no such account: %r" % email)
        return account

    def add_event(self, account, message):
        account.events.append((reference_now(), message))
        self.condition.notify_all()

    def push_list(self, account):
        self.add_event(account, {"msgtype": "machinelistupdate"})

    def machineuid_for(self, deviceuid):
        machineuid = self.machineuids.get(deviceuid)
        if machineuid is None:
            machineuid = "m" + secrets.token_hex(8)
            self.machineuids[deviceuid] = machineuid
        return machineuid

    def grant_for_access(self, token):
        for grant in self.grants:
            if grant.access_token == token:
                return grant
        return None

    def grant_for_refresh(self, token):
        for grant in self.grants:
            if grant.refresh_token == token:
                return grant
        return None

    def take_fault(self, route):
        for fault in self.faults:
            if fault["name"] in ("*", route):
                fault["count"] -= 1
                if fault["count"] <= 0:
                    self.faults.remove(fault)
                return fault
        return None


SERVICE = None


class Handler(storage_server.Handler):
    """The service's requests; the storage server's handler lends its plain
    reply and cookie reading."""

    server_version = "CloudSim/1"

    def setup(self):
        # A reply's head and body leave in separate writes: without this the
        # body waits for the client's delayed acknowledgement of the head.
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        context = self.server.ssl_context
        if context is not None:
            # The handshake runs here, on the request's own thread, so a
            # client that never completes it holds up nobody else.
            self.request.settimeout(30)
            self.request = context.wrap_socket(self.request, server_side=True)
            self.request.settimeout(None)
        super().setup()

    # Replies.

    def reply_plist(self, value, fields=(), fault=None):
        value = self.trimmed(value, fault)
        content_type = (fault or {}).get("content_type", "application/x-plist")
        self.reply(200, plistlib.dumps(value, fmt=plistlib.FMT_BINARY), content_type, fields)

    def reply_json(self, value, status=200, fault=None):
        value = self.trimmed(value, fault)
        content_type = (fault or {}).get("content_type", "application/json")
        self.reply(status, json.dumps(value, separators=(",", ":")).encode("ascii"), content_type)

    @staticmethod
    def trimmed(value, fault):
        if fault and isinstance(value, dict):
            value = {key: item for key, item in value.items() if key not in fault.get("omit_keys", ())}
            if fault.get("pad_bytes"):
                value = dict(value, pad="x" * int(fault["pad_bytes"]))
        return value

    def origin(self):
        return "%s://127.0.0.1:%d" % ("https" if self.server.ssl_context else "http", self.server.server_address[1])

    # Requests.

    def do_GET(self):
        self.handle_request()

    def do_POST(self):
        self.handle_request()

    def route_of(self, path):
        base = SERVICE.base
        if base and path.startswith(base):
            rest = path[len(base):]
        elif base and path.startswith(base.rstrip("/")):
            rest = path[len(base.rstrip("/")):]
        elif base:
            return None
        else:
            rest = path
        return rest.lstrip("/")

    def handle_request(self):
        body = self.read_body()
        split = urllib.parse.urlsplit(self.path)
        route = self.route_of(split.path)
        query = dict(urllib.parse.parse_qsl(split.query, keep_blank_values=True))
        entry = {"listener": self.server.listener_name, "method": self.command, "raw_path": self.path,
                 "route": route, "query": query, "headers": [[name, value] for name, value in self.headers.items()],
                 "body_type": "none", "body": None, "sessionid": self.session_cookie()}
        decoded, problem = self.decode_body(route, body)
        entry["body_type"], entry["body"] = decoded
        with SERVICE.condition:
            SERVICE.log.append(entry)
            if problem:
                SERVICE.violations.append("%s %s: %s" % (self.command, self.path, problem))
            fault = SERVICE.take_fault(route) if route is not None else None
        if fault is not None:
            if fault.get("delay"):
                time.sleep(float(fault["delay"]))
            if self.answer_fault(route, fault):
                return
        if route is None:
            return self.reply(404, b"not under the base path", "text/plain")
        if route.startswith("storage/"):
            return self.storage(route[len("storage/"):], body, fault)
        if route == "oauth/token":
            return self.token_refresh(query, fault)
        if route == "oauth/authorize":
            return self.authorize(query)
        self.envelope(route, body, fault)

    def decode_body(self, route, body):
        """((type, JSON form), problem or None) of the request's body."""
        content_type = self.headers.get("Content-Type")
        if route is not None and route.startswith("storage/"):
            if self.headers.get("Authorization") is not None:
                return ("bytes", None), "an Authorization header reached the storage"
            if content_type == "application/json":
                try:
                    return ("json", json.loads(body.decode("utf-8"))), None
                except ValueError:
                    return ("bytes", base64.b64encode(body).decode("ascii")), None
            return ("bytes", base64.b64encode(body).decode("ascii")) if body else ("none", None), None
        if not body:
            if content_type is not None:
                return ("none", None), "a Content-Type without a body"
            return ("none", None), None
        if self.command == "POST" and route is not None and not route.startswith("oauth/"):
            if not body.startswith(b"bplist00") or content_type != "application/x-plist":
                return ("bytes", base64.b64encode(body).decode("ascii")), "a body that is not a binary property list"
            try:
                return ("plist", jsonable(plistlib.loads(body, fmt=plistlib.FMT_BINARY))), None
            except Exception:  # noqa: BLE001 - any unreadable list is the client's fault
                return ("bytes", base64.b64encode(body).decode("ascii")), "an unreadable binary property list"
        return ("bytes", base64.b64encode(body).decode("ascii")), None

    def answer_fault(self, route, fault):
        """Answers the request as the fault says; false when it is still carried out."""
        if fault.get("close"):
            self.close_connection = True
            self.wfile.flush()
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return True
        if fault.get("redirect"):
            self.reply(int(fault.get("redirect_status", 307)), b"", None, [("Location", fault["redirect"])])
            return True
        body = fault.get("body")
        if body is not None:
            if body == "garbage":
                self.reply(200, b"\x00garbage\xff not a property list", "application/x-plist")
            elif body == "xml":
                self.reply(200, plistlib.dumps({"status": 0}, fmt=plistlib.FMT_XML), "application/x-plist")
            elif body == "array":
                self.reply(200, plistlib.dumps([{"status": 0}], fmt=plistlib.FMT_BINARY), "application/x-plist")
            elif body == "empty":
                self.reply(200, b"", "application/x-plist")
            else:
                self.reply(200, str(body).encode("utf-8"), fault.get("content_type", "text/plain"))
            return True
        if "http_status" in fault:
            self.reply(int(fault["http_status"]), b"injected failure", "text/plain")
            return True
        if "status" in fault:
            value = {"status": int(fault["status"])}
            if route is not None and (route.startswith("storage/") or route == "oauth/token"):
                self.reply_json(value)
            else:
                self.reply_plist(value)
            return True
        return False

    def current_session(self):
        """The live session of the request's cookie, or None; the caller holds the condition."""
        session = SERVICE.sessions.get(self.session_cookie())
        return None if session is None or session.expired else session

    # The envelope.

    def envelope(self, name, body, fault):
        if self.command != "POST":
            return self.reply(405, b"envelope requests are POSTs", "text/plain")
        arguments = {}
        if body:
            try:
                arguments = plistlib.loads(body, fmt=plistlib.FMT_BINARY)
            except Exception:  # noqa: BLE001
                arguments = None
            if not isinstance(arguments, dict):
                return self.reply_plist({"status": STATUS_SERVER_ERROR, "error": "malformed request"}, fault=fault)
        problems = body_problems(name, arguments, bool(body))
        if problems:
            with SERVICE.condition:
                SERVICE.violations.extend("%s %s: %s" % (self.command, self.path, problem) for problem in problems)
        if name == "register":
            return self.register(arguments, fault)
        handler = ENVELOPE_REQUESTS.get(name)
        if handler is None:
            with SERVICE.condition:
                status = SERVICE.unknown_status
            return self.reply_plist({"status": status}, fault=fault)
        with SERVICE.condition:
            session = self.current_session()
        if session is None:
            return self.reply_plist({"status": STATUS_SESSION}, fault=fault)
        # The long poll waits outside the handler table's lock.
        reply = handler(self, session, arguments)
        self.reply_plist(dict(reply, status=reply.get("status", STATUS_OK)), fault=fault)

    def register(self, arguments, fault):
        with SERVICE.condition:
            if SERVICE.min_version is not None and \
                    version_tuple(arguments.get("product_version")) < version_tuple(SERVICE.min_version):
                return self.reply_plist({"status": STATUS_UPDATE_REQUIRED}, fault=fault)
            deviceuid = arguments.get("deviceuid")
            if not isinstance(deviceuid, str) or not deviceuid:
                return self.reply_plist({"status": STATUS_SERVER_ERROR, "error": "no deviceuid"}, fault=fault)
            machineuid = SERVICE.machineuid_for(deviceuid)
            account, login_status = None, None
            if "access_token" in arguments:
                grant = SERVICE.grant_for_access(arguments.get("access_token"))
                login_status = 0
                if grant is not None and not grant.revoked and not grant.access_expired:
                    grant.machineuid = machineuid
                    account, login_status = grant.account, 1
            elif "login" in arguments and "password" in arguments:
                candidate = SERVICE.accounts.get(arguments.get("login"))
                login_status = 0
                if candidate is not None and \
                        str(arguments.get("password")).lower() == candidate.password_md5:
                    account, login_status = candidate, 1
            session = Session(secrets.token_hex(16), machineuid, account)
            SERVICE.sessions[session.sessionid] = session
            reply = {"status": STATUS_OK, "machineuid": machineuid,
                     "machine_name": arguments.get("machinename", ""),
                     "token_info": {"token": SERVICE.token_url or self.origin() + SERVICE.base + "oauth/token",
                                    "auth": SERVICE.auth_url or self.origin() + SERVICE.base + "oauth/authorize"},
                     "permissions": {}, "validated_acl": [],
                     "hub_info": {"startpage_url": SERVICE.startpage_url or self.origin() + SERVICE.base + "start"},
                     "conninfo_timeout": SERVICE.conninfo_timeout}
            if login_status is not None:
                reply["login_status"] = login_status
            if account is not None:
                reply["user_info"] = {"email": account.email, "company_name": account.company_name}
                if account.rights is not None:
                    reply["user_permissions"] = list(account.rights)
        fields = []
        if not (fault and fault.get("omit_cookie")):
            fields.append(("Set-Cookie", "sessionid=%s; Path=/; Secure; HttpOnly" % session.sessionid))
        self.reply_plist(reply, fields, fault)

    # OAuth pages.

    def token_refresh(self, query, fault):
        if self.command != "GET":
            return self.reply(405, b"the token refresh is a GET", "text/plain")
        with SERVICE.condition:
            grant = SERVICE.grant_for_refresh(query.get("refresh_token"))
            if grant is None or grant.revoked or query.get("grant_type") != "refresh_token" \
                    or not query.get("client_id"):
                return self.reply_json({"status": -1}, fault=fault)
            grant.revoked = True
            rotated = Grant(grant.account, grant.machineuid)
            SERVICE.grants.append(rotated)
        self.reply_json({"status": 0, "access_token": rotated.access_token,
                         "refresh_token": rotated.refresh_token}, fault=fault)

    def authorize(self, query):
        if query.get("redirect_uri") != REDIRECT_URI or query.get("response_type") != "token" \
                or not query.get("client_id"):
            return self.reply(400, b"bad authorize request", "text/plain")
        with SERVICE.condition:
            email = SERVICE.authorize_account or next(iter(SERVICE.accounts), None)
            account = SERVICE.accounts.get(email)
            if account is None:
                fragment = {"error": "access_denied"}
            else:
                grant = Grant(account, query.get("machineuid"))
                SERVICE.grants.append(grant)
                fragment = {"status": 0, "access_token": grant.access_token, "refresh_token": grant.refresh_token}
        if "state" in query:
            fragment["state"] = query["state"]
        location = REDIRECT_URI + "#" + urllib.parse.urlencode(fragment)
        self.reply(302, b"", None, [("Location", location)])

    # Storage.

    def storage(self, method, body, fault):
        if method not in storage_server.METHODS:
            return self.reply_json({"status": STORAGE_REFUSED, "error_summary": "no such method/"}, fault=fault)
        if self.headers.get("Authorization") is not None:
            return self.reply_json({"status": STORAGE_REFUSED,
                                    "error_summary": "the storage takes no Authorization/"}, 400, fault)
        with SERVICE.condition:
            session = self.current_session()
            storage = session.account.storage if session and session.account else None
            if storage is not None:
                storage.page_size = SERVICE.page_size
                storage.longpoll_timeout = SERVICE.quiet_period
        if session is None:
            return self.reply_json({"status": STORAGE_NO_SESSION}, fault=fault)
        if storage is None:
            return self.reply_json({"status": STORAGE_REFUSED, "error_summary": "not logged in/"}, fault=fault)
        try:
            arguments = self.arguments("cloud", method, body)
            with storage.condition:
                result, data = self.carry_out(storage, method, arguments, body)
        except storage_server.Refusal as refusal:
            value = {"status": refusal.cloud_status, "error_summary": refusal.summary}
            fields = [("calyra-api-result", json.dumps(value))] if method == "download" else []
            return self.reply(200, json.dumps(value).encode("ascii"), "application/json", fields)
        if method != "download":
            return self.reply_json(dict(result, status=0), fault=fault)
        result["status"] = 0
        self.reply(200, data, "application/octet-stream", [("calyra-api-result", json.dumps(result))])

    @staticmethod
    def carry_out(storage, method, arguments, body):
        """The storage call's result and, for a download, the file; the caller
        holds the storage's condition."""
        path = arguments.get("path")
        if method == "list_folder" and arguments.get("path", "") in ("", "/"):
            # A listing from the start holds only what exists; its cursor
            # reports later removals as "deleted" when they were asked for.
            recursive = bool(arguments.get("recursive", False))
            state = {"sequence": storage.sequence, "prefix": "", "recursive": recursive,
                     "include_deleted": bool(arguments.get("include_deleted", False)),
                     "pending": storage.full_listing("", recursive, False)}
            return storage.page(state), None
        if method == "list_folder":
            return storage.list_folder(arguments), None
        if method == "list_folder/continue":
            return storage.list_continue(arguments), None
        if method == "list_folder/longpoll":
            reply = storage.longpoll(arguments)
            reply.setdefault("backoff", 0)
            return reply, None
        if method == "upload":
            return storage.metadata(storage.write_file(path, body)), None
        if method == "download":
            storage_server.split_path(path)
            item = storage.items.get(path.lower())
            if item is None:
                raise storage_server.not_found()
            if item["tag"] != "file":
                raise storage_server.Refusal("path/not_file/", STORAGE_REFUSED)
            return storage.metadata(item), item["data"]
        if method == "delete":
            return storage.metadata(storage.remove(path)), None
        return storage.metadata(storage.make_folder(path, False)), None


def body_problems(name, arguments, has_body):
    """What the request's body holds that the client must never send."""
    problems = []
    if name == "register":
        if "deviceuidsw" in arguments and arguments.get("deviceuidsw") == arguments.get("deviceuid"):
            problems.append("deviceuidsw sent although it equals deviceuid")
        if "access_token" in arguments and ("login" in arguments or "password" in arguments):
            problems.append("a login and password sent beside an access token")
        password = arguments.get("password")
        if password is not None and not (isinstance(password, str) and len(password) == 32
                                         and all(ch in "0123456789abcdefABCDEF" for ch in password)):
            problems.append("a password that is not an MD5 in hex")
    elif name in ("machinelist", "logout") and has_body:
        problems.append("a body on a request that takes none")
    elif name == "machinelistupdate" and not isinstance(arguments.get("ts"), float):
        problems.append('"ts" is not a real number')
    elif name == "pushtokenupdate" and "push_token" in arguments:
        token = arguments["push_token"]
        if not isinstance(token, str) or any(ch not in "0123456789abcdef" for ch in token) or len(token) % 2:
            problems.append("a push token that is not lower-case hex")
    return problems


# The computer-list requests, each (handler, session, arguments) -> reply.

def logged_in(session):
    return session.account is not None


def refused(text):
    return {"status": STATUS_SERVER_ERROR, "error": text}


def may(account, right):
    return account.rights is None or right in account.rights


def machinelist(handler, session, arguments):
    if not logged_in(session):
        return refused("not logged in")
    with SERVICE.condition:
        return session.account.list_reply()


def machinelistupdate(handler, session, arguments):
    if not logged_in(session):
        return refused("not logged in")
    ts = arguments.get("ts")
    if not isinstance(ts, (int, float)):
        return refused("no ts")
    account = session.account
    with SERVICE.condition:
        deadline = time.monotonic() + SERVICE.quiet_period
        while True:
            if session.expired:
                return {"status": STATUS_SESSION}
            for index, (when, message) in enumerate(account.events):
                if when > ts and index not in session.delivered:
                    session.delivered.add(index)
                    reply = dict(message)
                    if reply.get("msgtype") == "machinelistupdate":
                        reply.update(account.list_reply())
                    return reply
            left = deadline - time.monotonic()
            if left <= 0:
                return {"msgtype": "timeout"}
            SERVICE.condition.wait(left)


def edit(session, right, change):
    """Carries out an edit of the session's account that needs the right;
    change(account) answers a refusal, or None once it changed the list,
    which is then pushed."""
    if not logged_in(session):
        return refused("not logged in")
    with SERVICE.condition:
        if not may(session.account, right):
            return refused("no right to " + right.replace("_", " "))
        reply = change(session.account)
        if reply is not None:
            return reply
        SERVICE.push_list(session.account)
    return {}


def removemachine(handler, session, arguments):
    uids = arguments.get("machineuids")
    if not isinstance(uids, list):
        return refused("no machineuids")

    def change(account):
        account.machines = [machine for machine in account.machines if machine.get("machineuid") not in uids]
    return edit(session, "edit_machines", change)


def updateusergroup(handler, session, arguments):
    groups = arguments.get("groups")
    if not isinstance(groups, list) or not all(isinstance(group, dict) for group in groups):
        return refused("no groups")

    def change(account):
        account.groups = [dict(group) for group in groups]
        account.last_groups_update += 1
    return edit(session, "edit_groups", change)


def updatemachine(handler, session, arguments):
    uid = arguments.get("uid")

    def change(account):
        machine = next((machine for machine in account.machines if machine.get("machineuid") == uid), None)
        if machine is None:
            return {"status": STATUS_NO_COMPUTER}
        for key in ("name", "groups", "info"):
            if key in arguments:
                machine[key] = arguments[key]
        return None
    return edit(session, "edit_machines", change)


def chat(handler, session, arguments):
    if not logged_in(session):
        return refused("not logged in")
    with SERVICE.condition:
        session.account.chats.append(jsonable(arguments))
    return {key: value for key, value in arguments.items() if key != "status"}


def pushtokenupdate(handler, session, arguments):
    with SERVICE.condition:
        updates = session.account.push_tokens if session.account else SERVICE.anonymous_push_tokens
        updates.setdefault(session.machineuid, []).append(jsonable(arguments))
    return {}


def logout(handler, session, arguments):
    with SERVICE.condition:
        session.expired = True
        if session.account is not None:
            for grant in SERVICE.grants:
                if grant.account is session.account and grant.machineuid == session.machineuid:
                    grant.revoked = True
    return {}


def clientconnect(handler, session, arguments):
    with SERVICE.condition:
        return dict(SERVICE.clientconnect)


# "register" needs no session and is answered by the handler itself.
ENVELOPE_REQUESTS = {
    "machinelist": machinelist,
    "machinelistupdate": machinelistupdate,
    "removemachine": removemachine,
    "updateusergroup": updateusergroup,
    "updatemachine": updatemachine,
    "chat": chat,
    "pushtokenupdate": pushtokenupdate,
    "logout": logout,
    "clientconnect": clientconnect,
}


# The control API.

class ControlHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def setup(self):
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def reply_json(self, value, status=200):
        body = json.dumps(value, separators=(",", ":")).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        try:
            arguments = json.loads(body.decode("utf-8")) if body else {}
            if not isinstance(arguments, dict):
                raise ValueError("the arguments are a JSON object")
            action = CONTROL_ACTIONS.get(self.path.strip("/"))
            if action is None:
                return self.reply_json({"error": "no such action"}, 404)
            with SERVICE.condition:
                reply = action(arguments)
        except (KeyError, TypeError, ValueError) as error:
            return self.reply_json({"error": str(error)}, 400)
        self.reply_json(reply)


def control_account(arguments):
    email = arguments["email"]
    if "password_md5" in arguments:
        md5 = str(arguments["password_md5"]).lower()
    else:
        md5 = hashlib.md5(str(arguments["password"]).encode("utf-8")).hexdigest()
    rights = arguments.get("rights")
    if rights is not None and not isinstance(rights, list):
        raise ValueError("rights: null or a list")
    SERVICE.accounts[email] = Account(email, md5, rights, arguments.get("company_name", ""))
    return {"email": email, "password_md5": md5}


def control_tokens(arguments):
    grant = Grant(SERVICE.account(arguments["email"]), arguments.get("machineuid"))
    SERVICE.grants.append(grant)
    return {"access_token": grant.access_token, "refresh_token": grant.refresh_token}


def set_groups(account, arguments):
    groups = arguments["groups"]
    if not isinstance(groups, list):
        raise ValueError("groups: a list")
    account.groups = groups
    account.last_groups_update = int(arguments.get("lastGroupsUpdate", account.last_groups_update + 1))


def control_machines(arguments):
    account = SERVICE.account(arguments["email"])
    machines = arguments["machines"]
    if not isinstance(machines, list):
        raise ValueError("machines: a list")
    account.machines = machines
    if "groups" in arguments:
        set_groups(account, arguments)
    if arguments.get("push", True):
        SERVICE.push_list(account)
    return {}


def control_groups(arguments):
    account = SERVICE.account(arguments["email"])
    set_groups(account, arguments)
    if arguments.get("push", True):
        SERVICE.push_list(account)
    return {}


def control_push(arguments):
    message = arguments["message"]
    if not isinstance(message, dict) or not isinstance(message.get("msgtype"), str):
        raise ValueError("message: an object with a msgtype")
    SERVICE.add_event(SERVICE.account(arguments["email"]), dict(message))
    return {}


def matches(account, arguments):
    return "email" not in arguments or (account is not None and account.email == arguments["email"])


def control_expire_sessions(arguments):
    for session in SERVICE.sessions.values():
        if matches(session.account, arguments) and arguments.get("machineuid") in (None, session.machineuid):
            session.expired = True
    SERVICE.condition.notify_all()
    return {}


def mark_grants(arguments, flag):
    for grant in SERVICE.grants:
        if matches(grant.account, arguments):
            setattr(grant, flag, True)
    return {}


def control_expire_access_tokens(arguments):
    return mark_grants(arguments, "access_expired")


def control_revoke_refresh_tokens(arguments):
    return mark_grants(arguments, "revoked")


CONFIGURABLE = {"min_version": str, "quiet_period": float, "unknown_status": int, "token_url": str,
                "auth_url": str, "authorize_account": str, "page_size": int, "clientconnect": dict,
                "conninfo_timeout": int, "startpage_url": str}


def control_configure(arguments):
    for key, value in arguments.items():
        kind = CONFIGURABLE.get(key)
        if kind is None:
            raise ValueError("not configurable: %s" % key)
        setattr(SERVICE, key, None if value is None else kind(value))
    SERVICE.condition.notify_all()
    return {}


FAULT_KEYS = {"name", "count", "status", "http_status", "body", "omit_keys", "content_type", "delay", "close",
              "redirect", "redirect_status", "omit_cookie", "pad_bytes"}


def control_fault(arguments):
    unknown = set(arguments) - FAULT_KEYS
    if unknown:
        raise ValueError("unknown fault keys: %s" % ", ".join(sorted(unknown)))
    fault = dict(arguments)
    fault["name"] = str(fault["name"]).lstrip("/")
    fault["count"] = int(fault.get("count", 1))
    SERVICE.faults.append(fault)
    return {}


def control_clear_faults(arguments):
    SERVICE.faults.clear()
    return {}


def control_log(arguments):
    return {"requests": list(SERVICE.log)}


def control_clear_log(arguments):
    SERVICE.log.clear()
    return {}


def control_violations(arguments):
    return {"violations": list(SERVICE.violations)}


def control_state(arguments):
    account = SERVICE.account(arguments["email"])
    return dict(account.list_reply(), push_tokens=account.push_tokens, chats=account.chats,
                anonymous_push_tokens=SERVICE.anonymous_push_tokens,
                grants=[{"access_token": grant.access_token, "refresh_token": grant.refresh_token,
                         "machineuid": grant.machineuid, "revoked": grant.revoked,
                         "access_expired": grant.access_expired}
                        for grant in SERVICE.grants if grant.account is account])


def control_sessions(arguments):
    return {"sessions": [{"sessionid": session.sessionid, "machineuid": session.machineuid,
                          "email": session.account.email if session.account else None, "expired": session.expired}
                         for session in SERVICE.sessions.values()]}


def control_storage(arguments):
    storage = SERVICE.account(arguments["email"]).storage
    with storage.condition:
        return storage.tree()


def control_storage_put(arguments):
    storage = SERVICE.account(arguments["email"]).storage
    with storage.condition:
        return storage.metadata(storage.write_file(arguments["path"], base64.b64decode(arguments["base64"])))


CONTROL_ACTIONS = {
    "account": control_account,
    "tokens": control_tokens,
    "machines": control_machines,
    "groups": control_groups,
    "push": control_push,
    "expire_sessions": control_expire_sessions,
    "expire_access_tokens": control_expire_access_tokens,
    "revoke_refresh_tokens": control_revoke_refresh_tokens,
    "configure": control_configure,
    "fault": control_fault,
    "clear_faults": control_clear_faults,
    "log": control_log,
    "clear_log": control_clear_log,
    "violations": control_violations,
    "state": control_state,
    "sessions": control_sessions,
    "storage": control_storage,
    "storage_put": control_storage_put,
}


# Certificates and listeners.

def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    """The test CA and three server certificates: for localhost and 127.0.0.1
    from the CA, for another host name from the CA, and self-signed."""
    def path(name):
        return os.path.join(folder, name)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
            "-subj", "/CN=CloudSim Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    leaf = ["-addext", "basicConstraints=critical,CA:FALSE", "-addext", "extendedKeyUsage=serverAuth"]
    for name, subject, names, signed in (("server", "localhost", "DNS:localhost,IP:127.0.0.1", True),
                                         ("wrong_host", "cloud.other.invalid", "DNS:cloud.other.invalid", True),
                                         ("self_signed", "localhost", "DNS:localhost,IP:127.0.0.1", False)):
        signer = ["-CA", path("ca.pem"), "-CAkey", path("ca.key")] if signed else []
        openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2",
                "-subj", "/CN=" + subject, "-keyout", path(name + ".key"), "-out", path(name + ".pem"),
                "-addext", "subjectAltName=" + names, *leaf, *signer)


class Listener(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64

    def __init__(self, name, handler, context=None):
        super().__init__(("127.0.0.1", 0), handler)
        self.listener_name = name
        self.ssl_context = context

    def handle_error(self, request, client_address):
        # Failed handshakes and dropped connections are what some tests make.
        pass


def server_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, name + ".pem"), os.path.join(folder, name + ".key"))
    return context


def serve(listener):
    thread = threading.Thread(target=listener.serve_forever, daemon=True)
    thread.start()
    return thread


def main():
    global SERVICE
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--base", default="/api/", help='base path ("/api/", or "" for none)')
    parser.add_argument("--state-dir", help="where the certificates go (a new temporary folder by default)")
    parser.add_argument("--plain-http", action="store_true", help="also serve over plain HTTP")
    parser.add_argument("--wrong-host", action="store_true", help="also serve a certificate for another host")
    parser.add_argument("--self-signed", action="store_true", help="also serve a self-signed certificate")
    parser.add_argument("--quiet-period", type=float, default=2.0, help="seconds a long poll waits")
    options = parser.parse_args()
    base = options.base
    if base and not base.startswith("/"):
        base = "/" + base
    SERVICE = Service(base)
    SERVICE.quiet_period = options.quiet_period
    folder = options.state_dir or tempfile.mkdtemp(prefix="cloudsim-")
    os.makedirs(folder, exist_ok=True)
    # Ended by its PID with SIGTERM: leave through the normal exit so a
    # temporary folder of our own goes with us.
    signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
    try:
        run(options, folder)
    finally:
        if not options.state_dir:
            shutil.rmtree(folder, ignore_errors=True)


def run(options, folder):
    make_certificates(folder)

    main_listener = Listener("https", Handler, server_context(folder, "server"))
    control = Listener("control", ControlHandler)
    ports = {"https": main_listener.server_address[1], "control": control.server_address[1],
             "http": 0, "wrong_host": 0, "self_signed": 0, "ca": os.path.join(folder, "ca.pem"),
             "base": SERVICE.base}
    listeners = [main_listener, control]
    for wanted, name, context in ((options.plain_http, "http", None),
                                  (options.wrong_host, "wrong_host", "wrong_host"),
                                  (options.self_signed, "self_signed", "self_signed")):
        if wanted:
            listener = Listener(name, Handler, server_context(folder, context) if context else None)
            ports[name] = listener.server_address[1]
            listeners.append(listener)
    for listener in listeners:
        serve(listener)
    print(json.dumps(ports), flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
