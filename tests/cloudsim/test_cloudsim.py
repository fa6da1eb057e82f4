#!/usr/bin/env python3
"""The loopback cloud service's own tests, with Python's HTTP client and TLS
checked against the service's test CA."""

import base64
import hashlib
import http.client
import json
import os
import plistlib
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
QUIET = 0.4


class CloudSim:
    """One service process, ended by its PID."""

    def __init__(self, *arguments):
        self.folder = tempfile.TemporaryDirectory(prefix="cloudsim-test-")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "cloudsim.py"), "--state-dir",
                                         self.folder.name, "--quiet-period", str(QUIET), *arguments],
                                        stdout=subprocess.PIPE)
        self.ports = json.loads(self.process.stdout.readline())
        self.base = self.ports["base"]
        self.context = ssl.create_default_context(cafile=self.ports["ca"])

    def stop(self):
        self.process.terminate()
        self.process.wait(10)
        self.process.stdout.close()
        self.folder.cleanup()

    def connection(self, listener="https", hostname="127.0.0.1"):
        port = self.ports[listener]
        if listener == "http" or listener == "control":
            return http.client.HTTPConnection("127.0.0.1", port, timeout=30)
        context = self.context
        connection = http.client.HTTPSConnection(hostname, port, timeout=30, context=context)
        return connection

    def control(self, action, **arguments):
        connection = self.connection("control")
        connection.request("POST", "/" + action, json.dumps(arguments), {"Content-Type": "application/json"})
        response = connection.getresponse()
        body = response.read()
        connection.close()
        if response.status != 200:
            raise AssertionError("control %s: %d %s" % (action, response.status, body))
        return json.loads(body)

    def request(self, method, path, body=None, headers=None, listener="https"):
        connection = self.connection(listener)
        connection.request(method, path, body, headers or {})
        response = connection.getresponse()
        data = response.read()
        connection.close()
        return response, data

    def post(self, name, body=None, cookie=None, path=None, listener="https", headers=None):
        """An envelope request: (response, reply dictionary), checking the
        reply's binary property list on the way."""
        fields = dict(headers or {})
        data = None
        if body is not None:
            data = plistlib.dumps(body, fmt=plistlib.FMT_BINARY)
            fields["Content-Type"] = "application/x-plist"
        if cookie:
            fields["Cookie"] = "sessionid=" + cookie
        response, reply = self.request("POST", path or self.base + name, data, fields, listener)
        return response, decode_reply(response, reply)

    def register(self, deviceuid, **extra):
        body = {"machinename": "Test Phone", "deviceuid": deviceuid, "deviceinfodict": {"model": "test"},
                "product_id": "com.example.calyra", "product_version": "5.0"}
        body.update(extra)
        response, reply = self.post("register", body)
        return reply, session_of(response)


def decode_reply(response, data):
    """The reply dictionary of an envelope answer, after checking its form: a
    binary property list that survives a round trip unchanged."""
    assert response.status == 200, response.status
    assert response.getheader("Content-Type") == "application/x-plist"
    assert data.startswith(b"bplist00"), data[:16]
    value = plistlib.loads(data, fmt=plistlib.FMT_BINARY)
    assert isinstance(value, dict) and isinstance(value.get("status"), int), value
    assert plistlib.loads(plistlib.dumps(value, fmt=plistlib.FMT_BINARY), fmt=plistlib.FMT_BINARY) == value
    return value


def session_of(response):
    field = response.getheader("Set-Cookie")
    if field is None:
        return None
    name, _, rest = field.partition("=")
    assert name == "sessionid"
    return rest.split(";")[0]


def content_hash(data):
    block = 4 * 1024 * 1024
    digests = b"".join(hashlib.sha256(data[i:i + block]).digest() for i in range(0, len(data), block))
    return hashlib.sha256(digests).hexdigest()


SIM = None
COUNTER = [0]


def unique(prefix):
    COUNTER[0] += 1
    return "%s-%d" % (prefix, COUNTER[0])


def setUpModule():
    global SIM
    SIM = CloudSim("--plain-http", "--wrong-host", "--self-signed")


def tearDownModule():
    SIM.stop()


