"""A proxy on 127.0.0.1 that hangs up the way cheap hosts do, for the tests of runs that must
reconnect and resume, and for the benchmarks of them.

Reads one JSON line on standard input: {"target": port of the server, "log": a file, and any of
the settings below}. It prints "PORT <n>" once it listens, then relays every client until it is
terminated. Each setting is off when left out:
- ftp: true relays FTP: the control connection and the passive data connections it announces
  (227 and 229 replies are rewritten to ports of the proxy). Otherwise it relays plain TCP (SSH).
- cutEveryUploads: n (FTP); each n-th STOR or APPE through the proxy, counted over all control
  connections, is never passed on: the client's connection is reset instead.
- cutAll: true; such a cut resets every connection of every client at once, not only the one
  that sent the command (a host whose line went down).
- cutUploadAfter: {"name": bytes} (FTP); the first STOR or APPE of a name ending in "name" is cut
  once that many of its bytes reached the server.
- cutAfterBytes: n (TCP); the first connection is cut once n bytes went from the client to the
  server.
- refuseConnections: [k, ...]; the k-th connection (counted from 1) gets "421 Too many
  connections" from the proxy and is closed before it reaches the server.
- delayMs: milliseconds added to every byte each way (the benchmarks' slow line).
A cut resets the client's side, so the client never hears whether its last command was done,
and ends the server's side in order, so the server keeps every byte that reached it.

The log gets one JSON line per event: {"event": "upload", "command": "STOR x", "bytes": n, "cut":
bool} when a data connection of an upload ends, {"event": "connection", "number": k, "upBytes":
n} when a connection ends, {"event": "refused"} and {"event": "cut"}; and every half second
while bytes flow {"event": "sample", "time": seconds since start, "upBytes": total so far}.
"""
import asyncio
import json
import re
import sys
import time


class Link:
    """One client's connection with everything relayed for it: the control pair, data pairs."""

    def __init__(self, number):
        self.number = number
        self.client_writers = []
        self.server_writers = []
        self.up_bytes = 0
        self.upload = None  # {"command", "bytes", "cutAt"} of the STOR or APPE under way
        self.upload_answered = asyncio.Event()  # the server's final reply to that upload came
        self.cut = False


