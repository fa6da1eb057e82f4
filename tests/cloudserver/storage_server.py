#!/usr/bin/env python3
"""A loopback storage server for the cloud storage tests.

It holds one storage tree in memory and serves it in two dialects:

- the cloud service's: POST <base>/storage/<method>, arguments of upload and
  download in "Calyra-API-Arg" (with "Arg-Type: application/json"), other
  arguments as a JSON body, a "status" number in every reply (0 success,
  -40001 no such path, -40002 session expired, -40000 any other refusal), the
  download's result in the "calyra-api-result" field; the "sessionid" cookie is
  accepted, and checked once a session is set through the control API.
- Dropbox's (API v2): POST /2/files/<method>, "Dropbox-API-Arg", the
  download's result in "dropbox-api-result", a bearer token on every call but
  the long-poll (which must carry none), and HTTP errors: 400 for a malformed
  call, 401 for a missing or wrong token, 409 with a JSON error for a refused
  one (no such path, conflict, reset cursor).

Methods: list_folder, list_folder/continue, list_folder/longpoll, upload,
download, delete, create_folder. Paths ignore letter case and keep the case of
their first writer. "content_hash" is the SHA-256 of the concatenated SHA-256
digests of the file's 4 MiB blocks.

Control API for tests: POST /control/<action> with a JSON object; every reply
is a JSON object.
  inject      {"method": M or "*", "calls": N=1, "dialect": "cloud"|"dropbox",
               "status": S, "http_status": H, "body": B, "content_type": T,
               "drop": true, "hold": true}
              the next N calls of M answer with the failure instead of being
              carried out: "hold" keeps each call waiting until "release" and
              then carries it out; "drop" closes the connection without a reply;
              otherwise HTTP H (200 when only "status" is given, else 500) with
              body B, or {"status": S} when S is given, or "injected failure"
              (text/plain).
  release     {}                   lets every held call go on
  backoff     {"seconds": N}       "backoff" in every long-poll reply (0: none)
  page_size   {"entries": N}       entries per listing page
  longpoll_timeout {"seconds": N}  how long a long-poll waits (default 30)
  token       {"token": T}         the bearer token Dropbox calls need
  session     {"sessionid": V}     the cloud cookie required (null: none)
  put         {"path", "text" or "base64"}  writes a file (another device)
  mkdir       {"path"}             creates a folder and its parents
  remove      {"path"}             removes a file or folder
  hostile     {"entries": [...]}   listing entries delivered as they are
  refuse      {"path", "drop": false}  every download of the file (letter case
                                   ignored) is refused, as the storage refuses
                                   a file it may not serve (cloud status
                                   -40000, Dropbox 409 restricted_content), or
                                   with "drop" its connection is closed without
                                   a reply; a null path serves every file again
  folders     {"listed": "first"|"last"|"none"}  where listings put folder
                                   entries: in path order (a folder before
                                   what it holds, the default), after every
                                   file, or nowhere
  tree        {}                   {"entries": [{"path", "tag", "size",
                                    "content_hash", "base64"}], "deleted": [...]}
  calls       {}                   {"counts": {method: n}, "log": [{"method",
                                    "dialect", "arguments", "authorization",
                                    "sessionid"}], "waiting_longpolls": n}
  reset_calls {}                   empties the counts and the log

Prints its port on the first line of its output, then serves until it is
terminated."""

import base64
import hashlib
import http.server
import json
import re
import sys
import threading
import time
import urllib.parse

BLOCK_SIZE = 4 * 1024 * 1024

CLOUD_NOT_FOUND = -40001
CLOUD_SESSION_EXPIRED = -40002
CLOUD_REFUSED = -40000

METHODS = (
    "list_folder/continue",
    "list_folder/longpoll",
    "list_folder",
    "upload",
    "download",
    "delete",
    "create_folder",
)
# Methods whose arguments travel in the argument header.
HEADER_METHODS = ("upload", "download")