class Fixture(unittest.TestCase):
    def setUp(self):
        SIM.control("clear_faults")
        SIM.control("configure", min_version=None, unknown_status=-10004, authorize_account=None,
                    token_url=None, page_size=1000, quiet_period=QUIET)

    def account(self, rights=None):
        email = unique("user") + "@example.com"
        SIM.control("account", email=email, password="secret", rights=rights, company_name="Example Ltd")
        return email

    def logged_in(self, rights=None):
        """(email, session id, machineuid) of a device logged in with tokens."""
        email = self.account(rights)
        tokens = SIM.control("tokens", email=email)
        reply, session = SIM.register(unique("device"), access_token=tokens["access_token"])
        self.assertEqual(reply["login_status"], 1)
        return email, session, reply["machineuid"]


class TransportTest(Fixture):
    def test_the_main_listener_is_trusted_through_the_test_ca_for_both_names(self):
        for hostname in ("127.0.0.1", "localhost"):
            connection = SIM.connection("https", hostname)
            connection.request("POST", SIM.base + "register")
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()

    def test_the_other_host_and_the_self_signed_listeners_fail_verification(self):
        for listener, reason in (("wrong_host", "mismatch"), ("self_signed", "self-signed")):
            connection = http.client.HTTPSConnection("127.0.0.1", SIM.ports[listener], timeout=30,
                                                     context=SIM.context)
            with self.assertRaises(ssl.SSLCertVerificationError) as raised:
                connection.request("POST", SIM.base + "register")
            self.assertIn(reason, str(raised.exception).lower())
            connection.close()

    def test_the_plain_listener_serves_the_same_service(self):
        reply, session = (lambda r: (r[1], session_of(r[0])))(
            SIM.post("register", {"deviceuid": unique("plain")}, listener="http"))
        self.assertEqual(reply["status"], 0)
        self.assertTrue(reply["token_info"]["token"].startswith("http://127.0.0.1:%d/" % SIM.ports["http"]))
        self.assertIsNotNone(session)

    def test_routing_strips_the_base_path_and_collapses_slashes_keeping_the_raw_path(self):
        email, session, _ = self.logged_in()
        SIM.control("clear_log")
        cases = (("/api/machinelist", "machinelist"), ("/apimachinelist", "machinelist"),
                 ("/api//updateusergroup", "updateusergroup"), ("/api///machinelist", "machinelist"))
        for raw, route in cases:
            _, reply = SIM.post(None, {"groups": []} if route == "updateusergroup" else None, session, path=raw)
            self.assertEqual(reply["status"], 0, raw)
        log = SIM.control("log")["requests"]
        self.assertEqual([(entry["raw_path"], entry["route"]) for entry in log], list(cases))

    def test_a_path_outside_the_base_is_not_found(self):
        response, _ = SIM.request("POST", "/other/register")
        self.assertEqual(response.status, 404)

    def test_an_empty_base_path_serves_names_from_the_root(self):
        other = CloudSim("--base", "")
        try:
            for path in ("/register", "//register"):
                _, reply = other.post(None, {"deviceuid": "root-device"}, path=path)
                self.assertEqual(reply["status"], 0)
            self.assertEqual([entry["route"] for entry in other.control("log")["requests"]], ["register"] * 2)
        finally:
            other.stop()


