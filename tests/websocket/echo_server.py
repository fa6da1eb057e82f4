#!/usr/bin/env python3
"""A WebSocket server on the IPv4 loopback for the client's tests.

Prints its port on the first line, then serves until it is terminated. Every
binary message is echoed; the message b"fragments" is answered with a binary
message sent in fragments, b"text" with a text message and b"ping" with a
ping."""

import asyncio
import sys

import websockets


async def handler(socket, path=None):
    async for message in socket:
        if message == b"fragments":
            await socket.send(iter([b"one ", b"two ", b"three"]))
        elif message == b"text":
            await socket.send("some text")
        elif message == b"ping":
            await socket.ping(b"are you there")
        else:
            await socket.send(message)


async def main():
    async with websockets.serve(handler, "127.0.0.1", 0, max_size=None, compression=None) as server:
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.Future()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
