#!/usr/bin/env python3
"""A loopback HTTPS receiver of crash reports, for the crash reporter's tests.

It makes a test CA and a certificate for 127.0.0.1 and localhost from it,
serves HTTPS on a free loopback port and writes {"port": ..., "ca": ...} to
the ready file once it listens. Every request is appended as one JSON line to
the log file before it is answered: method, path, headers in their order, the
body's length and the form fields of a multipart/form-data body, parsed here
by the rules of RFC 7578 (apart from the client's own code), or the reason the
body is not one. Ended by SIGTERM.
"""

import argparse
import http.server
import json
import os
import shutil
import signal
import ssl
import subprocess
import sys
import tempfile
import threading


def openssl(*arguments):
    subprocess.run(["openssl", *arguments], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder):
    def path(name):
        return os.path.join(folder, name)

    common = ["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days", "2"]
    openssl(*common, "-subj", "/CN=CrashSink Test CA", "-keyout", path("ca.key"), "-out", path("ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl(*common, "-subj", "/CN=localhost", "-keyout", path("server.key"), "-out", path("server.pem"),
            "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
            "-addext", "basicConstraints=critical,CA:FALSE", "-addext", "extendedKeyUsage=serverAuth",
            "-CA", path("ca.pem"), "-CAkey", path("ca.key"))


def parse_form(content_type, body):
    """The fields of a multipart/form-data body, in order, or an error text."""
    kind, _, parameters = content_type.partition(";")
    if kind.strip().lower() != "multipart/form-data":
        return None, "not multipart/form-data: " + content_type
    boundary = None
    for parameter in parameters.split(";"):
        name, _, value = parameter.strip().partition("=")
        if name.lower() == "boundary":
            boundary = value.strip('"')
    if not boundary:
        return None, "no boundary"
    delimiter = b"--" + boundary.encode()
    if not body.startswith(delimiter + b"\r\n"):
        return None, "body does not start with the delimiter"
    if not body.endswith(b"\r\n" + delimiter + b"--\r\n"):
        return None, "body does not end with the closing delimiter"
    inner = body[len(delimiter) + 2:-(len(delimiter) + 6)]
    fields = []
    for part in inner.split(b"\r\n" + delimiter + b"\r\n"):
        head, separator, content = part.partition(b"\r\n\r\n")
        if not separator:
            return None, "a part without a blank line"
        headers = {}
        for line in head.split(b"\r\n"):
            name, colon, value = line.decode("ascii").partition(":")
            if not colon:
                return None, "a malformed part header: " + line.decode("ascii", "replace")
            headers[name.strip().lower()] = value.strip()
        disposition = headers.get("content-disposition", "")
        prefix = 'form-data; name="'
        if not disposition.startswith(prefix) or not disposition.endswith('"'):
            return None, "a part without a form-data name: " + disposition
        fields.append({"name": disposition[len(prefix):-1],
                       "content_type": headers.get("content-type", ""),
                       "value": content.decode("utf-8")})
    return fields, None


class Receiver(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, log_path, context):
        super().__init__(("127.0.0.1", 0), Handler)
        self.log_path = log_path
        self.log_lock = threading.Lock()
        self.ssl_context = context

    def get_request(self):
        connection, address = super().get_request()
        return self.ssl_context.wrap_socket(connection, server_side=True), address

    def handle_error(self, request, client_address):
        pass


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *unused):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        fields, error = parse_form(self.headers.get("Content-Type", ""), body)
        entry = {"method": self.command, "path": self.path, "headers": list(self.headers.items()),
                 "body_length": len(body), "fields": fields, "form_error": error}
        with self.server.log_lock:
            with open(self.server.log_path, "a") as log:
                log.write(json.dumps(entry) + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    do_GET = do_POST
    do_PUT = do_POST


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--ready", required=True, help="where the port and the CA path are written")
    parser.add_argument("--log", required=True, help="where each request is appended")
    options = parser.parse_args()
    folder = tempfile.mkdtemp(prefix="crashsink-")
    signal.signal(signal.SIGTERM, lambda *unused: sys.exit(0))
    try:
        make_certificates(folder)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        receiver = Receiver(options.log, context)
        ready = options.ready + ".part"
        with open(ready, "w") as out:
            json.dump({"port": receiver.server_address[1], "ca": os.path.join(folder, "ca.pem")}, out)
        os.rename(ready, options.ready)
        receiver.serve_forever()
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