class EnvelopeTest(Fixture):
    def test_register_sets_a_new_secure_session_cookie_each_time(self):
        deviceuid = unique("device")
        response, first = SIM.post("register", {"deviceuid": deviceuid, "machinename": "Phone"})
        field = response.getheader("Set-Cookie")
        self.assertRegex(field, r"^sessionid=[0-9a-f]{32}; Path=/; Secure; HttpOnly$")
        again, second = SIM.post("register", {"deviceuid": deviceuid})
        self.assertNotEqual(session_of(response), session_of(again))
        self.assertEqual(first["machineuid"], second["machineuid"])
        self.assertEqual(first["machine_name"], "Phone")
        self.assertNotIn("login_status", first)
        self.assertNotIn("user_info", first)
        _, other = SIM.post("register", {"deviceuid": unique("device")})
        self.assertNotEqual(other["machineuid"], first["machineuid"])
        origin = "https://127.0.0.1:%d/api/" % SIM.ports["https"]
        self.assertEqual(first["token_info"], {"token": origin + "oauth/token", "auth": origin + "oauth/authorize"})
        for key in ("permissions", "validated_acl", "hub_info", "conninfo_timeout"):
            self.assertIn(key, first)

    def test_requests_without_a_live_session_get_minus_10005(self):
        _, session, machineuid = self.logged_in()
        for cookie in (None, "unknown"):
            _, reply = SIM.post("machinelist", None, cookie)
            self.assertEqual(reply["status"], -10005)
        SIM.control("expire_sessions", machineuid=machineuid)
        _, reply = SIM.post("machinelist", None, session)
        self.assertEqual(reply["status"], -10005)

    def test_a_client_below_the_minimum_version_gets_minus_10009(self):
        SIM.control("configure", min_version="5.2")
        for version, status in (("5.1.9", -10009), ("5.2", 0), ("5.10", 0), ("4", -10009)):
            reply, _ = SIM.register(unique("device"), product_version=version)
            self.assertEqual(reply["status"], status, version)

    def test_an_unknown_name_gets_the_configured_status(self):
        _, session, _ = self.logged_in()
        SIM.control("configure", unknown_status=-10003)
        _, reply = SIM.post("nosuchrequest", {}, session)
        self.assertEqual(reply["status"], -10003)

    def test_violations_of_the_envelope_are_reported(self):
        before = len(SIM.control("violations")["violations"])
        SIM.request("POST", SIM.base + "register", b"", {"Content-Type": "application/x-plist"})
        SIM.request("POST", SIM.base + "register", b"<plist/>", {"Content-Type": "application/x-plist"})
        SIM.post("register", None)  # a null body is fine
        violations = SIM.control("violations")["violations"][before:]
        self.assertEqual(len(violations), 2, violations)
        self.assertIn("Content-Type without a body", violations[0])
        self.assertIn("not a binary property list", violations[1])

    def test_bodies_the_client_must_never_send_are_reported(self):
        md5 = hashlib.md5(b"secret").hexdigest()
        _, session, _ = self.logged_in()
        cases = (("register", {"deviceuid": "d", "deviceuidsw": "d"}, "deviceuidsw"),
                 ("register", {"deviceuid": "d", "access_token": "t", "login": "a", "password": md5}, "beside"),
                 ("register", {"deviceuid": "d", "login": "a", "password": "secret"}, "not an MD5"),
                 ("machinelist", {}, "takes none"), ("logout", {}, "takes none"),
                 ("machinelistupdate", {"ts": 5}, "real number"),
                 ("pushtokenupdate", {"push_token": "00FF"}, "lower-case hex"))
        for name, body, problem in cases:
            before = len(SIM.control("violations")["violations"])
            SIM.control("configure", quiet_period=0)
            SIM.post(name, body, session)
            violations = SIM.control("violations")["violations"][before:]
            self.assertEqual(len(violations), 1, (name, body, violations))
            self.assertIn(problem, violations[0])
        before = len(SIM.control("violations")["violations"])
        SIM.post("register", {"deviceuid": "d", "deviceuidsw": "e", "login": "a", "password": md5})
        self.assertEqual(SIM.control("violations")["violations"][before:], [])

    def test_the_log_holds_method_headers_and_decoded_body(self):
        SIM.control("clear_log")
        SIM.post("register", {"deviceuid": "logged", "data": b"\x01\x02", "n": 7},
                 headers={"User-Agent": "zo-diz 5.0"})
        entry = SIM.control("log")["requests"][-1]
        self.assertEqual((entry["method"], entry["listener"], entry["body_type"]), ("POST", "https", "plist"))
        self.assertEqual(entry["body"], {"deviceuid": "logged", "data": {"base64": "AQI="}, "n": 7})
        self.assertIn(["User-Agent", "zo-diz 5.0"], entry["headers"])


