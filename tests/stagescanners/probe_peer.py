#!/usr/bin/env python3
"""A scripted peer for the stage scanners' tests, written from the protocol
texts and apart from the client code it tests.

  probe_peer.py tcp SCRIPT READY_FILE LOG_FILE [--port PORT]
      Listens on a free TCP port of 0.0.0.0 (or on PORT), writes the port to
      READY_FILE, and runs SCRIPT on every connection. Each connection's
      local address and the bytes the client sent are appended to LOG_FILE
      as lines "connect ADDRESS" and "request HEX".
  probe_peer.py netbios ADDRESS READY_FILE LOG_FILE [options]
      Answers node-status queries on ADDRESS, UDP port 137; logs "query HEX"
      for each query received.
        --name NAME/SUFFIX[/group]   an entry of the name table (repeatable)
        --mac AA:BB:CC:DD:EE:FF      the unit id
        --cut N                      sends only the first N bytes of a reply
        --repeat N                   sends each reply N times
        --silent                     answers nothing
        --ignore N                   answers nothing to the first N queries
        --stranger ADDRESS           also answers, first, from ADDRESS port 137

TCP scripts:
  pieces       "RFB 003.008\\n" in three pieces of four bytes; before the
               second and the third it waits for a line on standard input
  rfb          "RFB 003.008\\n" at once, then keeps the connection open
  ssh          "SSH-2.0-probe_peer\\r\\n" at once, then keeps it open
  silent       sends nothing and keeps the connection open
  amt-401      401 with "Server: Intel(R) Active Management Technology 11.8.50"
  amt-401-bare 401 with "Server: Intel(R)AMT", no blank
  amt-401-other 401 with "Server: nginx"
  amt-200      200 with the Intel server text, then closes
  amt-401-open 401 with the Intel server text and no Content-Length, kept open
"""

import socket
import sys
import threading

RFB_BANNER = b"RFB 003.008\n"
INTEL = b"Intel(R) Active Management Technology 11.8.50"


def log_line(path, text):
    with open(path, "a") as log:
        log.write(text + "\n")


def read_request(connection):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = connection.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def http_answer(status, server, length=True, body=b""):
    head = b"HTTP/1.1 " + status + b"\r\nServer: " + server + b"\r\n"
    if length:
        head += b"Content-Length: " + str(len(body)).encode() + b"\r\n"
    return head + b"\r\n" + body


def hold(connection):
    while connection.recv(4096):
        pass


def run_script(script, connection, log):
    if script == "pieces":
        for index in range(3):
            if index > 0:
                sys.stdin.readline()
            connection.sendall(RFB_BANNER[index * 4:index * 4 + 4])
        hold(connection)
    elif script == "rfb":
        connection.sendall(RFB_BANNER)
        hold(connection)
    elif script == "ssh":
        connection.sendall(b"SSH-2.0-probe_peer\r\n")
        hold(connection)
    elif script == "silent":
        hold(connection)
    elif script.startswith("amt-"):
        request = read_request(connection)
        log_line(log, "request " + request.hex())
        answers = {
            "amt-401": http_answer(b"401 Unauthorized", INTEL),
            "amt-401-bare": http_answer(b"401 Unauthorized", b"Intel(R)AMT"),
            "amt-401-other": http_answer(b"401 Unauthorized", b"nginx"),
            "amt-200": http_answer(b"200 OK", INTEL, body=b"ok"),
            "amt-401-open": http_answer(b"401 Unauthorized", INTEL, length=False),
        }
        connection.sendall(answers[script])
        if script in ("amt-401-open", "amt-401", "amt-401-bare"):
            hold(connection)
    connection.close()


def serve_tcp(script, ready, log, options):
    port = 0
    if options[:1] == ["--port"] and len(options) == 2:
        port = int(options[1])
    elif options:
        raise SystemExit("unknown options " + " ".join(options))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("0.0.0.0", port))
    listener.listen(64)
    with open(ready + ".tmp", "w") as out:
        out.write(str(listener.getsockname()[1]))
    import os
    os.rename(ready + ".tmp", ready)
    while True:
        connection, _ = listener.accept()
        log_line(log, "connect " + connection.getsockname()[0])
        threading.Thread(target=run_script, args=(script, connection, log), daemon=True).start()


def node_status_reply(query, names, mac):
    reply = query[0:2] + b"\x84\x00" + b"\x00\x00\x00\x01\x00\x00\x00\x00"
    reply += query[12:46] + b"\x00\x21\x00\x01" + b"\x00\x00\x00\x00"
    table = bytes([len(names)])
    for name, suffix, group in names:
        table += name.encode("latin-1")[:15].ljust(15, b" ") + bytes([suffix])
        table += (b"\x84\x00" if group else b"\x04\x00")
    data = table + mac + bytes(46)
    return reply + len(data).to_bytes(2, "big") + data


def serve_netbios(address, ready, log, options):
    names = []
    mac = bytes(6)
    cut = None
    repeat = 1
    silent = False
    stranger = None
    ignore = 0
    index = 0
    while index < len(options):
        option = options[index]
        if option == "--name":
            parts = options[index + 1].split("/")
            names.append((parts[0], int(parts[1], 16), len(parts) > 2 and parts[2] == "group"))
            index += 2
        elif option == "--mac":
            mac = bytes(int(part, 16) for part in options[index + 1].split(":"))
            index += 2
        elif option == "--cut":
            cut = int(options[index + 1])
            index += 2
        elif option == "--repeat":
            repeat = int(options[index + 1])
            index += 2
        elif option == "--stranger":
            stranger = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            stranger.bind((options[index + 1], 137))
            index += 2
        elif option == "--ignore":
            ignore = int(options[index + 1])
            index += 2
        elif option == "--silent":
            silent = True
            index += 1
        else:
            raise SystemExit("unknown option " + option)
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, 137))
    import os
    with open(ready + ".tmp", "w") as out:
        out.write("137")
    os.rename(ready + ".tmp", ready)
    while True:
        query, sender = server.recvfrom(2048)
        log_line(log, "query " + query.hex())
        if silent or len(query) < 50:
            continue
        if ignore > 0:
            ignore -= 1
            continue
        reply = node_status_reply(query, names, mac)
        if cut is not None:
            reply = reply[:cut]
        if stranger is not None:
            stranger.sendto(reply, sender)
        for _ in range(repeat):
            server.sendto(reply, sender)


def main():
    if len(sys.argv) >= 5 and sys.argv[1] == "tcp":
        serve_tcp(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    elif len(sys.argv) >= 5 and sys.argv[1] == "netbios":
        serve_netbios(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main()