def content_hash(data):
    digests = b"".join(
        hashlib.sha256(data[offset:offset + BLOCK_SIZE]).digest() for offset in range(0, len(data), BLOCK_SIZE)
    )
    return hashlib.sha256(digests).hexdigest()


def now_text():
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())


class Refusal(Exception):
    """A call the storage refuses: a Dropbox error tag path and the cloud status."""

    def __init__(self, summary, cloud_status=CLOUD_REFUSED, http_status=409, error=None):
        super().__init__(summary)
        self.summary = summary
        self.cloud_status = cloud_status
        self.http_status = http_status
        self.error = error or {".tag": summary.split("/")[0]}


def not_found():
    return Refusal("path/not_found/", CLOUD_NOT_FOUND,
                   error={".tag": "path", "path": {".tag": "not_found"}})


def conflict(kind):
    return Refusal("path/conflict/" + kind + "/",
                   error={".tag": "path", "path": {".tag": "conflict", "conflict": {".tag": kind}}})


def malformed_path():
    return Refusal("path/malformed_path/", error={".tag": "path", "path": {".tag": "malformed_path"}})


def split_path(path):
    """The components of an absolute storage path; refuses anything else."""
    if not isinstance(path, str) or not path.startswith("/") or path.endswith("/") or "//" in path:
        raise malformed_path()
    parts = path[1:].split("/")
    if any(part in ("", ".", "..") for part in parts):
        raise malformed_path()
    return parts