class AccountTest(Fixture):
    def test_login_status_follows_the_credentials(self):
        email = self.account()
        md5 = hashlib.md5(b"secret").hexdigest()
        tokens = SIM.control("tokens", email=email)
        expired = SIM.control("tokens", email=email)
        SIM.control("expire_access_tokens", email=email)
        fresh = SIM.control("tokens", email=email)
        cases = (({"login": email, "password": md5}, 1), ({"login": email, "password": md5.upper()}, 1),
                 ({"login": email, "password": hashlib.md5(b"wrong").hexdigest()}, 0),
                 ({"login": "nobody@example.com", "password": md5}, 0),
                 ({"access_token": fresh["access_token"]}, 1), ({"access_token": tokens["access_token"]}, 0),
                 ({"access_token": expired["access_token"]}, 0), ({"access_token": "at-unknown"}, 0))
        for credentials, status in cases:
            reply, _ = SIM.register(unique("device"), **credentials)
            self.assertEqual(reply["login_status"], status, credentials)
            self.assertEqual("user_info" in reply, status == 1)

    def test_user_info_and_rights_come_from_the_account(self):
        for rights in (None, [], ["edit_groups"]):
            email, _, _ = self.logged_in(rights)
            reply, _ = SIM.register(unique("device"), login=email, password=hashlib.md5(b"secret").hexdigest())
            self.assertEqual(reply["user_info"], {"email": email, "company_name": "Example Ltd"})
            if rights is None:
                self.assertNotIn("user_permissions", reply)
            else:
                self.assertEqual(reply["user_permissions"], rights)

    def test_push_token_updates_are_recorded_per_device(self):
        email, session, machineuid = self.logged_in()
        body = {"push_token": "00ff", "notification_types": 2 ** 63, "locale": "en"}
        self.assertEqual(SIM.post("pushtokenupdate", body, session)[1]["status"], 0)
        self.assertEqual(SIM.post("pushtokenupdate", {}, session)[1]["status"], 0)
        self.assertEqual(SIM.control("state", email=email)["push_tokens"], {machineuid: [body, {}]})

    def test_logout_ends_the_session_and_the_devices_tokens(self):
        email = self.account()
        tokens = SIM.control("tokens", email=email)
        other = SIM.control("tokens", email=email)
        deviceuid = unique("device")
        reply, session = SIM.register(deviceuid, access_token=tokens["access_token"])
        self.assertEqual(SIM.post("logout", None, session)[1]["status"], 0)
        self.assertEqual(SIM.post("machinelist", None, session)[1]["status"], -10005)
        self.assertEqual(SIM.register(deviceuid, access_token=tokens["access_token"])[0]["login_status"], 0)
        self.assertEqual(SIM.register(unique("device"), access_token=other["access_token"])[0]["login_status"], 1)

    def refresh(self, **query):
        response, data = SIM.request("GET", SIM.base + "oauth/token?" + urllib.parse.urlencode(query))
        return response, data

    def test_the_token_refresh_rotates_both_tokens(self):
        email = self.account()
        tokens = SIM.control("tokens", email=email)
        SIM.control("expire_access_tokens", email=email)
        query = {"grant_type": "refresh_token", "refresh_token": tokens["refresh_token"],
                 "access_token": tokens["access_token"], "client_id": "com.example.calyra"}
        response, data = self.refresh(**query)
        self.assertEqual(response.getheader("Content-Type"), "application/json")
        reply = json.loads(data)
        self.assertEqual(reply["status"], 0)
        self.assertNotIn(reply["access_token"], (tokens["access_token"],))
        self.assertNotEqual(reply["refresh_token"], tokens["refresh_token"])
        self.assertEqual(SIM.register(unique("device"), access_token=reply["access_token"])[0]["login_status"], 1)
        # The old refresh token went with the rotation.
        self.assertEqual(json.loads(self.refresh(**query)[1]), {"status": -1})

    def test_refused_refreshes_answer_minus_1(self):
        email = self.account()
        tokens = SIM.control("tokens", email=email)
        good = {"grant_type": "refresh_token", "refresh_token": tokens["refresh_token"], "access_token": "x",
                "client_id": "c"}
        for change in ({"refresh_token": "rt-unknown"}, {"grant_type": "password"}, {"client_id": ""}):
            self.assertEqual(json.loads(self.refresh(**dict(good, **change))[1]), {"status": -1}, change)
        SIM.control("revoke_refresh_tokens", email=email)
        self.assertEqual(json.loads(self.refresh(**good)[1]), {"status": -1})

    def test_refresh_fault_modes(self):
        email = self.account()
        cases = (({"http_status": 500}, 500, None, None),
                 ({"body": "<html>oops</html>", "content_type": "text/html"}, 200, "text/html", None),
                 ({"omit_keys": ["refresh_token"]}, 200, "application/json", {"status", "access_token"}),
                 ({"content_type": "application/json; charset=utf-8"}, 200, "application/json; charset=utf-8",
                  {"status", "access_token", "refresh_token"}))
        for fault, http_status, content_type, keys in cases:
            tokens = SIM.control("tokens", email=email)
            SIM.control("fault", name="oauth/token", **fault)
            response, data = self.refresh(grant_type="refresh_token", refresh_token=tokens["refresh_token"],
                                          access_token=tokens["access_token"], client_id="c")
            self.assertEqual(response.status, http_status, fault)
            if content_type:
                self.assertEqual(response.getheader("Content-Type"), content_type)
            if keys:
                self.assertEqual(set(json.loads(data)), keys)

    def test_the_authorize_page_redirects_with_tokens_and_the_state(self):
        email = self.account()
        SIM.control("configure", authorize_account=email)
        for extra in ({"state": "n0nce"}, {}):
            query = dict({"client_id": "c", "machineuid": "m1", "redirect_uri": "calyra://gsauth/",
                          "response_type": "token"}, **extra)
            response, _ = SIM.request("GET", SIM.base + "oauth/authorize?" + urllib.parse.urlencode(query))
            self.assertEqual(response.status, 302)
            location = response.getheader("Location")
            self.assertTrue(location.startswith("calyra://gsauth/#"))
            fragment = dict(urllib.parse.parse_qsl(location.split("#", 1)[1]))
            self.assertEqual(fragment.get("state"), extra.get("state"))
            self.assertEqual(fragment.get("status"), "0")
            self.assertEqual(SIM.register(unique("d"), access_token=fragment["access_token"])[0]["login_status"], 1)
        for change in ({"redirect_uri": "https://evil.example/"}, {"response_type": "code"}):
            query = dict({"client_id": "c", "redirect_uri": "calyra://gsauth/", "response_type": "token"}, **change)
            response, _ = SIM.request("GET", SIM.base + "oauth/authorize?" + urllib.parse.urlencode(query))
            self.assertEqual(response.status, 400, change)