class Proxy:
    def __init__(self, settings):
        self.settings = settings
        self.log_file = open(settings["log"], "a", buffering=1)
        self.links = []
        self.connections = 0
        self.uploads = 0
        self.cut_names = dict(settings.get("cutUploadAfter", {}))
        self.tcp_cut_due = settings.get("cutAfterBytes")
        self.up_total = 0
        self.started = time.monotonic()
        self.last_sample = 0.0

    def log(self, **event):
        self.log_file.write(json.dumps(event) + "\n")

    def count_up(self, link, count):
        link.up_bytes += count
        self.up_total += count
        now = time.monotonic() - self.started
        if now - self.last_sample >= 0.5:
            self.last_sample = now
            self.log(event="sample", time=round(now, 3), upBytes=self.up_total)

    async def cut(self, links):
        """Resets the clients' side; the servers' side ends in order after what it was sent: the
        data connections first, then, once the server answered the upload they carried (it has
        stored every byte then), the control connection."""
        for link in links:
            if link.cut:
                continue
            link.cut = True
            for writer in link.client_writers:
                writer.transport.abort()
            control, *data = link.server_writers
            for writer in data:
                while writer.transport.get_write_buffer_size() and not writer.transport.is_closing():
                    await asyncio.sleep(0.001)
                writer.close()
            if data and link.upload:
                try:
                    await asyncio.wait_for(link.upload_answered.wait(), 10)
                except asyncio.TimeoutError:
                    pass
            control.close()
        self.log(event="cut")

    async def pump(self, link, reader, writer, upward, data=False, on_line=None):
        """Relays one direction; on_line sees whole lines and says what to pass on (None: cut)."""
        pending = b""
        try:
            async for chunk in self.delayed(reader):
                if link.cut and (upward or not on_line):
                    break
                if on_line:
                    pending += chunk
                    *lines, pending = pending.split(b"\r\n")
                    out = []
                    for line in lines:
                        passed = await on_line(line)
                        if passed is None:
                            return
                        out.append(passed + b"\r\n")
                    chunk = b"".join(out)
                if upward and not await self.pass_up(link, chunk, writer, data):
                    return
                if not upward and not link.cut:
                    writer.write(chunk)
                    await writer.drain()
                if upward:
                    await writer.drain()
            if not link.cut and writer.can_write_eof():
                writer.write_eof()
        except (ConnectionError, OSError):
            pass

    async def delayed(self, reader):
        """The chunks the reader gives, each `delay` seconds after it came, the rest still read meanwhile."""
        delay = self.settings.get("delayMs", 0) / 1000
        if not delay:
            while chunk := await reader.read(65536):
                yield chunk
            return
        queue = asyncio.Queue()

        async def take():
            try:
                while True:
                    chunk = await reader.read(65536)
                    await queue.put((time.monotonic() + delay, chunk))
                    if not chunk:
                        return
            except (ConnectionError, OSError):
                await queue.put((0, b""))

        taker = asyncio.ensure_future(take())
        try:
            while True:
                due, chunk = await queue.get()
                if due > time.monotonic():
                    await asyncio.sleep(due - time.monotonic())
                if not chunk:
                    return
                yield chunk
        finally:
            taker.cancel()

    async def pass_up(self, link, chunk, writer, data):
        """Sends the client's bytes to the server, up to a cut that is due; False once cut."""
        upload = link.upload if data else None
        allowed = len(chunk)
        if upload and upload["cutAt"] is not None:
            allowed = min(allowed, upload["cutAt"] - upload["bytes"])
        if not self.settings.get("ftp") and self.tcp_cut_due is not None and link.number == 1:
            allowed = min(allowed, self.tcp_cut_due - link.up_bytes)
        allowed = max(allowed, 0)
        writer.write(chunk[:allowed])
        self.count_up(link, allowed)
        if upload:
            upload["bytes"] += allowed
        if allowed == len(chunk):
            return True
        if upload:
            upload["cut"] = True
        else:
            self.tcp_cut_due = None
        await self.cut([link])
        return False

    async def relay(self, link, client_reader, client_writer, port, control):
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", port)
        except OSError:
            client_writer.close()
            return
        link.client_writers.append(client_writer)
        link.server_writers.append(server_writer)
        up_lines = (lambda line: self.client_line(link, line)) if control and self.settings.get("ftp") else None
        down_lines = (lambda line: self.server_line(link, line)) if control and self.settings.get("ftp") else None
        await asyncio.gather(
            self.pump(link, client_reader, server_writer, True, data=not control, on_line=up_lines),
            self.pump(link, server_reader, client_writer, False, on_line=down_lines))
        for writer in (server_writer, client_writer):
            writer.close()
        if not control:
            link.client_writers.remove(client_writer)
            link.server_writers.remove(server_writer)

    async def accepted(self, reader, writer):
        self.connections += 1
        link = Link(self.connections)
        if str(link.number) in map(str, self.settings.get("refuseConnections", [])):
            self.log(event="refused", number=link.number)
            writer.write(b"421 Too many connections from your address, try again later.\r\n")
            await writer.drain()
            writer.close()
            return
        self.links.append(link)
        await self.relay(link, reader, writer, self.settings["target"], control=True)
        self.links.remove(link)
        self.log(event="connection", number=link.number, upBytes=link.up_bytes)

    async def client_line(self, link, line):
        text = line.decode("utf-8", "surrogateescape")
        verb, _, name = text.partition(" ")
        if verb.upper() not in ("STOR", "APPE"):
            return line
        self.uploads += 1
        every = self.settings.get("cutEveryUploads")
        if every and self.uploads % every == 0:
            await self.cut(list(self.links) if self.settings.get("cutAll") else [link])
            return None
        cut_at = None
        for ending, after in list(self.cut_names.items()):
            if name.endswith(ending):
                cut_at = after
                del self.cut_names[ending]
        link.upload = {"command": text, "bytes": 0, "cutAt": cut_at, "cut": False}
        link.upload_answered.clear()
        return line

    async def server_line(self, link, line):
        text = line.decode("latin-1")
        if link.upload and re.match(r"[2-5]\d\d ", text):
            link.upload_answered.set()  # the upload's final reply: the one reply awaited after it
        extended = re.match(r"229 (.*)\(\|\|\|(\d+)\|\)", text)
        if extended:
            port = await self.data_listener(link, int(extended.group(2)))
            return ("229 %s(|||%d|)" % (extended.group(1), port)).encode("latin-1")
        passive = re.match(r"227 .*\((\d+),(\d+),(\d+),(\d+),(\d+),(\d+)\)", text)
        if passive:
            port = await self.data_listener(link, int(passive.group(5)) * 256 + int(passive.group(6)))
            return ("227 Entering Passive Mode (127,0,0,1,%d,%d)." % (port // 256, port % 256)).encode("latin-1")
        return line

    async def data_listener(self, link, server_port):
        async def accepted(reader, writer):
            listener.close()
            await self.relay(link, reader, writer, server_port, control=False)
            if link.upload:
                self.log(event="upload", command=link.upload["command"], bytes=link.upload["bytes"],
                         cut=link.upload["cut"])
                link.upload = None

        listener = await asyncio.start_server(accepted, "127.0.0.1", 0)
        return listener.sockets[0].getsockname()[1]


async def main():
    settings = json.loads(sys.stdin.readline())
    proxy = Proxy(settings)
    server = await asyncio.start_server(proxy.accepted, "127.0.0.1", 0)
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    asyncio.run(main())
