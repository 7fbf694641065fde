#pragma once

namespace kestrune {

// The standard input, output and error of the process.
class StandardStreams {
public:
    // Opens /dev/null on any of descriptors 0-2 that is closed. A program started with them closed
    // would otherwise hand those numbers to its own files and sockets, and a library's write to
    // "standard error" would land in them. Plain POSIX calls: safe as the first thing in main.
    // Returns how many it opened.
    static int ensureOpen();
};

}  // namespace kestrune
