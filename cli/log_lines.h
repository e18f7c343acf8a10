#pragma once

namespace korvane {

// The warnings that the program's own libraries log (domains "korvane" and
// "korvane-…": a page file not written, a reply refused) are written as the
// command's other messages, "korvane: warning: TEXT" on one line, with the
// progress line cleared first at a terminal; and not at all once told to be
// quiet. All other logging goes on to GLib's default writer. Call once,
// before anything is logged.
void WriteLibraryWarningsAsLines();

// --quiet: from now on the library warnings are not written.
void SetLibraryWarningsQuiet(bool quiet);

}  // namespace korvane
