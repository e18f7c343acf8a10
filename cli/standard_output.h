#pragma once

namespace korvane {

// Standard output of the command, where no failed write may go unsaid: a
// full disk or a closed descriptor would otherwise lose the entries of a
// `>> prices.ledger` and still exit 0.
//
// Takes std::cout over: its text goes through a buffer of ours onto
// descriptor 1, and the first failure is kept. Descriptors 0 to 2 that are
// closed are filled first, read-only, so that no file or socket the run
// opens takes the place of standard output, and a write to it fails as it
// would have ("Bad file descriptor"). Call once, before anything is
// written.
void TakeOverStandardOutput();

// Flushes and closes standard output. After a failed write or close says
// "korvane: cannot write output: <the system's reason>" and returns 1; a
// pipe whose reader has gone ends the program by SIGPIPE, quietly, as the
// write itself would have (status 141 in a shell). Otherwise returns
// `status`.
int FinishStandardOutput(int status);

}  // namespace korvane
