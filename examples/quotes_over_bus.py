#!/usr/bin/python3
"""Fetches quotes from korvane-server over the session bus.

    python3 examples/quotes_over_bus.py yahoo T:ABC Q:ABCD

The bus starts korvane-server when it is installed (or, for a build tree,
when the bus knows build/dbus-1/services). The server uses the proxy of its
own environment (http_proxy).
"""
import sys

from gi.repository import Gio, GLib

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


def main():
    site, symbols = SITES[sys.argv[1]], sys.argv[2:]
    bus = Gio.bus_get_sync(Gio.BusType.SESSION)
    loop = GLib.MainLoop()

    def call(path, interface, method, args=None):
        return bus.call_sync("Korvane.QuoteServer", path, interface, method, args,
                             None, Gio.DBusCallFlags.NONE, -1)

    def on_signal(_bus, _sender, _path, _interface, member, args):
        if member == "StatusChange":
            print("status:", args[0], file=sys.stderr)
        elif member == "DownloadComplete":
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


if __name__ == "__main__":
    main()
