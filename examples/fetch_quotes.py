#!/usr/bin/python3
"""Fetches quotes from korvane-server in one call, with failover across sites.

    python3 examples/fetch_quotes.py yahoo,canoe T:ABC V:LNX Q:ABCD

Prints one tab-separated line per quote (symbol, site, last, currency) and
one line per symbol without a quote on standard error. Exit status: 0 when
every symbol got a quote, 3 when some did, 1 when none did, 2 for a usage
error or a failed call.
"""
import sys

from gi.repository import Gio, GLib

SITES = ("stockwatch", "yahoo", "canoe")


def main(argv):
    if len(argv) < 3:
        print("usage: fetch_quotes.py SITE[,SITE...] SYMBOL...", file=sys.stderr)
        return 2
    sites = argv[1].split(",")
    unknown = [site for site in sites if site not in SITES]
    if unknown:
        print("unknown site: %s (stockwatch, yahoo or canoe)" % unknown[0], file=sys.stderr)
        return 2
    symbols = argv[2:]
    try:
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        reply = bus.call_sync(
            "Korvane.QuoteServer", "/Korvane/Quotes", "Korvane.Quotes1", "Fetch",
            GLib.Variant("(asas)", (sites, symbols)),
            GLib.VariantType("(aa{sv}a(ss))"), Gio.DBusCallFlags.NONE, 120000, None)
    except GLib.Error as error:
        print("fetch_quotes.py: %s" % error.message, file=sys.stderr)
        return 2
    quotes, problems = reply.unpack()
    for quote in quotes:
        print("\t".join(str(quote.get(key, "")) for key in
                        ("Symbol", "Site", "Last", "Currency")))
    for symbol, reason in problems:
        print("%s: %s" % (symbol, reason), file=sys.stderr)
    if not problems:
        return 0
    return 3 if quotes else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
