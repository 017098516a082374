#!/usr/bin/python3
"""Runs a command with CRL servers on 127.0.0.1 (free ports) and stops them afterwards.

    crl_servers.py SOURCE_DIR PKI_DIR WORK_DIR -- COMMAND [ARG...]

Starts an HTTP, an HTTPS and an FTP server over WORK_DIR/points and Debian's slapd from a
configuration in WORK_DIR/slapd, issues the CRL test certificates naming them
(scripts/pki --crl-points) and runs COMMAND with QUORVEX_CRL_POINTS set to the folder of
those certificates. That folder also holds "settings", a key store settings file that
trusts the HTTPS server. Exits with the command's status.

The HTTP servers answer, besides the files of the folder:
  /status/CODE/FILE   the file's bytes with that status (an error page that is a CRL)
  /crlf/FILE          the file with CRLF line ends and text around it
  /page.html          an HTML page
  /slow               headers, then nothing for a minute (a location that never ends)
  /held/FILE          headers, then the file once WORK_DIR/points/release exists (a minute at
                      most): a download that lasts until the test lets it end
"""
import http.server
import os
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def handler_for(root):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.0"

        def log_message(self, *args):
            pass

        def send(self, code, body, kind="application/pkix-crl"):
            self.send_response(code)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def file(self, name):
            path = os.path.join(root, os.path.basename(name))
            with open(path, "rb") as f:
                return f.read()

        def do_GET(self):
            parts = self.path.strip("/").split("/")
            try:
                if parts[0] == "status" and len(parts) == 3:
                    self.send(int(parts[1]), self.file(parts[2]))
                elif parts[0] == "crlf" and len(parts) == 2:
                    text = self.file(parts[1]).replace(b"\n", b"\r\n")
                    self.send(200, b"CRL of the test authority\r\n" + text + b"\r\nend\r\n")
                elif parts == ["page.html"]:
                    self.send(200, b"<html><body>Not a CRL</body></html>", "text/html")
                elif parts[0] == "held" and len(parts) == 2:
                    body = self.file(parts[1])
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.flush()
                    deadline = time.monotonic() + 60
                    release = os.path.join(root, "release")
                    while not os.path.exists(release) and time.monotonic() < deadline:
                        time.sleep(0.1)
                    self.wfile.write(body)
                elif parts == ["slow"]:
                    self.send_response(200)
                    self.end_headers()
                    self.wfile.flush()
                    time.sleep(60)
                elif len(parts) == 1:
                    self.send(200, self.file(parts[0]))
                else:
                    self.send(404, b"<html>not found</html>", "text/html")
            except FileNotFoundError:
                self.send(404, b"<html>not found</html>", "text/html")
            except (BrokenPipeError, ConnectionResetError):
                pass

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_slapd(folder, points, port):
    db = os.path.join(folder, "db")
    os.makedirs(db)
    conf = os.path.join(folder, "slapd.conf")
    with open(conf, "w") as f:
        f.write(
            "include /etc/ldap/schema/core.schema\n"
            f"pidfile {folder}/slapd.pid\n"
            "modulepath /usr/lib/ldap\n"
            "moduleload back_mdb\n"
            "database mdb\n"
            'suffix "o=Quorvex CRL"\n'
            'rootdn "cn=admin,o=Quorvex CRL"\n'
            f"directory {db}\n"
            "maxsize 10485760\n")
    subprocess.run(["slapadd", "-q", "-f", conf, "-l", os.path.join(points, "ldap.ldif")],
                   check=True, stdout=subprocess.DEVNULL)
    slapd = subprocess.Popen(["slapd", "-d", "0", "-f", conf, "-h", f"ldap://127.0.0.1:{port}/"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.time() + 15
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return slapd
        except OSError:
            if slapd.poll() is not None:
                raise RuntimeError("slapd did not start")
            time.sleep(0.1)
    slapd.kill()
    raise RuntimeError("slapd did not listen")


def main():
    source, pki, work = sys.argv[1:4]
    command = sys.argv[sys.argv.index("--") + 1:]
    shutil.rmtree(work, ignore_errors=True)
    points = os.path.join(work, "points")
    os.makedirs(work)

    http_server = Server(("127.0.0.1", 0), handler_for(points))
    https_server = Server(("127.0.0.1", 0), handler_for(points))
    authorizer = DummyAuthorizer()
    os.makedirs(points)
    authorizer.add_anonymous(points)
    FTPHandler.authorizer = authorizer
    ftp_server = FTPServer(("127.0.0.1", 0), FTPHandler)
    ldap_port = free_port()
    dead_port = free_port()
    bases = [
        f"http://127.0.0.1:{http_server.server_port}",
        f"https://127.0.0.1:{https_server.server_port}",
        f"ftp://127.0.0.1:{ftp_server.socket.getsockname()[1]}",
        f"ldap://127.0.0.1:{ldap_port}",
        f"http://127.0.0.1:{dead_port}",
    ]
    subprocess.run([os.path.join(source, "scripts/pki"), "--crl-points", points, pki] + bases,
                   check=True)
    for name in ("intermediate.crl", "root.crt"):
        shutil.copy(os.path.join(pki, name), points)
    # Settings of the key stores under test: the HTTPS server's authority is trusted.
    with open(os.path.join(points, "tls-ca.pem"), "w") as bundle:
        for name in ("crl-ca.crt", "root.crt"):
            with open(os.path.join(points, name)) as f:
                bundle.write(f.read())
    with open(os.path.join(points, "settings"), "w") as f:
        f.write("tls-ca-file = " + os.path.join(points, "tls-ca.pem") + "\n")

    tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    tls.load_cert_chain(os.path.join(points, "tls-server.crt"),
                        os.path.join(points, "tls-server.key"))
    https_server.socket = tls.wrap_socket(https_server.socket, server_side=True)

    slapd = start_slapd(os.path.join(work, "slapd"), points, ldap_port)
    threads = [threading.Thread(target=s.serve_forever, daemon=True)
               for s in (http_server, https_server)]
    threads.append(threading.Thread(target=ftp_server.serve_forever,
                                    kwargs={"handle_exit": False}, daemon=True))
    for t in threads:
        t.start()
    env = dict(os.environ, QUORVEX_CRL_POINTS=points)
    try:
        status = subprocess.call(command, env=env)
    finally:
        slapd.send_signal(signal.SIGTERM)
        try:
            slapd.wait(10)
        except subprocess.TimeoutExpired:
            slapd.kill()
        http_server.shutdown()
        https_server.shutdown()
        ftp_server.close_all()
    sys.exit(status)


if __name__ == "__main__":
    main()