class Storage:
    """The tree, its change log and the cursors, under one condition."""

    def __init__(self):
        self.condition = threading.Condition()
        # path_lower -> {"tag": "file"|"folder", "path_display", "data", "rev", "id"}
        self.items = {}
        # path_lower -> path_display of removed items not created again
        self.tombstones = {}
        # (sequence, path_lower or None, raw entry or None)
        self.changes = []
        self.hostile = []
        # path_lower -> "refuse" or "drop": how downloads of the file fail
        self.refused = {}
        self.folders_listed = "first"
        self.sequence = 0
        self.next_id = 1
        self.cursors = {}
        self.page_size = 1000
        self.backoff = 0
        self.longpoll_timeout = 30.0
        self.token = "test-token"
        self.sessionid = None
        self.injections = []
        self.counts = {}
        self.log = []
        self.waiting = 0
        # Calls kept waiting by a "hold" injection, and how many releases
        # have been asked for.
        self.held = 0
        self.releases = 0

    # Tree changes; the caller holds the condition.

    def record(self, path_lower=None, raw=None):
        self.sequence += 1
        self.changes.append((self.sequence, path_lower, raw))
        self.condition.notify_all()

    def ensure_parents(self, parts):
        for depth in range(1, len(parts)):
            display = "/" + "/".join(parts[:depth])
            lower = display.lower()
            item = self.items.get(lower)
            if item is None:
                self.add_item(lower, {"tag": "folder", "path_display": display})
            elif item["tag"] != "folder":
                raise conflict("file")

    def add_item(self, lower, item):
        item["id"] = "id:%06d" % self.next_id
        self.next_id += 1
        self.items[lower] = item
        self.tombstones.pop(lower, None)
        self.record(lower)

    def write_file(self, path, data):
        parts = split_path(path)
        lower = path.lower()
        item = self.items.get(lower)
        if item is not None and item["tag"] == "folder":
            raise conflict("folder")
        self.ensure_parents(parts)
        if item is None:
            item = {"tag": "file", "path_display": path}
            item["data"] = data
            item["rev"] = "%09x" % (self.sequence + 1)
            self.add_item(lower, item)
        else:
            item["data"] = data
            item["rev"] = "%09x" % (self.sequence + 1)
            self.record(lower)
        return item

    def make_folder(self, path, exists_ok):
        parts = split_path(path)
        lower = path.lower()
        item = self.items.get(lower)
        if item is not None:
            if exists_ok and item["tag"] == "folder":
                return item
            raise conflict("folder" if item["tag"] == "folder" else "file")
        self.ensure_parents(parts)
        item = {"tag": "folder", "path_display": path}
        self.add_item(lower, item)
        return item

    def remove(self, path):
        split_path(path)
        lower = path.lower()
        item = self.items.get(lower)
        if item is None:
            raise not_found()
        doomed = sorted((key for key in self.items if key == lower or key.startswith(lower + "/")), reverse=True)
        for key in doomed:
            removed = self.items.pop(key)
            self.tombstones[key] = removed["path_display"]
            self.record(key)
        return item

    # Listings; the caller holds the condition.

    def metadata(self, item):
        display = item["path_display"]
        entry = {
            ".tag": item["tag"],
            "name": display.rsplit("/", 1)[-1],
            "path_lower": display.lower(),
            "path_display": display,
            "id": item["id"],
        }
        if item["tag"] == "file":
            entry.update({
                "client_modified": now_text(),
                "server_modified": now_text(),
                "rev": item["rev"],
                "size": len(item["data"]),
                "content_hash": content_hash(item["data"]),
            })
        return entry

    @staticmethod
    def deleted_entry(display):
        return {".tag": "deleted", "name": display.rsplit("/", 1)[-1], "path_lower": display.lower(),
                "path_display": display}

    @staticmethod
    def in_scope(lower, prefix, recursive):
        if prefix and not lower.startswith(prefix + "/"):
            return False
        rest = lower[len(prefix) + 1:] if prefix else lower[1:]
        return recursive or "/" not in rest

    def full_listing(self, prefix, recursive, include_deleted):
        entries = []
        if include_deleted:
            for lower in sorted(self.tombstones):
                if self.in_scope(lower, prefix, recursive):
                    entries.append(self.deleted_entry(self.tombstones[lower]))
        entries.extend(self.arranged([self.metadata(self.items[lower]) for lower in sorted(self.items)
                                      if self.in_scope(lower, prefix, recursive)]))
        entries.extend(dict(entry) for entry in self.hostile)
        return entries

    def arranged(self, entries):
        """The entries with their folders where the "folders" control put them."""
        if self.folders_listed == "first":
            return entries
        files = [entry for entry in entries if entry[".tag"] != "folder"]
        if self.folders_listed == "none":
            return files
        return files + [entry for entry in entries if entry[".tag"] == "folder"]

    def changes_since(self, sequence, prefix, recursive, include_deleted):
        latest = {}
        raws = []
        for number, lower, raw in self.changes:
            if number <= sequence:
                continue
            if raw is not None:
                raws.append((number, raw))
            elif self.in_scope(lower, prefix, recursive):
                latest[lower] = number
        entries = []
        for number, kind, value in sorted([(n, "path", p) for p, n in latest.items()] +
                                          [(n, "raw", r) for n, r in raws], key=lambda change: change[0]):
            if kind == "raw":
                entries.append(dict(value))
            elif value in self.items:
                entries.append(self.metadata(self.items[value]))
            elif include_deleted and value in self.tombstones:
                entries.append(self.deleted_entry(self.tombstones[value]))
        return self.arranged(entries)

    def new_cursor(self, state):
        name = "cursor-%d-%d" % (len(self.cursors) + 1, self.sequence)
        self.cursors[name] = state
        return name

    def page(self, state):
        pending = state["pending"]
        size = max(1, self.page_size)
        entries, rest = pending[:size], pending[size:]
        cursor = self.new_cursor(dict(state, pending=rest))
        return {"entries": entries, "cursor": cursor, "has_more": bool(rest)}

    def list_folder(self, arguments):
        path = arguments.get("path", "")
        if path in ("", "/"):
            prefix = ""
        else:
            split_path(path)
            prefix = path.lower()
            item = self.items.get(prefix)
            if item is None:
                raise not_found()
            if item["tag"] != "folder":
                raise Refusal("path/not_folder/", error={".tag": "path", "path": {".tag": "not_folder"}})
        recursive = bool(arguments.get("recursive", False))
        include_deleted = bool(arguments.get("include_deleted", False))
        if isinstance(arguments.get("limit"), int) and arguments["limit"] > 0:
            self.page_size = arguments["limit"]
        state = {"sequence": self.sequence, "prefix": prefix, "recursive": recursive,
                 "include_deleted": include_deleted,
                 "pending": self.full_listing(prefix, recursive, include_deleted)}
        return self.page(state)

    def cursor_state(self, arguments):
        state = self.cursors.get(arguments.get("cursor"))
        if state is None:
            raise Refusal("reset/", error={".tag": "reset"})
        return state

    def list_continue(self, arguments):
        state = self.cursor_state(arguments)
        if not state["pending"]:
            state = dict(state, sequence=self.sequence,
                         pending=self.changes_since(state["sequence"], state["prefix"], state["recursive"],
                                                    state["include_deleted"]))
        return self.page(state)

    def has_changes(self, state):
        return bool(state["pending"]) or bool(
            self.changes_since(state["sequence"], state["prefix"], state["recursive"], state["include_deleted"]))

    def longpoll(self, arguments):
        state = self.cursor_state(arguments)
        deadline = time.monotonic() + self.longpoll_timeout
        self.waiting += 1
        try:
            while not self.has_changes(state):
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self.condition.wait(left)
        finally:
            self.waiting -= 1
        reply = {"changes": self.has_changes(state)}
        if self.backoff > 0:
            reply["backoff"] = self.backoff
        return reply

    def tree(self):
        entries = []
        for lower in sorted(self.items):
            item = self.items[lower]
            entry = {"path": item["path_display"], "tag": item["tag"]}
            if item["tag"] == "file":
                entry.update({"size": len(item["data"]), "content_hash": content_hash(item["data"]),
                              "base64": base64.b64encode(item["data"]).decode("ascii")})
            entries.append(entry)
        return {"entries": entries, "deleted": sorted(self.tombstones.values())}

    def refusal(self, path):
        """How a download of the path fails: "refuse", "drop" or None."""
        return self.refused.get(path.lower()) if isinstance(path, str) else None

    def take_injection(self, method, dialect):
        for injection in self.injections:
            if injection["method"] not in ("*", method):
                continue
            if injection.get("dialect") not in (None, dialect):
                continue
            injection["calls"] -= 1
            if injection["calls"] <= 0:
                self.injections.remove(injection)
            return injection
        return None


