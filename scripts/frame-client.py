#!/usr/bin/env python3
"""A plain client of the instrument's data stream, the yardstick of
scripts/measure-frame.sh: it polls as the program does (one "SYNC:ALL?"
every 300 ms after "START:SYNC:DATA"), reads each packet, inflates a
compressed payload, walks a bundle's records and decodes every record into
32-bit little-endian words, the frame's values as floats. Nothing is drawn
or kept. It runs until killed; each packet read is counted on stderr when
--verbose is given.

    scripts/frame-client.py --address 127.0.0.2 --port 5026
"""
import argparse
import socket
import struct
import sys
import time
import zlib

MAGIC = 0x4B4F574C
HEADER = struct.Struct("<6I")
BUNDLE = 10
NO_PAYLOAD = {0xFFFFFFFF, 4, 5}


def read_exact(sock, size):
    chunks = []
    while size > 0:
        chunk = sock.recv(min(size, 1 << 20))
        if not chunk:
            raise EOFError("the instrument closed the connection")
        chunks.append(chunk)
        size -= len(chunk)
    return b"".join(chunks)


def decode(record_type, data):
    count = len(data) // 4
    if record_type == 0:
        return struct.unpack_from("<%df" % count, data)
    return struct.unpack_from("<%dI" % count, data)


def read_packet(sock):
    magic, _seq, ptype, compression, _spare, length = HEADER.unpack(read_exact(sock, HEADER.size))
    if magic != MAGIC:
        raise ValueError("bad packet magic %08x" % magic)
    if ptype in NO_PAYLOAD:
        return ptype, 0
    payload = read_exact(sock, length)
    if compression == 1:
        payload = zlib.decompress(payload)
    if ptype != BUNDLE:
        decode(ptype, payload)
        return ptype, len(payload)
    offset = 0
    while offset + 8 <= len(payload):
        rtype, rlength = struct.unpack_from("<2I", payload, offset)
        offset += 8
        if offset + rlength > len(payload):
            break
        decode(rtype, payload[offset:offset + rlength])
        offset += rlength
    return ptype, len(payload)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=5026)
    parser.add_argument("--interval", type=float, default=0.3, help="seconds between polls")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    sock = socket.create_connection((args.address, args.port))
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    sock.sendall(b"START:SYNC:DATA\n")
    packets = 0
    next_poll = time.monotonic()
    while True:
        sock.sendall(b"SYNC:ALL?\n")
        ptype, size = read_packet(sock)
        packets += 1
        if args.verbose:
            print("packet %d: type %d, %d bytes" % (packets, ptype, size), file=sys.stderr)
        next_poll += args.interval
        delay = next_poll - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        else:
            next_poll = time.monotonic()


if __name__ == "__main__":
    try:
        main()
    except (KeyboardInterrupt, BrokenPipeError, EOFError):
        pass