class ComputerListTest(Fixture):
    MACHINE = {"name": "Desk", "machineuid": "../../etc", "is_online": True,
               "services": [{"name": "vnc", "port": 5900}, {"name": "cyp", "port": 0}], "groups": ["g1"],
               "session_count": 0, "os": "Windows 11", "os_name": "Windows", "os_version": "11",
               "os_edition": "Pro", "info": {"notes": "n", "privacy.storeThumbnail": False}}

    def test_machinelist_replies_with_machines_groups_and_their_update_count(self):
        email, session, _ = self.logged_in()
        SIM.control("machines", email=email, machines=[self.MACHINE], groups=[{"uid": "g1", "name": "Office"}],
                    lastGroupsUpdate=41)
        _, reply = SIM.post("machinelist", None, session)
        self.assertEqual(reply, {"status": 0, "machines": [self.MACHINE], "groups": [{"uid": "g1", "name": "Office"}],
                                 "lastGroupsUpdate": 41})

    def test_requests_of_an_anonymous_session_are_refused(self):
        _, session = SIM.register(unique("device"))
        for name in ("machinelist", "removemachine", "chat"):
            self.assertLess(SIM.post(name, {}, session)[1]["status"], 0, name)

    def long_poll(self, session, ts):
        _, reply = SIM.post("machinelistupdate", {"ts": ts}, session)
        return reply

    def test_the_long_poll_answers_timeout_after_the_quiet_period(self):
        _, session, _ = self.logged_in()
        self.assertEqual(self.long_poll(session, time.time() - 978307200.0), {"status": 0, "msgtype": "timeout"})

    def test_the_long_poll_returns_on_a_change(self):
        email, session, _ = self.logged_in()
        SIM.control("configure", quiet_period=30)
        ts = time.time() - 978307200.0
        replies = []
        poll = threading.Thread(target=lambda: replies.append(self.long_poll(session, ts)))
        poll.start()
        # A change made before the poll arrives is later than its ts all the
        # same, so the order of the two does not matter.
        SIM.control("machines", email=email, machines=[self.MACHINE])
        poll.join(20)
        self.assertFalse(poll.is_alive())
        self.assertEqual(replies[0]["msgtype"], "machinelistupdate")
        self.assertEqual(replies[0]["machines"], [self.MACHINE])

    def test_pushed_chat_and_badges_reach_the_long_poll(self):
        email, session, _ = self.logged_in()
        for message in ({"msgtype": "chat", "from": "a", "text": "hi"},
                        {"msgtype": "badges_update", "counters": {"x": 2}}):
            ts = time.time() - 978307200.0
            time.sleep(0.01)
            SIM.control("push", email=email, message=message)
            self.assertEqual(self.long_poll(session, ts), dict(message, status=0))

    def test_each_answer_reaches_a_session_once_whatever_its_ts(self):
        email, session, _ = self.logged_in()
        SIM.control("push", email=email, message={"msgtype": "chat", "n": 1})
        SIM.control("push", email=email, message={"msgtype": "chat", "n": 2})
        # A client on a clock of its own keeps sending an old "ts".
        self.assertEqual([self.long_poll(session, 0.0).get("n") for _ in range(3)], [1, 2, None])
        _, other = SIM.register(unique("device"), access_token=SIM.control("tokens", email=email)["access_token"])
        self.assertEqual(self.long_poll(other, 0.0).get("n"), 1)

    def test_an_expired_session_ends_a_waiting_long_poll(self):
        _, session, machineuid = self.logged_in()
        SIM.control("configure", quiet_period=30)
        replies = []
        poll = threading.Thread(target=lambda: replies.append(self.long_poll(session, time.time() - 978307200.0)))
        poll.start()
        while not any(entry["route"] == "machinelistupdate" and entry["sessionid"] == session
                      for entry in SIM.control("log")["requests"]):
            time.sleep(0.01)
        SIM.control("expire_sessions", machineuid=machineuid)
        poll.join(20)
        self.assertEqual(replies, [{"status": -10005}])

    def test_edits_change_the_list_and_push_it(self):
        email, session, _ = self.logged_in()
        other = dict(self.MACHINE, machineuid="m2", name="Laptop")
        SIM.control("machines", email=email, machines=[self.MACHINE, other], groups=[], lastGroupsUpdate=1)
        ts = time.time() - 978307200.0
        self.assertEqual(SIM.post("updatemachine", {"uid": "m2", "name": "Renamed", "info": {"notes": "x"}},
                                  session)[1]["status"], 0)
        self.assertEqual(SIM.post("/updateusergroup", {"groups": [{"uid": "g", "name": "G"}]}, session,
                                  path="/api//updateusergroup")[1]["status"], 0)
        self.assertEqual(SIM.post("removemachine", {"machineuids": ["../../etc"]}, session)[1]["status"], 0)
        state = SIM.control("state", email=email)
        self.assertEqual([m["name"] for m in state["machines"]], ["Renamed"])
        self.assertEqual(state["machines"][0]["info"], {"notes": "x"})
        self.assertEqual(state["machines"][0]["groups"], ["g1"])
        self.assertEqual((state["groups"], state["lastGroupsUpdate"]), ([{"uid": "g", "name": "G"}], 2))
        self.assertEqual(self.long_poll(session, ts)["msgtype"], "machinelistupdate")
        self.assertEqual(SIM.post("updatemachine", {"uid": "gone"}, session)[1]["status"], -10001)

    def test_edits_need_the_accounts_rights(self):
        for rights, groups_ok, machines_ok in ((None, True, True), ([], False, False),
                                               (["edit_groups"], True, False), (["edit_machines"], False, True)):
            email, session, _ = self.logged_in(rights)
            SIM.control("machines", email=email, machines=[dict(self.MACHINE, machineuid="m1")])
            groups = SIM.post("updateusergroup", {"groups": []}, session)[1]["status"]
            machine = SIM.post("updatemachine", {"uid": "m1", "name": "N"}, session)[1]["status"]
            self.assertEqual((groups == 0, machine == 0), (groups_ok, machines_ok), rights)

    def test_chat_echoes_its_entries(self):
        email, session, _ = self.logged_in()
        body = {"action": "send", "to": "m1", "text": "hello"}
        self.assertEqual(SIM.post("chat", body, session)[1], dict(body, status=0))
        self.assertEqual(SIM.control("state", email=email)["chats"], [body])

    def test_clientconnect_answers_the_configured_reply(self):
        _, session, _ = self.logged_in()
        SIM.control("configure", clientconnect={"tunnels": [{"port": 1}], "token": "t"})
        self.assertEqual(SIM.post("clientconnect", {"machineuid": "m1"}, session)[1],
                         {"status": 0, "tunnels": [{"port": 1}], "token": "t"})


