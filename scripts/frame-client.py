#!/usr/bin/env python3
"""A plain client of the instrument's data stream, the yardstick of
scripts/measure-frame.sh: it polls as the program does (one "SYNC:ALL?"
every 300 ms after "START:SYNC:DATA"), reads each packet into one buffer
kept for the whole run, inflates a compressed payload, walks a bundle's
records and copies each record into an array of 32-bit little-endian
numbers, as the program copies a frame into its own store; a value is read
from there when wanted (the data frame's update counter here). Nothing is
drawn. It runs until killed; each packet read is counted on stderr when
--verbose is given.

Making a Python object of each of a frame's 32,137 numbers (a
struct.unpack of the whole frame) would cost up to 2.5 times as much, more
the more loaded the machine and depending on how the client's heap happens
to lie: no plain client's cost.

    scripts/frame-client.py --address 127.0.0.2 --port 5026
"""
import argparse
import array
import socket
import struct
import sys
import time
import zlib

MAGIC = 0x4B4F574C
HEADER = struct.Struct("<6I")
RECORD = struct.Struct("<2I")
FRAME, BUNDLE = 0, 10
NO_PAYLOAD = {0xFFFFFFFF, 4, 5}
MAX_PAYLOAD = 512000
FRAME_SIZE = 128548
UPDATE_COUNTER = 128540
COUNTER = struct.Struct("<I")


class Client:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = bytearray(MAX_PAYLOAD)
        self.view = memoryview(self.buffer)
        self.values = array.array("f")
        self.counter = 0

    def read_exact(self, size):
        if size > MAX_PAYLOAD:
            raise ValueError("payload of %d bytes" % size)
        got = 0
        while got < size:
            n = self.sock.recv_into(self.view[got:size])
            if not n:
                raise EOFError("the instrument closed the connection")
            got += n
        return self.view[:size]

    def take(self, record_type, data):
        # The wire's numbers are little-endian, as the machines this runs on.
        self.values = array.array("f")
        self.values.frombytes(data[:len(data) // 4 * 4])
        if record_type == FRAME and len(data) == FRAME_SIZE:
            self.counter = COUNTER.unpack_from(data, UPDATE_COUNTER)[0]

    def read_packet(self):
        magic, _seq, ptype, compression, _spare, length = HEADER.unpack(self.read_exact(HEADER.size))
        if magic != MAGIC:
            raise ValueError("bad packet magic %08x" % magic)
        if ptype in NO_PAYLOAD:
            return ptype, 0
        payload = self.read_exact(length)
        if compression == 1:
            payload = memoryview(zlib.decompress(payload))
        if ptype != BUNDLE:
            self.take(ptype, payload)
            return ptype, len(payload)
        offset = 0
        while offset + RECORD.size <= len(payload):
            rtype, rlength = RECORD.unpack_from(payload, offset)
            offset += RECORD.size
            if offset + rlength > len(payload):
                break
            self.take(rtype, payload[offset:offset + rlength])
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
    client = Client(sock)
    packets = 0
    next_poll = time.monotonic()
    while True:
        sock.sendall(b"SYNC:ALL?\n")
        ptype, size = client.read_packet()
        packets += 1
        if args.verbose:
            print("packet %d: type %d, %d bytes, update counter %d" % (packets, ptype, size, client.counter),
                  file=sys.stderr)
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
