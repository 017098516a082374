#!/usr/bin/python3
"""Runs a command with hostile servers on 127.0.0.1 (free ports) and stops them afterwards.

    hostile_servers.py WORK_DIR -- COMMAND [ARG...]

Servers (their ports in QUORVEX_HOSTILE_PORTS as "name=port,..."):
  silent   accepts connections and never answers
  endless  an HTTP server whose every answer is an endless body
  sink     accepts connections and appends what it receives to WORK_DIR/sink.log
  http     an HTTP server: /doc.txt is "document\\n", anything else 404
  closed   a port nobody listens on
Exits with the command's status.
"""
import os
import socket
import subprocess
import sys
import threading


def listener():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
    s.listen(16)
    return s


def serve(sock, handle):
    def loop():
        while True:
            try:
                conn, _ = sock.accept()
            except OSError:
                return
            threading.Thread(target=handle, args=(conn,), daemon=True).start()
    threading.Thread(target=loop, daemon=True).start()


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk:
            break
        data += chunk
    return data


def silent(conn):
    held.append(conn)  # never answered, never closed while the command runs


def endless(conn):
    try:
        read_request(conn)
        conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n")
        block = b"x" * 65536
        while True:
            conn.sendall(block)
    except OSError:
        pass
    finally:
        conn.close()


def sink(conn):
    with conn:
        with open(os.path.join(work, "sink.log"), "ab") as log:
            log.write(b"connection\n")
            conn.settimeout(5)
            try:
                while True:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    log.write(chunk)
                    log.flush()
            except OSError:
                pass


def http(conn):
    with conn:
        request = read_request(conn).split(b" ")
        if len(request) > 1 and request[1] == b"/doc.txt":
            body = b"document\n"
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        else:
            body = b"not here\n"
            conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Length: %d\r\n\r\n" % len(body) + body)


work = sys.argv[1]
command = sys.argv[sys.argv.index("--") + 1:]
os.makedirs(work, exist_ok=True)
open(os.path.join(work, "sink.log"), "wb").close()
held = []
ports = {}
for name, handle in (("silent", silent), ("endless", endless), ("sink", sink), ("http", http)):
    sock = listener()
    ports[name] = sock.getsockname()[1]
    serve(sock, handle)
closed = listener()
ports["closed"] = closed.getsockname()[1]
closed.close()
env = dict(os.environ)
env["QUORVEX_HOSTILE_PORTS"] = ",".join("%s=%d" % item for item in ports.items())
env["QUORVEX_HOSTILE_SINK"] = os.path.join(work, "sink.log")
sys.exit(subprocess.call(command, env=env))
