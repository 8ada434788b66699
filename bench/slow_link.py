#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 that behaves like a slow link: each direction carries RATE bytes a second
and delivers every byte DELAY ms after it has passed the link, as a line of that bandwidth and
one-way latency would. It relays bytes as they are (http or https alike) and counts them.

  slow_link.py --target PORT [--rate-mbit 16] [--delay-ms 20] [--stats FILE]

The first line on stdout is the port it listens on. On SIGTERM or SIGINT it writes to FILE:
"connections N", "down BYTES" (site to client) and "up BYTES" (client to site), and exits.
"""

import argparse
import asyncio
import os
import signal
import time

CHUNK = 16384


class Link:
    """One direction: the time the line is free again, and the bytes it carried."""

    def __init__(self, rate, delay):
        self.rate = rate
        self.delay = delay
        self.free_at = 0.0
        self.bytes = 0

    def arrival(self, size):
        now = time.monotonic()
        start = max(now, self.free_at)
        self.free_at = start + size / self.rate
        self.bytes += size
        return self.free_at + self.delay


async def pump(reader, writer, link):
    queue = asyncio.Queue()

    async def deliver():
        while True:
            item = await queue.get()
            if item is None:
                break
            at, data = item
            wait = at - time.monotonic()
            if wait > 0:
                await asyncio.sleep(wait)
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    delivery = asyncio.ensure_future(deliver())
    try:
        while True:
            data = await reader.read(CHUNK)
            if not data:
                break
            await queue.put((link.arrival(len(data)), data))
    except (ConnectionError, OSError):
        pass
    await queue.put(None)
    try:
        await delivery
    except (ConnectionError, OSError):
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--rate-mbit", type=float, default=16)
    parser.add_argument("--delay-ms", type=float, default=20)
    parser.add_argument("--stats")
    args = parser.parse_args()
    rate = args.rate_mbit * 1e6 / 8
    delay = args.delay_ms / 1000
    # One line each way for the whole relay, as one client's link to the site.
    down, up = Link(rate, delay), Link(rate, delay)
    connections = 0

    async def relay(client_reader, client_writer):
        nonlocal connections
        connections += 1
        try:
            site_reader, site_writer = await asyncio.open_connection("127.0.0.1", args.target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(pump(client_reader, site_writer, up), pump(site_reader, client_writer, down))
        site_writer.close()
        client_writer.close()

    server = await asyncio.start_server(relay, "127.0.0.1", 0)
    print(server.sockets[0].getsockname()[1], flush=True)
    done = asyncio.Event()
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGTERM, signal.SIGINT):
        loop.add_signal_handler(sig, done.set)
    await done.wait()
    server.close()
    if args.stats:
        with open(args.stats, "w") as out:
            out.write(f"connections {connections}\ndown {down.bytes}\nup {up.bytes}\n")
    os._exit(0)  # the relays still open end with the process


if __name__ == "__main__":
    asyncio.run(main())
