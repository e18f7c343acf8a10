#!/usr/bin/python3
"""Fetches quotes from korvane-server over the session bus.

    /usr/bin/python3 examples/quotes_over_bus.py yahoo T:ABC Q:ABCD

It needs the system's python3 with its GLib bindings (Debian: python3-gi);
a python3 of its own (a virtual environment, conda) usually lacks them.
The bus starts korvane-server when it is installed (or, for a build tree,
when the bus knows build/dbus-1/services). The server uses the proxy of its
own environment, the bus's activation environment (http_proxy); see
dbus-update-activation-environment.

Exit status: 0 when a table came, 1 when none did or the bus failed, 2 for
wrong arguments.
"""
import sys

try:
    from gi.repository import Gio, GLib
except ImportError:
    sys.exit("quotes_over_bus.py: GLib's Python bindings are missing: "
             "run it with the system's /usr/bin/python3 and python3-gi installed")

SITES = {"stockwatch": 0, "yahoo": 1, "canoe": 2}
EMPTY, NULL, SINGLE, STRING, VARIANT_ARRAY = 0, 1, 4, 8, 0x200C


def encode_symbols(symbols):
    """The symbols as the (qv) array the server takes: element (0, i)."""
    elements = [(STRING, GLib.Variant("s", s)) for s in symbols]
    array = GLib.Variant("(a(ii)a(qv))", ([(0, 1), (0, len(symbols))], elements))
    return GLib.Variant("((qv))", ((VARIANT_ARRAY, array),))


def decode_table(table):
    """The quote table of DownloadComplete as a list of rows, row 0 the names."""
    code, payload = table
    if code != VARIANT_ARRAY:
        return []
    bounds, elements = payload
    (_, fields), (_, rows) = bounds
    # A single travels widened to a double; seven digits give it back.
    cells = [None if c in (EMPTY, NULL) else float(f"{v:.7g}") if c == SINGLE else v
             for c, v in elements]
    return [cells[r * fields:(r + 1) * fields] for r in range(rows)]


USAGE = "usage: quotes_over_bus.py {stockwatch|yahoo|canoe} SYMBOL..."


def read_arguments(argv):
    """The site index and the symbols, or an exit with status 2."""
    if len(argv) < 3 or argv[1] not in SITES:
        problem = "" if len(argv) < 2 or argv[1] in SITES else f"unknown site: {argv[1]}\n"
        print(problem + USAGE, file=sys.stderr)
        sys.exit(2)
    return SITES[argv[1]], argv[2:]


def main():
    site, symbols = read_arguments(sys.argv)
    try:
        return fetch(site, symbols)
    except GLib.Error as error:
        print(f"quotes_over_bus.py: {error.message}", file=sys.stderr)
        return 1


def fetch(site, symbols):
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    loop = GLib.MainLoop()
    tables = []

    def call(path, interface, method, args=None):
        return bus.call_sync("Korvane.QuoteServer", path, interface, method, args,
                             None, Gio.DBusCallFlags.NONE, -1)

    def on_signal(_bus, _sender, _path, _interface, member, args):
        if member == "StatusChange":
            print("status:", args[0], file=sys.stderr)
        elif member == "DownloadComplete":
            tables.append(args[0])
            for row in decode_table(args[0]):
                print("\t".join("" if cell is None else str(cell) for cell in row))
        elif member == "DownloadAllDone":
            loop.quit()

    # Signals go to the object's owner alone: this connection.
    path = call("/Korvane/QuoteServer", "Korvane.QuoteServerClass", "Create")[0]
    bus.signal_subscribe(None, "Korvane.QuoteServer", None, path, None,
                         Gio.DBusSignalFlags.NONE, on_signal)
    call(path, "Korvane.QuoteServer", "SetWebSite", GLib.Variant("(i)", (site,)))
    call(path, "Korvane.QuoteServer", "StartDownload", encode_symbols(symbols))
    loop.run()
    call(path, "Korvane.QuoteServer", "Release")
    return 0 if tables else 1


if __name__ == "__main__":
    sys.exit(main())