class StorageTest(Fixture):
    def call(self, session, method, arguments, data=None, headers=None):
        fields = dict(headers or {})
        if session:
            fields["Cookie"] = "sessionid=" + session
        if method in ("upload", "download"):
            fields.update({"Calyra-API-Arg": json.dumps(arguments), "Arg-Type": "application/json"})
            if data is not None:
                fields["Content-Type"] = "application/octet-stream"
            body = data
        else:
            fields["Content-Type"] = "application/json"
            body = json.dumps(arguments).encode("ascii")
        response, reply = SIM.request("POST", SIM.base + "storage/" + method, body, fields)
        if method == "download":
            result = json.loads(response.getheader("calyra-api-result"))
            return response, result, reply
        self.assertEqual(response.getheader("Content-Type"), "application/json")
        return response, json.loads(reply), None

    def test_upload_download_and_the_content_hash(self):
        email, session, _ = self.logged_in()
        block = 4 * 1024 * 1024
        for name, data in (("empty", b""), ("small", b"hello"), ("block", b"a" * block),
                           ("block-and-one", b"b" * (block + 1))):
            _, reply, _ = self.call(session, "upload", {"path": "/" + name, "mode": {".tag": "overwrite"},
                                                         "mute": True}, data)
            self.assertEqual(reply["status"], 0)
            self.assertEqual(reply["content_hash"], content_hash(data), name)
            response, result, body = self.call(session, "download", {"path": "/" + name})
            self.assertEqual((result["status"], result["path_display"], body), (0, "/" + name, data))
        self.assertEqual(content_hash(b""), hashlib.sha256(b"").hexdigest())
        tree = SIM.control("storage", email=email)
        self.assertEqual(base64.b64decode(tree["entries"][-1]["base64"]), b"hello")

    def test_listing_pages_cursors_and_tombstones(self):
        _, session, _ = self.logged_in()
        for name in ("a", "b", "c"):
            self.call(session, "upload", {"path": "/" + name}, name.encode())
        SIM.control("configure", page_size=1)
        pages, cursor = [], None
        _, reply, _ = self.call(session, "list_folder", {"path": "", "recursive": True, "include_deleted": True})
        while True:
            pages.append([entry["path_display"] for entry in reply["entries"]])
            cursor = reply["cursor"]
            if not reply["has_more"]:
                break
            _, reply, _ = self.call(session, "list_folder/continue", {"cursor": cursor})
        self.assertEqual(pages, [["/a"], ["/b"], ["/c"]])
        SIM.control("configure", page_size=1000)
        self.assertEqual(self.call(session, "delete", {"path": "/b"})[1]["status"], 0)
        _, reply, _ = self.call(session, "list_folder/continue", {"cursor": cursor})
        self.assertEqual([(e[".tag"], e["path_display"]) for e in reply["entries"]], [("deleted", "/b")])
        # A listing from the start holds what exists, with no tombstones.
        _, reply, _ = self.call(session, "list_folder", {"path": "", "recursive": True, "include_deleted": True})
        self.assertEqual([(e[".tag"], e["path_display"]) for e in reply["entries"]], [("file", "/a"), ("file", "/c")])
        self.assertEqual(self.call(session, "delete", {"path": "/b"})[1]["status"], -40001)

    def test_the_long_poll_answers_a_change_and_the_quiet_period(self):
        email, session, _ = self.logged_in()
        _, reply, _ = self.call(session, "list_folder", {"path": "", "recursive": True, "include_deleted": True})
        cursor = reply["cursor"]
        self.assertEqual(self.call(session, "list_folder/longpoll", {"cursor": cursor})[1],
                         {"changes": False, "backoff": 0, "status": 0})
        SIM.control("storage_put", email=email, path="/other", base64=base64.b64encode(b"x").decode())
        self.assertTrue(self.call(session, "list_folder/longpoll", {"cursor": cursor})[1]["changes"])

    def test_unsafe_paths_and_missing_sessions_are_refused(self):
        _, session, _ = self.logged_in()
        for path in ("/a/../b", "/./a", "//a", "relative", "/a/"):
            self.assertLess(self.call(session, "upload", {"path": path}, b"x")[1]["status"], 0, path)
        for cookie in (None, "unknown"):
            self.assertEqual(self.call(cookie, "list_folder", {"path": ""})[1]["status"], -40002)

    def test_an_authorization_header_is_refused_and_reported(self):
        _, session, _ = self.logged_in()
        before = len(SIM.control("violations")["violations"])
        response, reply, _ = self.call(session, "list_folder", {"path": ""}, headers={"Authorization": "Bearer t"})
        self.assertEqual((response.status, reply["status"]), (400, -40000))
        self.assertIn("Authorization", SIM.control("violations")["violations"][before])

    def test_a_scripted_storage_status(self):
        _, session, _ = self.logged_in()
        SIM.control("fault", name="storage/upload", status=-30000)
        self.assertEqual(self.call(session, "upload", {"path": "/x"}, b"1")[1], {"status": -30000})


