#!/usr/bin/env python3
"""A local HTTP server for the tests: plain HTTP behaviours and an RFC 3161
timestamp authority made of `openssl ts -reply`.

    local_server.py DIR

On start it makes, in DIR, a test authority with the openssl command line
(a root, an intermediate CA and a timestamping certificate, and a second,
unrelated root), binds two free ports of 127.0.0.1, one for HTTP and one
for HTTPS with a certificate from the test root (which no system trusts), and
prints them on one line, separated by a space. It ends when its standard
input closes (the test that started it ended or died), on SIGTERM, or after
ten minutes whatever happens.

Paths:
  /echo                 200, the body "<Content-Type>\\n<request body>"
  /status/N             status N, a short body
  /redirect             302 to /echo
  /hang                 reads the request and never answers
  /big                  200 with 2 MiB announced in Content-Length
  /big-unannounced      200 with 2 MiB and no length (ends with the connection)
  /tsa                  the authority: a token over the request, carrying the
                        authority's certificate and the intermediate
  /tsa/no-chain         the same without the intermediate
  /tsa/other-bytes      a token over bytes other than the request's
  /tsa/wrong-nonce      a token with a nonce other than the request's
  /tsa/rejection        a refusal (status rejection, badAlg)
  /tsa/garbage          200 with a body that is not a timestamp response
Each also answers when asked as a proxy (http://ANY-HOST/PATH).

Files made in DIR: root.pem, intermediate.pem, tsa.pem (with their keys),
chain.pem (root and intermediate), other-root.pem, https.pem.
"""
import http.server
import os
import signal
import ssl
import subprocess
import sys
import threading

TWO_MIB = 2 * 1024 * 1024
SHA256_OID = bytes.fromhex("0609608648016503040201")


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


EXTENSIONS = """
[ ca ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ tsa ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
extendedKeyUsage = critical, timeStamping
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[ https ]
basicConstraints = critical, CA:false
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1
"""

TSA_CONFIG = """
[ chain ]
serial = serial
signer_cert = tsa.pem
signer_key = tsa.key
certs = intermediate.pem
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256
accuracy = secs:1
ess_cert_id_alg = sha256
[ no_chain ]
serial = serial
signer_cert = tsa.pem
signer_key = tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha256
ess_cert_id_alg = sha256
[ sha1_only ]
serial = serial
signer_cert = tsa.pem
signer_key = tsa.key
signer_digest = sha256
default_policy = 1.3.6.1.4.1.99999.1
digests = sha1
"""


def make_authority(d):
    """Elliptic-curve keys: made in milliseconds, unlike RSA ones."""
    with open(os.path.join(d, "extensions.cnf"), "w") as f:
        f.write(EXTENSIONS)
    with open(os.path.join(d, "tsa.cnf"), "w") as f:
        f.write(TSA_CONFIG)
    with open(os.path.join(d, "serial"), "w") as f:
        f.write("01\n")
    for name in ("root", "intermediate", "tsa", "other-root", "https"):
        openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
                "-out", name + ".key", cwd=d)
    for name, subject in (("root", "/O=Test/CN=Test Root"),
                          ("other-root", "/O=Test/CN=Other Root")):
        openssl("req", "-new", "-x509", "-key", name + ".key", "-subj", subject,
                "-days", "3650", "-config", "extensions.cnf", "-extensions", "ca",
                "-out", name + ".pem", cwd=d)
    for name, issuer, subject, section in (
            ("intermediate", "root", "/O=Test/CN=Test Intermediate", "ca"),
            ("tsa", "intermediate", "/O=Test/CN=Test Timestamps", "tsa"),
            ("https", "root", "/O=Test/CN=127.0.0.1", "https")):
        openssl("req", "-new", "-key", name + ".key", "-subj", subject,
                "-out", name + ".csr", cwd=d)
        openssl("x509", "-req", "-in", name + ".csr", "-CA", issuer + ".pem",
                "-CAkey", issuer + ".key", "-days", "3650", "-extfile", "extensions.cnf",
                "-extensions", section, "-out", name + ".pem", cwd=d)
    with open(os.path.join(d, "chain.pem"), "w") as out:
        for name in ("root", "intermediate"):
            with open(os.path.join(d, name + ".pem")) as f:
                out.write(f.read())


def flip_imprint(request):
    at = request.index(SHA256_OID) + len(SHA256_OID)
    at = request.index(b"\x04\x20", at) + 2  # the 32-byte OCTET STRING
    return request[:at] + bytes([request[at] ^ 1]) + request[at + 1:]


def flip_nonce(request):
    # certReq TRUE ends the request; the nonce INTEGER's last byte is before it.
    assert request.endswith(b"\x01\x01\xff"), "request without certReq"
    return request[:-4] + bytes([request[-4] ^ 1]) + request[-3:]


class Authority:
    def __init__(self, d):
        self.dir = d
        self.lock = threading.Lock()  # openssl ts -reply rewrites the serial file

    def reply(self, request, section):
        with self.lock:
            done = subprocess.run(
                ["openssl", "ts", "-reply", "-config", "tsa.cnf", "-section", section,
                 "-queryfile", "/dev/stdin", "-out", "/dev/stdout"],
                cwd=self.dir, input=request, capture_output=True, check=True)
        return done.stdout


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, length=True, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        request = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        path = self.path
        if path.startswith("http://"):
            # Asked as a proxy: the same paths, whatever the host.
            path = "/" + path.split("/", 3)[3]
        if path == "/echo":
            self.answer(200, self.headers.get("Content-Type", "").encode() + b"\n" + request)
        elif path.startswith("/status/"):
            self.answer(int(path[len("/status/"):]), b"status\n")
        elif path == "/redirect":
            self.answer(302, b"", headers=[("Location", "/echo")])
        elif path == "/hang":
            threading.Event().wait(600)
        elif path == "/big":
            self.answer(200, b"x" * TWO_MIB)
        elif path == "/big-unannounced":
            self.answer(200, b"x" * TWO_MIB, length=False)
        elif path.startswith("/tsa"):
            self.timestamp(path[len("/tsa"):], request)
        else:
            self.answer(404, b"no such path\n")

    def timestamp(self, mode, request):
        authority = self.server.authority
        if mode == "":
            body = authority.reply(request, "chain")
        elif mode == "/no-chain":
            body = authority.reply(request, "no_chain")
        elif mode == "/other-bytes":
            body = authority.reply(flip_imprint(request), "chain")
        elif mode == "/wrong-nonce":
            body = authority.reply(flip_nonce(request), "chain")
        elif mode == "/rejection":
            body = authority.reply(request, "sha1_only")
        elif mode == "/garbage":
            body = b"this is not a timestamp response\n"
        else:
            self.answer(404, b"no such path\n")
            return
        self.answer(200, body, headers=[("Content-Type", "application/timestamp-reply")])


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that gives up (a size limit, a timeout) is what the tests
        # ask for, not a fault to print.
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


def main():
    directory = sys.argv[1]
    make_authority(directory)
    authority = Authority(directory)
    server = Server(("127.0.0.1", 0), Handler)
    server.authority = authority
    secure = Server(("127.0.0.1", 0), Handler)
    secure.authority = authority
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(directory, "https.pem"),
                            os.path.join(directory, "https.key"))
    secure.socket = context.wrap_socket(secure.socket, server_side=True)
    threading.Thread(target=secure.serve_forever, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: os._exit(0))

    def end_with_parent():
        sys.stdin.buffer.read()
        os._exit(0)

    threading.Thread(target=end_with_parent, daemon=True).start()
    threading.Timer(600, lambda: os._exit(0)).start()
    print(server.server_address[1], secure.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