STORAGE = Storage()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StorageTestServer/1"

    def log_message(self, *arguments):
        pass

    # Replies.

    def reply(self, status, body=b"", content_type=None, fields=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in fields:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def reply_json(self, value, status=200, fields=()):
        self.reply(status, json.dumps(value, separators=(",", ":")).encode("ascii"), "application/json", fields)

    def refuse(self, dialect, refusal, result_field=None):
        if dialect == "cloud":
            value = {"status": refusal.cloud_status, "error_summary": refusal.summary, "error": refusal.error}
            fields = [(result_field, json.dumps(value))] if result_field else []
            self.reply_json(value, 200, fields)
        elif refusal.http_status == 400:
            self.reply(400, ("Error in call to API function: " + refusal.summary).encode("utf-8"),
                       "text/plain; charset=utf-8")
        else:
            self.reply_json({"error_summary": refusal.summary, "error": refusal.error}, refusal.http_status)

    def succeed(self, dialect, value, fields=()):
        if dialect == "cloud":
            value = dict(value, status=0)
        self.reply_json(value, 200, fields)

    # Requests.

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def do_GET(self):
        self.do_POST()

    def do_POST(self):
        body = self.read_body()
        path = urllib.parse.urlsplit(self.path).path
        if path.startswith("/control/"):
            return self.control(path[len("/control/"):], body)
        match = re.fullmatch(r"/2/files/(.+)", path)
        dialect = "dropbox"
        if not match:
            match = re.fullmatch(r".*/storage/(.+)", path)
            dialect = "cloud"
        if not match or match.group(1) not in METHODS:
            return self.reply(404, b"no such method", "text/plain")
        self.call(dialect, match.group(1), body)

    def session_cookie(self):
        for field in self.headers.get_all("Cookie") or []:
            for pair in field.split(";"):
                name, _, value = pair.strip().partition("=")
                if name == "sessionid":
                    return value
        return None

    def arguments(self, dialect, method, body):
        """The call's arguments, or raises a 400 refusal for a malformed call."""
        argument_field = "Calyra-API-Arg" if dialect == "cloud" else "Dropbox-API-Arg"
        header_text = self.headers.get(argument_field)
        content_type = (self.headers.get("Content-Type") or "").split(";")[0].strip()
        malformed = Refusal("malformed call/", http_status=400)
        if method in HEADER_METHODS:
            if header_text is None:
                raise malformed
            if dialect == "cloud" and self.headers.get("Arg-Type") != "application/json":
                raise malformed
            if method == "upload" and content_type != "application/octet-stream":
                raise malformed
            if method == "download" and body:
                raise malformed
            text = header_text
        else:
            if header_text is not None or self.headers.get("Arg-Type") is not None:
                raise malformed
            if content_type != "application/json":
                raise malformed
            text = body.decode("utf-8", "replace")
        try:
            arguments = json.loads(text)
        except ValueError:
            raise malformed
        if not isinstance(arguments, dict):
            raise malformed
        return arguments

    def call(self, dialect, method, body):
        authorization = self.headers.get("Authorization")
        sessionid = self.session_cookie()
        result_field = ("calyra-api-result" if dialect == "cloud" else "dropbox-api-result") \
            if method == "download" else None
        with STORAGE.condition:
            STORAGE.counts[method] = STORAGE.counts.get(method, 0) + 1
            entry = {"method": method, "dialect": dialect, "arguments": None,
                     "authorization": authorization is not None, "sessionid": sessionid}
            STORAGE.log.append(entry)
            injection = STORAGE.take_injection(method, dialect)
            if injection is not None and injection.get("hold"):
                releases = STORAGE.releases
                STORAGE.held += 1
                STORAGE.condition.notify_all()
                while STORAGE.releases == releases:
                    STORAGE.condition.wait()
                STORAGE.held -= 1
                injection = None
        if injection is not None:
            return self.inject(injection)
        try:
            arguments = self.arguments(dialect, method, body)
            with STORAGE.condition:
                entry["arguments"] = arguments
                if method == "download" and STORAGE.refusal(arguments.get("path")) == "drop":
                    return self.inject({"drop": True})
                self.check_access(dialect, method, authorization, sessionid)
                result, data = self.carry_out(method, arguments, body)
        except Refusal as refusal:
            return self.refuse(dialect, refusal, result_field)
        if result_field is None:
            return self.succeed(dialect, result)
        if dialect == "cloud":
            result["status"] = 0
        self.reply(200, data, "application/octet-stream", [(result_field, json.dumps(result))])

    @staticmethod
    def carry_out(method, arguments, body):
        """The result of a call and, for a download, the document; the caller
        holds the condition."""
        path = arguments.get("path")
        if method == "list_folder":
            return STORAGE.list_folder(arguments), None
        if method == "list_folder/continue":
            return STORAGE.list_continue(arguments), None
        if method == "list_folder/longpoll":
            return STORAGE.longpoll(arguments), None
        if method == "upload":
            mode = arguments.get("mode", "add")
            mode = mode.get(".tag") if isinstance(mode, dict) else mode
            if mode not in ("add", "overwrite"):
                raise Refusal("malformed call/", http_status=400)
            if mode == "add" and isinstance(path, str) and path.lower() in STORAGE.items:
                raise conflict("file")
            return STORAGE.metadata(STORAGE.write_file(path, body)), None
        if method == "download":
            split_path(path)
            item = STORAGE.items.get(path.lower())
            if item is None:
                raise not_found()
            if STORAGE.refusal(path) == "refuse":
                raise Refusal("path/restricted_content/",
                              error={".tag": "path", "path": {".tag": "restricted_content"}})
            if item["tag"] != "file":
                raise Refusal("path/not_file/", error={".tag": "path", "path": {".tag": "not_file"}})
            return STORAGE.metadata(item), item["data"]
        if method == "delete":
            return STORAGE.metadata(STORAGE.remove(path)), None
        return STORAGE.metadata(STORAGE.make_folder(path, False)), None

    def check_access(self, dialect, method, authorization, sessionid):
        if dialect == "cloud":
            if STORAGE.sessionid is not None and sessionid != STORAGE.sessionid:
                raise Refusal("session/expired/", CLOUD_SESSION_EXPIRED)
            return
        if method == "list_folder/longpoll":
            if authorization is not None:
                raise Refusal("the long-poll takes no Authorization/", http_status=400)
            return
        if authorization != "Bearer " + STORAGE.token:
            raise Refusal("invalid_access_token/", http_status=401, error={".tag": "invalid_access_token"})

    def inject(self, injection):
        if injection.get("drop"):
            self.close_connection = True
            self.wfile.flush()
            self.connection.shutdown(2)
            return
        status = injection.get("status")
        http_status = injection.get("http_status", 200 if status is not None else 500)
        if "body" in injection:
            return self.reply(http_status, injection["body"].encode("utf-8"), injection.get("content_type"))
        if status is not None:
            return self.reply_json({"status": status, "error_summary": "injected/"}, http_status)
        return self.reply(http_status, b"injected failure", "text/plain")

    # The control API.

    def control(self, action, body):
        try:
            arguments = json.loads(body.decode("utf-8")) if body else {}
        except ValueError:
            return self.reply_json({"error": "malformed JSON"}, 400)
        try:
            with STORAGE.condition:
                reply = self.control_action(action, arguments)
        except Refusal as refusal:
            return self.reply_json({"error": refusal.summary}, 409)
        except (KeyError, TypeError, ValueError) as error:
            return self.reply_json({"error": str(error)}, 400)
        if reply is None:
            return self.reply_json({"error": "no such action"}, 404)
        self.reply_json(reply)

    @staticmethod
    def control_action(action, arguments):
        if action == "inject":
            injection = dict(arguments)
            injection.setdefault("calls", 1)
            injection["method"]  # required
            STORAGE.injections.append(injection)
            return {}
        if action == "release":
            STORAGE.releases += 1
            STORAGE.condition.notify_all()
            return {}
        if action == "backoff":
            STORAGE.backoff = int(arguments.get("seconds", 0))
            return {}
        if action == "page_size":
            STORAGE.page_size = int(arguments["entries"])
            return {}
        if action == "longpoll_timeout":
            STORAGE.longpoll_timeout = float(arguments["seconds"])
            STORAGE.condition.notify_all()
            return {}
        if action == "token":
            STORAGE.token = arguments["token"]
            return {}
        if action == "session":
            STORAGE.sessionid = arguments.get("sessionid")
            return {}
        if action == "put":
            data = base64.b64decode(arguments["base64"]) if "base64" in arguments \
                else arguments.get("text", "").encode("utf-8")
            return STORAGE.metadata(STORAGE.write_file(arguments["path"], data))
        if action == "mkdir":
            return STORAGE.metadata(STORAGE.make_folder(arguments["path"], True))
        if action == "remove":
            return STORAGE.metadata(STORAGE.remove(arguments["path"]))
        if action == "hostile":
            for entry in arguments["entries"]:
                STORAGE.hostile.append(entry)
                STORAGE.record(raw=entry)
            return {}
        if action == "refuse":
            path = arguments.get("path")
            if path is None:
                STORAGE.refused.clear()
            else:
                STORAGE.refused[path.lower()] = "drop" if arguments.get("drop") else "refuse"
            return {}
        if action == "folders":
            listed = arguments["listed"]
            if listed not in ("first", "last", "none"):
                raise ValueError("listed: first, last or none")
            STORAGE.folders_listed = listed
            return {}
        if action == "tree":
            return STORAGE.tree()
        if action == "calls":
            return {"counts": dict(STORAGE.counts), "log": list(STORAGE.log), "waiting_longpolls": STORAGE.waiting,
                    "held": STORAGE.held}
        if action == "reset_calls":
            STORAGE.counts.clear()
            STORAGE.log.clear()
            return {}
        return None


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


def main():
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