class FaultTest(Fixture):
    def raw(self, name, cookie=None):
        fields = {"Content-Type": "application/x-plist"}
        if cookie:
            fields["Cookie"] = "sessionid=" + cookie
        return SIM.request("POST", SIM.base + name, plistlib.dumps({"deviceuid": "fault"}, fmt=plistlib.FMT_BINARY),
                           fields)

    def test_scripted_replies(self):
        cases = (({"status": 7}, 200, lambda d: plistlib.loads(d) == {"status": 7}),
                 ({"status": -10005}, 200, lambda d: plistlib.loads(d) == {"status": -10005}),
                 ({"http_status": 500}, 500, lambda d: d == b"injected failure"),
                 ({"body": "garbage"}, 200, lambda d: not d.startswith(b"bplist00")),
                 ({"body": "xml"}, 200, lambda d: d.startswith(b"<?xml") and plistlib.loads(d) == {"status": 0}),
                 ({"body": "array"}, 200, lambda d: plistlib.loads(d) == [{"status": 0}]),
                 ({"body": "empty"}, 200, lambda d: d == b""),
                 ({"omit_keys": ["status"]}, 200, lambda d: "status" not in plistlib.loads(d)
                  and "machineuid" in plistlib.loads(d)),
                 ({"pad_bytes": 5}, 200, lambda d: plistlib.loads(d)["pad"] == "xxxxx"
                  and plistlib.loads(d)["status"] == 0))
        for fault, http_status, check in cases:
            SIM.control("fault", name="register", **fault)
            response, data = self.raw("register")
            self.assertEqual(response.status, http_status, fault)
            self.assertTrue(check(data), (fault, data[:40]))
            self.assertEqual(self.raw("register")[0].status, 200)

    def test_a_fault_lasts_for_its_count_and_only_for_its_name(self):
        SIM.control("fault", name="register", count=2, status=-10004)
        self.assertEqual(plistlib.loads(self.raw("machinelist")[1])["status"], -10005)
        for expected in (-10004, -10004, 0):
            self.assertEqual(plistlib.loads(self.raw("register")[1])["status"], expected)
        SIM.control("fault", name="*", status=-10003)
        self.assertEqual(plistlib.loads(self.raw("machinelist")[1])["status"], -10003)

    def test_a_leading_slash_names_the_same_route(self):
        SIM.control("fault", name="/updateusergroup", status=-10003)
        self.assertEqual(plistlib.loads(self.raw("/updateusergroup")[1])["status"], -10003)

    def test_omitting_the_cookie(self):
        SIM.control("fault", name="register", omit_cookie=True)
        response, data = self.raw("register")
        self.assertIsNone(response.getheader("Set-Cookie"))
        self.assertEqual(plistlib.loads(data)["status"], 0)

    def test_redirects(self):
        for status in (307, 302):
            SIM.control("fault", name="register", redirect="https://127.0.0.1:1/elsewhere", redirect_status=status)
            response, _ = self.raw("register")
            self.assertEqual((response.status, response.getheader("Location")),
                             (status, "https://127.0.0.1:1/elsewhere"))

    def test_closing_the_connection(self):
        SIM.control("fault", name="register", close=True)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.raw("register")

    def test_a_delay_holds_the_reply_and_then_carries_it_out(self):
        SIM.control("fault", name="register", delay=0.3)
        started = time.monotonic()
        response, data = self.raw("register")
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        self.assertEqual(plistlib.loads(data)["status"], 0)

    def test_malformed_faults_are_refused(self):
        connection = SIM.connection("control")
        connection.request("POST", "/fault", json.dumps({"name": "register", "explode": True}))
        self.assertEqual(connection.getresponse().status, 400)
        connection.close()


if __name__ == "__main__":
    unittest.main()
