#!/usr/bin/env python3
"""Small hostile clients for bench/server/attacks.sh, each bounded in connections and time.

  attack_client.py formbomb    PORT TOKEN CLIENTS SECONDS   uploads of 200,000 distinct field names
  attack_client.py impressions PORT CLIENTS SECONDS         POST /adnet/v1/load as fast as answered
  attack_client.py logins      PORT EMAIL CLIENTS SECONDS   logins with a wrong password
  attack_client.py idle        PORT COUNT HOLD_FILE         COUNT connections that never start TLS,
                                                            held until HOLD_FILE disappears
Each prints one line of counts: statuses seen and connections that failed.
"""
import collections
import os
import socket
import ssl
import sys
import threading
import time


def tls_connect(port):
    ctx = ssl.create_default_context()
    ctx.check_hostname = False
    ctx.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection(("127.0.0.1", port), timeout=30)
    return ctx.wrap_socket(raw, server_hostname="localhost")


def read_reply(sock):
    """Reads one HTTP reply (Content-Length framed); gives its status, or 0 when the server closed."""
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = sock.recv(65536)
        if not chunk:
            return 0, True
        data += chunk
    head, _, rest = data.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    length = 0
    closing = False
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip())
        if name.strip().lower() == b"connection" and value.strip().lower() == b"close":
            closing = True
    while len(rest) < length:
        chunk = sock.recv(65536)
        if not chunk:
            break
        rest += chunk
    return status, closing


def hammer(port, request, clients, seconds):
    """CLIENTS keep-alive connections sending REQUEST again and again for SECONDS."""
    counts = collections.Counter()
    lock = threading.Lock()
    stop = time.monotonic() + seconds

    def one():
        sock = None
        while time.monotonic() < stop:
            try:
                if sock is None:
                    sock = tls_connect(port)
                sock.sendall(request)
                status, closing = read_reply(sock)
                with lock:
                    counts[status] += 1
                if closing or status == 0:
                    sock.close()
                    sock = None
            except (OSError, ssl.SSLError, ValueError, IndexError):
                with lock:
                    counts["failed"] += 1
                if sock is not None:
                    sock.close()
                sock = None
                time.sleep(0.01)
        if sock is not None:
            sock.close()

    threads = [threading.Thread(target=one) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    print(" ".join(f"{k}={v}" for k, v in sorted(counts.items(), key=lambda kv: str(kv[0]))))


def form(port, path, body, extra=""):
    return (f"{path} HTTP/1.1\r\nHost: localhost\r\nv: 70\r\n{extra}"
            f"Content-Type: application/x-www-form-urlencoded\r\nContent-Length: {len(body)}\r\n\r\n").encode() + body


def main():
    kind = sys.argv[1]
    port = int(sys.argv[2])
    if kind == "formbomb":
        token, clients, seconds = sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
        body = ("ver=70&save=%7B%7D" + "".join(f"&f{i}=" for i in range(200000))).encode()
        hammer(port, form(port, "PUT /api/qel/saved", body, f"Authorization: Bearer {token}\r\n"), clients, seconds)
    elif kind == "impressions":
        clients, seconds = int(sys.argv[3]), float(sys.argv[4])
        hammer(port, form(port, "POST /adnet/v1/load", b"slot=564034622&user_id=0"), clients, seconds)
    elif kind == "logins":
        email, clients, seconds = sys.argv[3], int(sys.argv[4]), float(sys.argv[5])
        body = f"email={email.replace('@', '%40')}&password=wrong-pass-1".encode()
        hammer(port, form(port, "POST /api/login", body), clients, seconds)
    elif kind == "idle":
        count, hold = int(sys.argv[3]), sys.argv[4]
        socks, failed = [], 0
        for _ in range(count):
            try:
                socks.append(socket.create_connection(("127.0.0.1", port), timeout=10))
            except OSError:
                failed += 1
        with open(hold + ".ready", "w") as f:
            f.write(str(len(socks)))
        while os.path.exists(hold):
            time.sleep(0.05)
        for s in socks:
            s.close()
        print(f"held={len(socks)} failed={failed}")
    else:
        sys.exit(f"unknown attack {kind}")


if __name__ == "__main__":
    main()
